#include "AssistFixtures.h"

#include <limits>

using namespace AssistTest;

namespace
{
    AutoFlow::Context with (std::vector<ChannelMeasurement> channels)
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.session.channels = std::move (channels);
        return c;
    }
}

TEST_F (WithDefaultCatalogue, FrontPairArrivalAndReference)
{
    const auto c = with ({ timed ("fl_mw", 2.0f), timed ("fr_mw", 2.35f) });

    const auto lr = findings (c, "lr_arrival");
    ASSERT_EQ (lr.size(), 1u);
    EXPECT_EQ (lr[0].priority, 5);
    EXPECT_EQ (lr[0].title, ko ("프론트 좌측 미드우퍼 소리가 0.35 ms 먼저 도착해요"));
    EXPECT_EQ (evidenceTexts (lr[0]), juce::StringArray (ko ("프론트 좌측 미드우퍼 2.00 ms"), ko ("프론트 우측 미드우퍼 2.35 ms")));

    const auto ref = findings (c, "reference_channel");
    ASSERT_EQ (ref.size(), 1u);
    EXPECT_EQ (ref[0].title, ko ("프론트 우측 미드우퍼가 가장 늦게 도착해서 기준이 돼요"));
    EXPECT_EQ (evidenceTexts (ref[0]), juce::StringArray (ko ("기준 프론트 우측 미드우퍼 2.35 ms"), ko ("프론트 좌측 미드우퍼 +0.35 ms")));

    // Under 0.1 ms is the same arrival; a side without an arrival gives nothing.
    EXPECT_TRUE (findings (with ({ timed ("fl_mw", 2.0f), timed ("fr_mw", 2.09f) }), "lr_arrival").empty());
    EXPECT_TRUE (findings (with ({ timed ("fl_mw", 2.0f), timed ("fr_mw", 0.0f) }), "lr_arrival").empty());
    // An overloaded side keeps a delay but no arrival to go by: no side is said to be first.
    auto clipped = timed ("fr_mw", 2.35f);
    clipped.clipped = true;
    EXPECT_TRUE (findings (with ({ timed ("fl_mw", 2.0f), clipped }), "lr_arrival").empty());
}

// The reference is the latest arrival (first on a tie); the three earliest are listed,
// and channels without a finite arrival take no part at all.
TEST_F (WithDefaultCatalogue, ReferenceListsTheEarliestThree)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const auto c = with ({ timed ("fl_tw", 3.0f), timed ("fr_tw", 5.0f), timed ("fl_wf", 1.0f), timed ("fr_wf", 5.0f),
                           timed ("rl_wf", 2.0f), timed ("rr_wf", 4.0f), timed ("sub_c", inf), timed ("ce_tw", nan) });

    const auto ref = findings (c, "reference_channel");
    ASSERT_EQ (ref.size(), 1u);
    EXPECT_EQ (evidenceTexts (ref[0]), juce::StringArray (ko ("기준 프론트 우측 트위터 5.00 ms"), ko ("프론트 좌측 우퍼 +4.00 ms"),
                                                          ko ("리어 좌측 우퍼 +3.00 ms"), ko ("프론트 좌측 트위터 +2.00 ms")));
    EXPECT_TRUE (findings (with ({ timed ("fl_tw", 3.0f) }), "reference_channel").empty());
}

TEST_F (WithDefaultCatalogue, SubLateAndDelayOutlierThresholds)
{
    struct Case { float sub, other; bool late; };
    for (const auto& t : { Case { 9.0f, 7.0f, true }, Case { 8.9f, 7.0f, false } })
    {
        const auto late = findings (with ({ timed ("fl_tw", t.other + 1.0f), timed ("sub_c", 1.0f), timed ("sub_l", t.sub),
                                            timed ("fr_tw", t.other) }), "sub_late");
        ASSERT_EQ (late.size(), t.late ? 1u : 0u) << t.sub;
        if (t.late)
        {
            EXPECT_EQ (late[0].title, ko ("서브우퍼 좌가 앞 스피커보다 2.00 ms 늦게 도착해요"));
            EXPECT_EQ (evidenceTexts (late[0]), juce::StringArray (ko ("서브우퍼 좌 9.00 ms"), ko ("가장 빠른 앞 채널 7.00 ms")));
        }
    }
    // An id the catalogue does not know is a subwoofer by its name; subwoofers alone give nothing.
    EXPECT_EQ (findings (with ({ timed ("fl_tw", 1.0f), timed ("Trunk_SUB", 4.0f) }), "sub_late").size(), 1u);
    EXPECT_TRUE (findings (with ({ timed ("sub_l", 1.0f), timed ("sub_r", 9.0f) }), "sub_late").empty());

    const auto outlier = findings (with ({ timed ("fl_tw", 1.0f), timed ("fr_tw", 13.0f) }), "delay_outlier");
    ASSERT_EQ (outlier.size(), 1u);
    EXPECT_EQ (outlier[0].title, ko ("프론트 우측 트위터 도달 시간이 비정상적으로 늦어요"));
    EXPECT_EQ (outlier[0].evidence[0].text, ko ("최대 차이 12.00 ms"));
    EXPECT_TRUE (outlier[0].evidence[0].warning);
    EXPECT_TRUE (findings (with ({ timed ("fl_tw", 1.0f), timed ("fr_tw", 12.9f) }), "delay_outlier").empty());
}

// Opposite polarity across a crossover of one side: the lower driver's low-pass against the
// upper's high-pass, with default bands for channels without settings.
TEST_F (WithDefaultCatalogue, CrossoverPolarity)
{
    auto woofer = timed ("fl_wf", 0.0f);
    woofer.magDb = { 0.0f };                   // measured by its curve alone
    auto tweeter = timed ("fl_tw", 1.0f);
    tweeter.polarityPositive = false;

    // Defaults: woofer low-pass 2000 Hz, tweeter high-pass 2500 Hz (ratio 0.8).
    auto c = with ({ woofer, tweeter });
    auto items = findings (c, "xover_polarity");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].priority, 7);
    EXPECT_EQ (items[0].title, ko ("프론트 좌측 우퍼와 프론트 좌측 트위터가 2.2 kHz 부근에서 상쇄돼요"));
    EXPECT_EQ (evidenceTexts (items[0]), juce::StringArray (ko ("프론트 좌측 우퍼 정상"), ko ("프론트 좌측 트위터 반대"), ko ("크로스오버 2.2 kHz")));
    EXPECT_FALSE (items[0].evidence[0].warning);
    EXPECT_TRUE (items[0].evidence[1].warning);

    // The quotient is formed in single precision: 3500 / 5000 lies just below 0.7 there,
    // 1430 / 1000 just below 1.43.
    struct Case { float lp, hp; size_t count; };
    for (const auto& t : { Case { 3000.0f, 3000.0f, 1 }, Case { 3000.0f, 5000.0f, 0 }, Case { 3500.0f, 5000.0f, 0 },
                           Case { 3600.0f, 5000.0f, 1 }, Case { 1430.0f, 1000.0f, 1 }, Case { 1440.0f, 1000.0f, 0 } })
    {
        c.bands["fl_wf"] = { 0.0f, t.lp };
        c.bands["fl_tw"] = { t.hp, 0.0f };
        EXPECT_EQ (findings (c, "xover_polarity").size(), t.count) << t.lp << " / " << t.hp;
    }

    // Other sides, an undecided polarity or a channel unknown to the catalogue never qualify.
    auto right = tweeter;
    right.id = "fr_tw";
    auto undecided = tweeter;
    undecided.polarityCertain = false;
    auto unknown = woofer;
    unknown.id = "door_woofer";
    for (const auto& pair : { std::vector<ChannelMeasurement> { woofer, right }, { woofer, undecided }, { unknown, tweeter } })
        EXPECT_TRUE (findings (with (pair), "xover_polarity").empty());
}
