/*
 * Builds small contexts by hand and checks the crossover pairs, filter limits and left-right level
 * findings that the Assist rules draw from them. The filter tests describe the car through
 * c.bands, while the level test puts curves into c.session.channels. Expected titles and evidence
 * are compared as exact strings, so rewording or reformatting a finding breaks a test even when
 * its threshold is unchanged. The size of a list of findings is asserted before an item is read,
 * because ASSERT leaves the test where EXPECT would go on and index an empty list.
 */
#include "AssistFixtures.h"

using namespace AssistTest;

namespace
{
    // The map sorts its keys as text, which puts fl_mr before fl_tw. The tie case in
    // CrossoverPairs expects the tweeter first, so it tells catalogue order apart from the map's
    // own order.
    AutoFlow::Context withBands (std::map<juce::String, ChannelTarget::Band> bands)
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.bands = std::move (bands);
        return c;
    }

    ChannelTarget::Band hp (float hz, int slope = 24) { ChannelTarget::Band b; b.hpHz = hz; b.hpSlope = slope; return b; }
    ChannelTarget::Band lp (float hz) { ChannelTarget::Band b; b.lpHz = hz; return b; }
    // The high-pass comes first here, but the Case rows in GapAndOverlapThresholds give the
    // low-pass first. Both are plain floats, so a swapped pair compiles without complaint.
    ChannelTarget::Band pass (float hpHz, float lpHz) { ChannelTarget::Band b; b.hpHz = hpHz; b.lpHz = lpHz; return b; }

    // Keeps the order crossoverPairs returns, so comparing the result checks the sequence of pairs
    // as well as their members.
    juce::StringArray pairIds (const AutoFlow::Context& c)
    {
        juce::StringArray out;
        for (const auto& p : Assist::crossoverPairs (c))
            out.add (p.lower.id + ">" + p.upper.id);
        return out;
    }
}

// Each driver with a low-pass meets the driver of its side whose high-pass is nearest;
// pairs come in catalogue order of the lower driver (fl_tw, fl_mr, fl_mw, fl_wf, …).
TEST_F (WithDefaultCatalogue, CrossoverPairs)
{
    // The woofer's 300 Hz low-pass has three high-passes at exactly 300 Hz, but fr_tw is on the
    // other side and door is not paired, which leaves fl_mr. The quotients are 300 / 300 = 1 and
    // 3000 / 3500 = 0.86, both between the overlap and gap limits.
    auto c = withBands ({ { "fl_wf", lp (300.0f) }, { "fl_mr", pass (300.0f, 3500.0f) }, { "fl_tw", hp (3000.0f) },
                          { "fr_tw", hp (300.0f) }, { "door", hp (300.0f) } });
    EXPECT_EQ (pairIds (c), juce::StringArray ("fl_mr>fl_tw", "fl_wf>fl_mr"));
    EXPECT_TRUE (findings (c, "xover_gap").empty());
    EXPECT_TRUE (findings (c, "xover_overlap").empty());

    // Raises the woofer's quotient to 500 / 300 = 1.67, past the gap limit. The midrange is still
    // nearer than the tweeter at 3000 Hz, so the pairs stay as they were.
    c.bands["fl_mr"] = pass (500.0f, 3500.0f);
    const auto gap = findings (c, "xover_gap");
    ASSERT_EQ (gap.size(), 1u);
    EXPECT_EQ (gap[0].priority, 5);
    EXPECT_EQ (gap[0].title, ko ("FL Woofer와 FL Midrange 사이가 비어요"));
    EXPECT_EQ (gap[0].text, ko ("아래 유닛은 300 Hz에서 끝나고 위 유닛은 500 Hz에서 시작해요. 그 사이 대역을 아무도 내지 않아 움푹 꺼져요. 두 주파수를 같게 맞추세요."));
    EXPECT_EQ (evidenceTexts (gap[0]), juce::StringArray ("LPF 300 Hz / HPF 500 Hz"));

    // Equally far above and below: the first in catalogue order (the tweeter) is taken.
    EXPECT_EQ (pairIds (withBands ({ { "fl_wf", lp (2000.0f) }, { "fl_mr", hp (1000.0f) }, { "fl_tw", hp (4000.0f) } })),
               juce::StringArray ("fl_wf>fl_tw"));
    // In the tie above, distance is a ratio: 1000 and 4000 Hz are each one octave from 2000 Hz,
    // although 1000 Hz is closer in plain hertz. Here even identical corners make no pair, because
    // the drivers sit on opposite sides.
    EXPECT_TRUE (pairIds (withBands ({ { "fl_wf", lp (3000.0f) }, { "fr_tw", hp (3000.0f) } })).isEmpty());
}

// Gap from 1.5, overlap up to two thirds, both on the single-precision quotient hp / lp.
TEST_F (WithDefaultCatalogue, GapAndOverlapThresholds)
{
    struct Case { float lpHz, hpHz; bool gap, overlap; };
    // 3000 / 2000 is exactly 1.5 and already a gap, while 2900 / 2000 = 1.45 is not. 1900 / 3000 =
    // 0.63 overlaps. Taking the quotient in double precision would make both two-thirds rows count
    // as overlaps.
    const Case cases[] = {
        { 2000.0f, 3000.0f, true, false },
        { 2000.0f, 2900.0f, false, false },
        { 3000.0f, 2000.0f, false, false },   // 2/3 in float lies just above the double
        { 300.0f, 200.0f, false, false },
        { 3000.0f, 1900.0f, false, true },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (juce::String (t.lpHz) + " / " + juce::String (t.hpHz));
        const auto c = withBands ({ { "fl_wf", lp (t.lpHz) }, { "fl_tw", hp (t.hpHz) } });
        EXPECT_EQ (findings (c, "xover_gap").size(), t.gap ? 1u : 0u);
        const auto overlap = findings (c, "xover_overlap");
        ASSERT_EQ (overlap.size(), t.overlap ? 1u : 0u);
        // The strings below hold the figures of the table's single overlapping row, so another
        // such row would need its own expected text.
        if (t.overlap)
        {
            EXPECT_EQ (overlap[0].title, ko ("FL Woofer와 FL Tweeter가 많이 겹쳐요"));
            EXPECT_EQ (evidenceTexts (overlap[0]), juce::StringArray ("HPF 1.9 kHz < LPF 3.0 kHz"));
            EXPECT_TRUE (overlap[0].text.startsWith (ko ("두 유닛이 1.9 kHz~3.0 kHz 대역을")));
        }
    }
}

TEST_F (WithDefaultCatalogue, TweeterAndSubFilterLimits)
{
    // A null limit means no finding is expected; otherwise it is the lowest corner the advice must
    // name.
    struct Case { const char* key; ChannelTarget::Band band; const char* limit; };
    // The lowest accepted corner depends on the slope: 1800 Hz is too low at 12 dB/oct but fine at
    // 24. With the steeper slopes 1500 Hz itself passes and 1499 Hz does not. A tweeter with only
    // a low-pass raises nothing.
    const Case tweeters[] = {
        { "fl_tw", hp (1800.0f, 12), "2.0 kHz" },
        { "fl_tw", hp (1800.0f, 24), nullptr },
        { "fl_tw", hp (1500.0f, 24), nullptr },
        { "fl_tw", hp (1499.0f, 48), "1.5 kHz" },
        { "fl_tw", lp (1000.0f), nullptr },
        { "my_tw", hp (500.0f, 12), nullptr },   // not in the catalogue
    };

    for (const auto& t : tweeters)
    {
        const auto items = findings (withBands ({ { t.key, t.band } }), "tweeter_hpf_low");
        ASSERT_EQ (items.size(), t.limit != nullptr ? 1u : 0u) << t.band.hpHz << " " << t.band.hpSlope;
        if (t.limit == nullptr)
            continue;
        EXPECT_EQ (items[0].priority, 7);
        EXPECT_EQ (items[0].title, ko ("프론트 좌측 트위터 하이패스가 너무 낮아요"));
        EXPECT_TRUE (items[0].text.contains (juce::String (t.limit) + ko (" 이상으로 올리거나")));
        EXPECT_EQ (items[0].evidence[0].text, "HPF " + Assist::formatHz (t.band.hpHz) + ko (" · ") + juce::String (t.band.hpSlope) + " dB/oct");
    }

    // A tweeter the user added is titled with its key, not with its catalogue name.
    const auto added = ChannelCatalogue::instance().add ("Door Tweeter", "Door", 0, 0);
    // Unlike my_tw above, this key is in the catalogue, so its 1000 Hz corner at the default 24
    // dB/oct is judged.
    const auto custom = findings (withBands ({ { added, hp (1000.0f) } }), "tweeter_hpf_low");
    ASSERT_EQ (custom.size(), 1u);
    EXPECT_EQ (custom[0].title, added + ko (" 하이패스가 너무 낮아요"));

    // 120 Hz is the highest low-pass accepted without a finding, and 121 Hz below is reported. A
    // subwoofer with only a high-pass has no low-pass to judge.
    EXPECT_TRUE (findings (withBands ({ { "sub_c", lp (120.0f) } }), "sub_lpf_high").empty());
    EXPECT_TRUE (findings (withBands ({ { "sub_c", hp (200.0f) } }), "sub_lpf_high").empty());
    const auto sub = findings (withBands ({ { "sub_c", lp (121.0f) } }), "sub_lpf_high");
    ASSERT_EQ (sub.size(), 1u);
    EXPECT_EQ (sub[0].title, ko ("서브우퍼 중앙 로우패스가 높아요"));
    EXPECT_EQ (evidenceTexts (sub[0]), juce::StringArray ("LPF 121 Hz"));
}

TEST_F (WithDefaultCatalogue, LeftRightLevel)
{
    struct Case { double left, right; bool fires; };
    // A difference of 1.5 dB is enough and 1.4 dB is not, whichever side is louder.
    for (const auto& t : { Case { -20.0, -21.5, true }, Case { -21.4, -20.0, false }, Case { -23.0, -20.0, true } })
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        // The right channel is stored first on purpose: the evidence must still list the left one
        // first.
        c.session.channels = { curve ("fr_wf", {}, t.right), curve ("fl_wf", {}, t.left) };
        const auto items = findings (c, "lr_level");
        ASSERT_EQ (items.size(), t.fires ? 1u : 0u) << t.left << " " << t.right;
        if (! t.fires)
            continue;

        // The title names the louder side and gives the difference as a positive figure, so -23
        // against -20 reads as the right being +3.0 dB louder.
        const bool leftLouder = t.left > t.right;
        EXPECT_EQ (items[0].title, (leftLouder ? ko ("프론트 좌측 우퍼") : ko ("프론트 우측 우퍼")) + ko ("가 ")
                                       + Assist::formatSignedDb (std::abs (t.left - t.right), 1) + ko (" 더 커요"));
        EXPECT_EQ (evidenceTexts (items[0]), juce::StringArray (ko ("프론트 좌측 우퍼 ") + Assist::formatNumber (t.left, 1) + " dB",
                                                                ko ("프론트 우측 우퍼 ") + Assist::formatNumber (t.right, 1) + " dB"));
    }

    AutoFlow::Context shortCurve;
    // The levels are 6 dB apart, far beyond the limit, so the empty result comes from the
    // shortened left curve alone.
    shortCurve.session.channels = { curve ("fl_wf", {}, 0.0, 48000.0, 6), curve ("fr_wf", {}, -6.0) };
    EXPECT_TRUE (findings (shortCurve, "lr_level").empty());

    // A level the car's noise buried is named as such, never passed over as a matched pair.
    AutoFlow::Context noisy;
    noisy.session.channels = { curve ("fl_wf", {}, -20.0), curve ("fr_wf", {}, -26.0) };
    // One share per noise band, set on the right channel only. The same 6 dB difference now gives
    // a single lr_level finding that names the buried channel instead of a louder side.
    noisy.session.channels[1].noiseShare.assign (ChannelMeasurement::noiseBands, 0.9f);
    const auto buried = findings (noisy, "lr_level");
    ASSERT_EQ (buried.size(), 1u);
    EXPECT_EQ (buried[0].title, ko ("프론트 우측 우퍼 레벨은 소음에 묻혀 좌우를 비교하지 못했어요"));
    EXPECT_EQ (evidenceTexts (buried[0]), juce::StringArray (ko ("프론트 우측 우퍼 : 소음에 묻힘")));
    EXPECT_TRUE (buried[0].evidence[0].warning);
}
