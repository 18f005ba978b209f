#include "AssistFixtures.h"

#include <cmath>
#include <limits>

using namespace AssistTest;

namespace
{
    AutoFlow::Context with (std::vector<ChannelMeasurement> channels)
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        flatTarget (c);
        c.session.channels = std::move (channels);
        return c;
    }

    /** The number after @p label in a text ("Q 1.2" gives 1.2). */
    double numberAfter (const juce::String& text, const juce::String& label)
    {
        return text.fromLastOccurrenceOf (label, false, false).getDoubleValue();
    }

    /** Whether a finding's title ("name 1.0 kHz …") names a frequency within a 24th of an
        octave of @p hz. */
    bool namesFrequencyNear (const Assist::Item& item, double hz)
    {
        const auto words = juce::StringArray::fromTokens (item.title, " ", "");
        for (int i = 1; i < words.size(); ++i)
            if (words[i] == "Hz" || words[i] == "kHz")
            {
                const double named = words[i - 1].getDoubleValue() * (words[i] == "kHz" ? 1000.0 : 1.0);
                return std::abs (std::log2 (named / hz)) <= 1.0 / 24.0;
            }
        return false;
    }
}

// A narrow notch made by a peaking filter is reported at its frequency, deep and narrow;
// the same depth spread over two octaves is not narrow, and a flat response has nothing.
TEST_F (WithDefaultCatalogue, NarrowDipAtTheNotch)
{
    const auto items = findings (with ({ curve ("fl_wf", { { 1000.0, -12.0, 8.0 } }) }), "narrow_dip");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].priority, 5);
    EXPECT_EQ (items[0].panelId, "xoveralign");
    EXPECT_TRUE (namesFrequencyNear (items[0], 1000.0)) << items[0].title;
    EXPECT_TRUE (items[0].title.startsWith (ko ("프론트 좌측 우퍼 ")));
    EXPECT_TRUE (items[0].title.endsWith (ko (" 딥은 EQ로 채우지 마세요")));

    ASSERT_EQ (items[0].evidence.size(), 1u);
    const auto& line = items[0].evidence[0];
    EXPECT_TRUE (line.warning);
    const double depth = numberAfter (line.text.upToFirstOccurrenceOf (" dB", false, false), Assist::minusText);
    EXPECT_GT (depth, 5.0) << line.text;
    EXPECT_LT (depth, 12.0) << line.text;
    EXPECT_LE (numberAfter (line.text, ko ("폭 ")), 0.34) << line.text;

    EXPECT_TRUE (findings (with ({ curve ("fl_wf", { { 1000.0, -12.0, 0.7 } }) }), "narrow_dip").empty());
    EXPECT_TRUE (findings (with ({ curve ("fl_wf", {}) }), "narrow_dip").empty());

    // A tweeter without settings is searched from 3.5 kHz only, so a notch at 2 kHz is not its.
    EXPECT_TRUE (findings (with ({ curve ("fl_tw", { { 2000.0, -12.0, 8.0 } }) }), "narrow_dip").empty());
    EXPECT_EQ (findings (with ({ curve ("fl_tw", { { 4200.0, -12.0, 8.0 } }) }), "narrow_dip").size(), 1u);
}

// A broad peak against a flat target suggests one cut at the peak, to the nearest 0.5 dB
// and at most 6 dB, with a Q that fits its width.
TEST_F (WithDefaultCatalogue, BroadPeakSuggestsACut)
{
    // A 9 dB peak of one octave: the cut is held to 6 dB, and the run above 3 dB is
    // somewhat wider than an octave.
    const auto big = findings (with ({ curve ("door", { { 500.0, 9.0, 1.41 } }) }), "broad_peak");
    ASSERT_EQ (big.size(), 1u);
    EXPECT_EQ (big[0].priority, 4);
    EXPECT_EQ (big[0].panelId, "eq_recommend");
    EXPECT_TRUE (namesFrequencyNear (big[0], 500.0)) << big[0].title;
    EXPECT_TRUE (big[0].text.contains (ko ("제안: ")));
    EXPECT_TRUE (big[0].text.contains (" " + Assist::minusText + "6.0 dB, Q ")) << big[0].text;
    const double bigQ = numberAfter (big[0].text, "Q ");
    EXPECT_GE (bigQ, 0.7) << big[0].text;
    EXPECT_LE (bigQ, 1.5) << big[0].text;
    EXPECT_FALSE (big[0].evidence[0].warning);
    EXPECT_FALSE (big[0].evidence[1].warning);

    // 4.5 dB of the same width: smoothing takes a little off the top, so the cut lies
    // between 3 and 4.5 dB; only its tip rises above 3 dB, so the Q is higher.
    const auto small = findings (with ({ curve ("door", { { 500.0, 4.5, 1.41 } }) }), "broad_peak");
    ASSERT_EQ (small.size(), 1u);
    EXPECT_TRUE (namesFrequencyNear (small[0], 500.0)) << small[0].title;
    const double cut = numberAfter (small[0].text.upToLastOccurrenceOf (" dB, Q", false, false), Assist::minusText);
    EXPECT_GE (cut, 3.0) << small[0].text;
    EXPECT_LE (cut, 4.5) << small[0].text;
    EXPECT_EQ (std::fmod (cut * 2.0, 1.0), 0.0) << small[0].text;
    EXPECT_GT (numberAfter (small[0].text, "Q "), bigQ);

    // A level offset is not a peak; without a target of two points there is nothing to judge.
    EXPECT_TRUE (findings (with ({ curve ("door", {}, 7.0) }), "broad_peak").empty());
    auto noTarget = with ({ curve ("door", { { 500.0, 9.0, 1.41 } }) });
    noTarget.targetFreqs = { 1000.0f };
    noTarget.targetDb = { 0.0f };
    EXPECT_TRUE (findings (noTarget, "broad_peak").empty());
}

// Values a damaged file left as NaN drop out of the median instead of breaking its order.
TEST_F (WithDefaultCatalogue, NotANumberLeavesTheMedianAlone)
{
    auto damaged = curve ("door", { { 500.0, 9.0, 1.41 } });
    for (size_t k = 1500; k < 2500; ++k)   // 4.4 to 7.3 kHz
        damaged.magDb[k] = std::numeric_limits<float>::quiet_NaN();

    const auto clean = findings (with ({ curve ("door", { { 500.0, 9.0, 1.41 } }) }), "broad_peak");
    const auto items = findings (with ({ damaged }), "broad_peak");
    ASSERT_EQ (items.size(), 1u);
    ASSERT_EQ (clean.size(), 1u);
    EXPECT_EQ (items[0].title, clean[0].title);
}

TEST_F (WithDefaultCatalogue, BroadDipAllowsThreeDecibels)
{
    const auto items = findings (with ({ curve ("door", { { 2000.0, -8.0, 0.7 } }) }), "broad_dip");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].priority, 3);
    EXPECT_TRUE (namesFrequencyNear (items[0], 2000.0)) << items[0].title;
    EXPECT_TRUE (items[0].text.contains (ko ("부스트는 +3 dB까지만")));
    EXPECT_TRUE (items[0].evidence[0].warning);
    EXPECT_GE (numberAfter (items[0].evidence[1].text, ko ("폭 ")), 0.5);
}

// Each rule looks at channels in session order and stops at its limit.
TEST_F (WithDefaultCatalogue, PerRuleLimits)
{
    std::vector<ChannelMeasurement> notched, peaked, dipped;
    for (const char* id : { "a", "b", "c", "d" })
    {
        notched.push_back (curve (id, { { 1000.0, -12.0, 8.0 } }));
        peaked.push_back (curve (id, { { 500.0, 9.0, 1.41 } }));
        dipped.push_back (curve (id, { { 2000.0, -8.0, 0.7 } }));
    }

    const auto narrow = findings (with (notched), "narrow_dip");
    ASSERT_EQ (narrow.size(), 3u);
    EXPECT_TRUE (narrow[2].title.startsWith ("c "));
    EXPECT_EQ (findings (with (peaked), "broad_peak").size(), 3u);
    EXPECT_EQ (findings (with (dipped), "broad_dip").size(), 2u);
}
