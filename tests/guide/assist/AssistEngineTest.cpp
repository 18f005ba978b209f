#include "AssistFixtures.h"

#include <limits>

using namespace AssistTest;

namespace
{
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

// Halves to even without decimals, correct rounding with them, the U+2212 minus only where
// the digits are not all zero (formatNumber) or always (formatSigned).
TEST (AssistFormat, Numbers)
{
    struct Case { juce::String text, expected; };
    const Case cases[] = {
        { Assist::formatNumber (-0.4, 0), "0" },
        { Assist::formatNumber (-0.4, 1), minus + "0.4" },
        { Assist::formatNumber (2.5, 0), "2" },
        { Assist::formatNumber (3.5, 0), "4" },
        { Assist::formatNumber (-2.5, 0), minus + "2" },
        { Assist::formatNumber (0.5, 0), "0" },
        { Assist::formatNumber (-0.001, 2), minus + "0.00" },
        { Assist::formatNumber (1234.5678, 2), "1234.57" },
        { Assist::formatNumber (1e20, 0), "100000000000000000000" },
        { Assist::formatNumber (notANumber, 1), ko ("—") },
        { Assist::formatSigned (-0.4, 0), minus + "0" },
        { Assist::formatSigned (0.0, 0), "+0" },
        { Assist::formatSignedDb (0.0, 1), "+0.0 dB" },
        { Assist::formatSignedDb (-3.25, 1), minus + "3.2 dB" },
        { Assist::formatMs (1.5), "1.50 ms" },
        { Assist::formatHz (999.4), "999 Hz" },
        { Assist::formatHz (999.5), "1000 Hz" },
        { Assist::formatHz (1000.0), "1.0 kHz" },
        { Assist::formatHz (2500.0), "2.5 kHz" },
        { Assist::formatHz (9999.0), "10.0 kHz" },
        { Assist::formatHz (10000.0), "10 kHz" },
        { Assist::formatHz (12500.0), "12 kHz" },
        { Assist::formatHz (13500.0), "14 kHz" },
        { Assist::formatHz (62.5), "63 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (AssistFormat, MinusIsTheOneCharacter)
{
    ASSERT_EQ (Assist::minusText.length(), 1);
    EXPECT_EQ ((int) Assist::minusText[0], 0x2212);
}

// A snapshot with nothing open and nothing measured asks for the device and nothing else.
TEST_F (WithDefaultCatalogue, DefaultContextGivesOnlyDeviceClosed)
{
    ASSERT_EQ (Assist::rules().size(), 35u);

    const auto items = Assist::run ({});
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].id, "device_closed");
    EXPECT_EQ (items[0].priority, 9);
    EXPECT_EQ (items[0].title, ko ("오디오 장치가 열려 있지 않아요"));
    EXPECT_EQ (items[0].actionLabel, ko ("장치 화면 열기"));
    EXPECT_EQ (items[0].panelId, "device");
    EXPECT_TRUE (items[0].evidence.empty());
}

// Highest priority first; equal priorities keep table order, then the order a rule
// appended them; the informational finding comes last.
TEST_F (WithDefaultCatalogue, FindingsComeInPriorityThenTableOrder)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    c.micCurveLoaded = true;
    c.targetFreqs = { 20.0f, 20000.0f };
    c.targetDb = { 0.0f, 0.0f };
    c.channelsOn = 3;
    c.channelsWithCrossover = 2;
    c.bands["fl_tw"] = { 2500.0f, 0.0f };
    c.bands["fl_wf"] = { 0.0f, 800.0f };
    c.bands["fr_wf"] = { 0.0f, 800.0f };

    auto a = timed ("fr_wf", 2.0f), b = timed ("fl_tw", 2.0f), d = timed ("fl_wf", 2.0f);
    a.polarityPositive = false;
    b.polarityPositive = false;
    c.session.channels = { a, b, d };

    const auto items = Assist::run (c);
    EXPECT_EQ (ids (items), juce::StringArray ("xover_unset", "polarity_inverted", "polarity_inverted", "xover_gap",
                                               "reference_channel", "quality_ok"));
    EXPECT_TRUE (items[1].title.startsWith (ko ("프론트 우측 우퍼")));
    EXPECT_TRUE (items[2].title.startsWith (ko ("프론트 좌측 트위터")));
}

// Catalogue lookups: unknown ids are "other" drivers, a subwoofer by name only when the
// catalogue does not know them; pairs start only at a left channel whose partner is there.
TEST_F (WithDefaultCatalogue, ChannelsPairsAndBands)
{
    struct Case { const char* id; int driverType; bool sub; };
    for (const auto& t : { Case { "sub_c", 4, true }, Case { "fl_wf", 3, false }, Case { "Trunk_Sub", 5, true },
                           Case { "SUBBOX", 5, true }, Case { "door", 5, false } })
    {
        EXPECT_EQ (Assist::driverTypeOf (t.id), t.driverType) << t.id;
        EXPECT_EQ (Assist::isSub (t.id), t.sub) << t.id;
    }

    AutoFlow::Context c;
    c.session.channels = { timed ("fr_wf", 1.0f), timed ("fl_tw", 1.0f), timed ("fl_wf", 1.0f), timed ("door", 1.0f),
                           timed ("fr_wf", 2.0f) };
    const auto pairs = Assist::stereoPairs (c);
    ASSERT_EQ (pairs.size(), 1u);
    EXPECT_EQ (pairs[0].first, &c.session.channels[2]);
    EXPECT_EQ (pairs[0].second, &c.session.channels[0]);   // the first with the partner's id

    c.bands["fl_wf"] = { 0.0f, 400.0f };
    EXPECT_EQ (Assist::bandFor (c, "fl_wf").lpHz, 400.0f);
    EXPECT_EQ (Assist::bandFor (c, "fl_tw").hpHz, 2500.0f);             // its driver type's default
    EXPECT_EQ (Assist::usableRange (Assist::bandFor (c, "fl_tw")), std::make_pair (3500.0, 12000.0));
    EXPECT_EQ (Assist::usableRange (Assist::bandFor (c, "door")), std::make_pair (40.0, 12000.0));
}
