/*
 * Puts room-acoustics and distortion figures straight into the session and checks which findings
 * follow, in what order and with what evidence. Each group of figures has a present flag, and
 * without it the values are ignored however bad they are. Where the ids from Assist::run are
 * compared, an extra finding from another rule fails the test too. No channels are measured here,
 * so plain TEST is used without the catalogue fixture.
 */
#include "AssistFixtures.h"

using namespace AssistTest;

namespace
{
    // centres and bandT20 run in parallel, one decay time in milliseconds per centre frequency in
    // hertz. A T20 and C50 of 0 raise nothing, which lets the band cases pass zeros for them.
    AutoFlow::Context withRoom (float t20, float c50, std::vector<float> centres = {}, std::vector<float> bandT20 = {})
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        auto& a = c.session.acoustics;
        a.present = true;
        a.t20Ms = t20;
        a.c50Db = c50;
        a.bandCentres = std::move (centres);
        a.bandT20Ms = std::move (bandT20);
        return c;
    }
}

TEST (RoomRules, ReverbClarityAndBooming)
{
    // The mid mean takes 500, 1000 and 2000 Hz: (180 + 150 + 120) / 3 = 150 ms. The 900 ms at 250
    // and 4000 Hz belong to neither the low nor the mid bands. Both 63 and 125 Hz exceed twice the
    // mean, yet a single finding names 63 Hz.
    const auto c = withRoom (300.0f, -2.0f, { 63, 125, 250, 500, 1000, 2000, 4000 }, { 400, 350, 900, 180, 150, 120, 900 });
    const auto items = Assist::run (c);
    EXPECT_EQ (ids (items), juce::StringArray ("reverb_lf", "reverb_long", "clarity_low"));

    EXPECT_EQ (items[0].title, ko ("63 Hz 대역이 오래 울려요"));
    EXPECT_EQ (evidenceTexts (items[0]), juce::StringArray (ko ("63 Hz T20 400 ms"), ko ("중음 평균 150 ms")));
    EXPECT_EQ (evidenceTexts (items[1]), juce::StringArray ("T20 300 ms"));
    EXPECT_EQ (evidenceTexts (items[2]), juce::StringArray ("C50 " + Assist::minusText + "2.0 dB"));

    struct Case { float t20, c50; juce::StringArray expected; };
    // A T20 of 250 ms and a C50 of 0 dB are still accepted; the second row lies just beyond both
    // limits.
    const Case edges[] = {
        { 250.0f, 0.0f, {} },
        { 251.0f, -0.3f, { "reverb_long", "clarity_low" } },
    };
    for (const auto& t : edges)
        EXPECT_EQ (ids (Assist::run (withRoom (t.t20, t.c50))), t.expected);
    EXPECT_EQ (evidenceTexts (findings (withRoom (251.0f, -0.3f), "clarity_low")[0]),
               juce::StringArray ("C50 " + Assist::minusText + "0.3 dB"));

    // Exactly twice the mid mean qualifies; no low band, or a damaged band list, gives nothing.
    EXPECT_EQ (findings (withRoom (0, 0, { 100, 1000 }, { 300, 150 }), "reverb_lf").size(), 1u);
    // Twice the mean is 300 ms, so 299 falls short. The next two cases have no band counted as low
    // and fewer times than centres.
    EXPECT_TRUE (findings (withRoom (0, 0, { 100, 1000 }, { 299, 150 }), "reverb_lf").empty());
    EXPECT_TRUE (findings (withRoom (0, 0, { 250, 1000 }, { 900, 150 }), "reverb_lf").empty());
    EXPECT_TRUE (findings (withRoom (0, 0, { 100, 1000 }, { 300 }), "reverb_lf").empty());
    // The NaN band is left out of the mean, which stays at 150 ms. Averaging it in would make the
    // mean NaN and lose the finding.
    EXPECT_EQ (findings (withRoom (0, 0, { 100, 1000, 2000 }, { 300, 150, std::numeric_limits<float>::quiet_NaN() }),
                         "reverb_lf").size(), 1u);

    auto absent = withRoom (900.0f, -9.0f, { 100, 1000 }, { 900, 100 });
    absent.session.acoustics.present = false;
    EXPECT_TRUE (Assist::run (absent).empty());
}

TEST (RoomRules, Distortion)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    // A reference into the context, so later changes to d are what the next Assist::run sees.
    auto& d = c.session.distortion;
    d.present = true;
    d.channelName = ko ("프론트 좌측 우퍼");
    d.worstThdPct = 4.0f;
    d.worstThdHz = 120.0f;
    d.worstRubPct = 2.5f;
    d.worstRubHz = 800.0f;
    // A floor of 1.2 % is reported itself, yet 2.5 % rub and buzz still clears twice that, 2.4 %,
    // so all three findings appear together.
    d.noiseFloorPct = 1.2f;

    const auto items = Assist::run (c);
    EXPECT_EQ (ids (items), juce::StringArray ("thd_high", "rubbuzz", "distortion_floor"));
    EXPECT_EQ (items[0].title, ko ("120 Hz에서 왜율이 높아요"));
    EXPECT_EQ (evidenceTexts (items[0]), juce::StringArray ("THD 4.0% @ 120 Hz", ko ("프론트 좌측 우퍼")));
    EXPECT_TRUE (items[0].evidence[0].warning);
    EXPECT_FALSE (items[0].evidence[1].warning);
    EXPECT_EQ (items[1].title, ko ("800 Hz에서 떨림 성분이 있어요"));
    EXPECT_EQ (evidenceTexts (items[1]), juce::StringArray ("Rub & Buzz 2.5% @ 800 Hz"));
    EXPECT_EQ (evidenceTexts (items[2]), juce::StringArray (ko ("측정 한계 1.2%")));
    EXPECT_FALSE (items[2].evidence[0].warning);

    // Values exactly at the limits of 3 %, 1 % and 1 % are not reported.
    d.worstThdPct = 3.0f;
    d.worstRubPct = 1.0f;
    d.noiseFloorPct = 1.0f;
    EXPECT_TRUE (Assist::run (c).empty());
}

// A figure the measurement could not tell from its noise is no finding: under twice its
// floor, or from a sweep the car's noise drowned (an idling engine reads 80-98 % on a clean
// driver), which instead is named as not judgeable, with what to do.
TEST (RoomRules, DistortionNotJudgedInNoise)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    auto& d = c.session.distortion;
    d.present = true;
    d.channelName = ko ("출력: 1");
    d.worstThdPct = 4.0f;
    d.worstThdHz = 120.0f;
    // Twice the floor is 1.96 %, just above this 1.9 %, so only the 4 % THD remains.
    d.worstRubPct = 1.9f;
    d.worstRubHz = 800.0f;
    d.noiseFloorPct = 0.98f;
    EXPECT_EQ (ids (Assist::run (c)), juce::StringArray ("thd_high")) << "rub & buzz under twice the floor";

    // Now 2.0 % clears twice 0.99 %, which is 1.98 %, and the floor is still too low to be
    // reported.
    d.worstRubPct = 2.0f;
    d.noiseFloorPct = 0.99f;
    d.sweepOverNoiseDb = 30.0f;   // clear enough to judge
    EXPECT_EQ (ids (Assist::run (c)), juce::StringArray ("thd_high", "rubbuzz"));

    // Both figures are far above twice the 0.4 % floor, so only the sweep's 3.6 dB over the noise
    // holds them back.
    d.worstThdPct = 97.0f;
    d.worstRubPct = 92.0f;
    d.noiseFloorPct = 0.4f;
    d.sweepOverNoiseDb = 3.6f;
    const auto items = Assist::run (c);
    ASSERT_EQ (ids (items), juce::StringArray ("distortion_floor"));
    EXPECT_EQ (items[0].title, ko ("소음이 커서 왜율을 판단할 수 없어요"));
    EXPECT_TRUE (items[0].text.contains (ko ("시동을 끄거나"))) << items[0].text;
    // The 3.6 dB is shown rounded to a whole number.
    EXPECT_EQ (evidenceTexts (items[0])[0], ko ("스윕이 소음보다 4 dB"));
    // The unreliable percentages must not be quoted anywhere in the evidence.
    for (const auto& line : evidenceTexts (items[0]))
        EXPECT_FALSE (line.contains ("%")) << line;

    d.worstThdPct = 50.0f;
    // The sweep is still only 3.6 dB over the noise, so clearing the flag must also silence the
    // not-judgeable finding.
    d.present = false;
    EXPECT_TRUE (Assist::run (c).empty());
}
