#include "AssistFixtures.h"

#include <limits>

using namespace AssistTest;

namespace
{
    AutoFlow::Context withEq (std::vector<LiveEqEntry> entries)
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.session.corrections.liveEq = std::move (entries);
        return c;
    }

    LiveEqEntry eq (const juce::String& channel, std::initializer_list<std::pair<int, float>> gains)
    {
        LiveEqEntry e { channel, std::vector<float> (31, 0.0f) };
        for (const auto& [band, gain] : gains)
            e.gains[(size_t) band] = gain;
        return e;
    }
}

TEST_F (WithDefaultCatalogue, LiveEqBoostAndRail)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto c = withEq ({ eq ("", { { 17, 7.0f }, { 20, 6.5f } }),
                             eq ("fl_tw", { { 3, 6.0f }, { 4, -11.5f }, { 5, -12.0f }, { 6, -12.0f }, { 7, -11.4f } }),
                             eq ("door", { { 2, nan }, { 28, 9.0f }, { 29, 9.0f } }),
                             eq ("fr_tw", { { 1, -3.0f } }),
                             { "rl_wf", {} } });

    const auto boosts = findings (c, "eq_boost_big");
    ASSERT_EQ (boosts.size(), 2u);
    EXPECT_EQ (boosts[0].priority, 4);
    EXPECT_EQ (boosts[0].title, ko ("공통 EQ EQ가 1.0 kHz에서 +7 dB 올라가 있어요"));
    EXPECT_EQ (evidenceTexts (boosts[0]), juce::StringArray ("1.0 kHz +7.0 dB"));
    EXPECT_TRUE (boosts[0].evidence[0].warning);
    EXPECT_EQ (boosts[1].title, ko ("door EQ가 12 kHz에서 +9 dB 올라가 있어요"));   // first of equal boosts

    const auto rails = findings (c, "eq_rail");
    ASSERT_EQ (rails.size(), 1u);
    EXPECT_EQ (rails[0].title, ko ("프론트 좌측 트위터 EQ가 한계(−12 dB)까지 깎였어요"));
    EXPECT_EQ (evidenceTexts (rails[0]), juce::StringArray (ko ("3개 밴드가 −12 dB")));
}

// The comparison uses the last baseline entry of the id and skips a channel that was not
// measured again; better and worse need more than half a decibel.
TEST_F (WithDefaultCatalogue, AfterVersusBefore)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    flatTarget (c);

    const auto flat = curve ("door", {});
    const auto peaked = curve ("door", { { 500.0, 8.0, 1.41 } });
    const auto milder = curve ("door", { { 500.0, 3.0, 1.41 } });

    double flatDev = -1.0, peakedDev = -1.0, milderDev = -1.0;
    ASSERT_TRUE (Assist::targetDeviation (c, flat, flatDev));
    ASSERT_TRUE (Assist::targetDeviation (c, peaked, peakedDev));
    ASSERT_TRUE (Assist::targetDeviation (c, milder, milderDev));
    EXPECT_NEAR (flatDev, 0.0, 1e-6);                    // a level offset is no deviation
    EXPECT_GT (peakedDev, milderDev + 0.5);
    EXPECT_GT (milderDev, 0.5);

    c.session.baseline = { flat, peaked };
    c.session.channels = { milder };
    auto better = findings (c, "after_better");
    ASSERT_EQ (better.size(), 1u);
    EXPECT_EQ (better[0].priority, 0);
    EXPECT_EQ (better[0].title, ko ("door 보정이 효과가 있어요"));
    EXPECT_EQ (evidenceTexts (better[0]), juce::StringArray (ko ("보정 전 ") + Assist::formatNumber (peakedDev, 1) + " dB",
                                                             ko ("보정 후 ") + Assist::formatNumber (milderDev, 1) + " dB"));
    EXPECT_TRUE (findings (c, "after_worse").empty());

    c.session.baseline = { peaked, flat };
    const auto worse = findings (c, "after_worse");
    ASSERT_EQ (worse.size(), 1u);
    EXPECT_EQ (worse[0].priority, 6);
    EXPECT_EQ (worse[0].panelId, "compare");
    EXPECT_FALSE (worse[0].evidence[0].warning);
    EXPECT_TRUE (worse[0].evidence[1].warning);

    // A curve a damaged file left without numbers has no deviation, and no finding.
    auto damaged = flat;
    std::fill (damaged.magDb.begin(), damaged.magDb.end(), std::numeric_limits<float>::quiet_NaN());
    double untouched = 7.0;
    EXPECT_FALSE (Assist::targetDeviation (c, damaged, untouched));
    EXPECT_EQ (untouched, 7.0);
    c.session.channels = { damaged };
    EXPECT_TRUE (findings (c, "after_worse").empty());
    EXPECT_TRUE (findings (c, "after_better").empty());

    c.session.channels = { flat };                       // the same curve: not measured again
    EXPECT_TRUE (findings (c, "after_worse").empty());
    EXPECT_TRUE (findings (c, "after_better").empty());
    c.session.baseline.clear();
    c.session.channels = { peaked };
    EXPECT_TRUE (findings (c, "after_worse").empty());
}

// A tone difference in a narrow band stands out against the median difference; a level
// difference at every frequency is a level matter, not a tonal one.
TEST_F (WithDefaultCatalogue, LeftRightTonalBalance)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    c.session.channels = { curve ("fl_wf", { { 800.0, 8.0, 3.0 } }, -20.0), curve ("fr_wf", {}, -20.0) };

    const auto items = findings (c, "lr_tonal");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].priority, 3);
    const double named = items[0].title.upToFirstOccurrenceOf (" Hz", false, false).getDoubleValue();
    EXPECT_NEAR (std::log2 (named / 800.0), 0.0, 1.0 / 24.0) << items[0].title;
    EXPECT_TRUE (items[0].text.startsWith (ko ("프론트 좌측 우퍼가 이 대역에서 +")));
    EXPECT_TRUE (items[0].evidence[0].text.endsWith (ko (" (좌−우)")));
    EXPECT_TRUE (items[0].evidence[0].text.contains (" +"));

    // The right side louder in that band: the sign turns and the right channel is named.
    std::swap (c.session.channels[0].magDb, c.session.channels[1].magDb);
    const auto swapped = findings (c, "lr_tonal");
    ASSERT_EQ (swapped.size(), 1u);
    EXPECT_TRUE (swapped[0].text.startsWith (ko ("프론트 우측 우퍼가")));
    EXPECT_TRUE (swapped[0].evidence[0].text.contains (" " + Assist::minusText));

    c.session.channels = { curve ("fl_wf", {}, -17.0), curve ("fr_wf", {}, -20.0) };
    EXPECT_TRUE (findings (c, "lr_tonal").empty());
    EXPECT_EQ (findings (c, "lr_level").size(), 1u);

    // Different rates give grids of different lengths: nothing to compare point by point.
    c.session.channels = { curve ("fl_wf", { { 800.0, 8.0, 3.0 } }, -20.0, 32000.0), curve ("fr_wf", {}, -20.0) };
    EXPECT_TRUE (findings (c, "lr_tonal").empty());
}
