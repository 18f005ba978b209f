/*
 * Checks the advice about setup and measurement quality: missing crossovers, channels still to
 * measure, background noise, overload, polarity and signal-to-noise ratio. Tests start from
 * openDevice, a context that raises nothing by itself, and then change the fields their rule
 * reads. findings picks out one rule by its id, while Assist::run returns the whole list and so
 * also catches advice that should have stayed silent. Channels come from timed, which takes a key,
 * an arrival time in milliseconds and, where given, an SNR in dB.
 */
#include "AssistFixtures.h"

#include <limits>

using namespace AssistTest;

namespace
{
    // Stands for a reading that does not exist. Comparisons such as less-than and greater-than are
    // false for NaN, so a rule must not take a failed comparison as proof of a good value.
    const float nanF = std::numeric_limits<float>::quiet_NaN();

    // The microphone curve and the target are filled in because mic_curve and target_unset would
    // otherwise appear as soon as a channel is measured. The null-id rows of NoiseThresholds
    // depend on this baseline giving an empty list.
    AutoFlow::Context openDevice()
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.micCurveLoaded = true;
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
        return c;
    }
}

// The count comes from the switched-on channels only: crossover settings kept for a
// switched-off channel must not hide a switched-on channel without one.
TEST_F (WithDefaultCatalogue, XoverUnsetCountsOnlySwitchedOnChannels)
{
    XoverChannelSettings tweeter, offWoofer;
    tweeter.channel = "fl_tw";
    tweeter.hpfHz = 2500.0f;
    offWoofer.channel = "rl_wf";
    offWoofer.lpfHz = 2000.0f;

    auto c = openDevice();
    // Two channels are on and only fl_tw has a crossover, so the result must be 1 of 2. Counting
    // the kept rl_wf setting would make it 2 of 2 and silence the finding.
    AutoFlow::fillChannelSetup (c, { "fl_tw", "fr_tw" }, { tweeter, offWoofer });

    const auto unset = findings (c, "xover_unset");
    ASSERT_EQ (unset.size(), 1u);
    EXPECT_EQ (unset[0].priority, 8);
    // The title counts the channels without a crossover, the evidence below those with one; here
    // both are 1.
    EXPECT_EQ (unset[0].title, ko ("크로스오버가 없는 채널이 1개 있어요"));
    EXPECT_EQ (evidenceTexts (unset[0]), juce::StringArray (ko ("1 / 2 채널 설정됨")));
    EXPECT_TRUE (unset[0].evidence[0].warning);
    EXPECT_EQ (unset[0].panelId, "xover");

    struct Case { int on, withXover; bool fires; };
    // With no channel on there is nothing to set up. 3 settings for 2 channels must stay silent
    // too, not produce a negative count.
    for (const auto& t : { Case { 0, 0, false }, Case { 6, 2, true }, Case { 2, 3, false }, Case { 2, 2, false } })
    {
        auto h = openDevice();
        // Writes the counts directly, so that combinations no channel list would give can be
        // tested as well.
        h.channelsOn = t.on;
        h.channelsWithCrossover = t.withXover;
        EXPECT_EQ (findings (h, "xover_unset").size(), t.fires ? 1u : 0u) << t.on << " / " << t.withXover;
    }
}

TEST_F (WithDefaultCatalogue, SetupPreconditions)
{
    auto c = openDevice();
    // All eight have a crossover, which keeps xover_unset out of the full list compared below.
    c.channelsOn = 8;
    c.channelsWithCrossover = 8;
    c.targetFreqs.clear();
    c.micCurveLoaded = false;

    // Nothing measured yet: no advice about the target or the microphone curve.
    EXPECT_EQ (ids (Assist::run (c)), juce::StringArray ("not_measured"));

    c.session.channels = { timed ("fl_tw", 1.0f), timed ("fr_tw", 1.1f), timed ("custom", 0.0f) };
    // An arrival time of 0 does not make a channel measured, but an impulse response does, even
    // one of a single sample. That brings the count to 3 of 8 and leaves 5 in the title.
    c.session.channels[2].ir = { 1.0f };
    const auto notMeasured = findings (c, "not_measured");
    ASSERT_EQ (notMeasured.size(), 1u);
    EXPECT_EQ (notMeasured[0].title, ko ("아직 측정하지 않은 채널이 5개 있어요"));
    EXPECT_EQ (evidenceTexts (notMeasured[0]), juce::StringArray (ko ("3 / 8 측정됨")));
    EXPECT_FALSE (notMeasured[0].evidence[0].warning);
    // The target and microphone settings are the same as before; only the measured channels make
    // these two findings appear.
    EXPECT_EQ (findings (c, "target_unset").size(), 1u);
    EXPECT_EQ (findings (c, "mic_curve").size(), 1u);
    EXPECT_EQ (findings (c, "target_unset")[0].priority, 1);
}

// mic_spl needs no calibration and a reading; noise_high needs the calibration and more
// than 50 dB, and turns severe above 60 dB.
TEST_F (WithDefaultCatalogue, NoiseThresholds)
{
    // A null id means the whole list must be empty. The warning flag also tells which opening the
    // advice text must have.
    struct Case { bool calibrated; float noise; const char* id; int priority; bool warning; };
    const Case cases[] = {
        { false, 0.0f, nullptr, 0, false },
        { false, nanF, nullptr, 0, false },
        { false, 45.0f, "mic_spl", 1, false },
        { true, 50.0f, nullptr, 0, false },
        { true, 55.0f, "noise_high", 2, false },
        { true, 60.0f, "noise_high", 2, false },
        { true, 60.1f, "noise_high", 4, true },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.noise);
        auto c = openDevice();
        c.micCalibrated = t.calibrated;
        c.noiseDbSpl = t.noise;
        // Runs every rule, so the size check below also fails if some other advice joins the noise
        // finding.
        const auto items = Assist::run (c);

        if (t.id == nullptr)
        {
            EXPECT_TRUE (items.empty());
            continue;
        }

        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].id, t.id);
        EXPECT_EQ (items[0].priority, t.priority);
        if (juce::String (t.id) == "noise_high")
        {
            EXPECT_EQ (items[0].evidence[0].text, ko ("배경 소음 ") + Assist::formatNumber (t.noise, 1) + " dB SPL");
            EXPECT_EQ (items[0].evidence[0].warning, t.warning);
            // Compares two booleans, so the stronger wording must be present at 60.1 dB and absent
            // at 55 and 60 dB.
            EXPECT_EQ (items[0].text.startsWith (ko ("이 소음이면")), t.warning);
        }
    }
}

TEST_F (WithDefaultCatalogue, OverloadPolarityAndSnr)
{
    // All six channels share one session, and each rule below must pick out exactly one of them.
    auto c = openDevice();
    auto clippedOnly = timed ("fl_wf", 0.0f);
    clippedOnly.clipped = true;                      // listed although it holds no measurement
    auto inverted = timed ("fl_tw", 1.25f);
    inverted.polarityPositive = false;
    auto undecided = timed ("fr_tw", 1.3f, 8.0f);
    undecided.polarityCertain = false;
    undecided.polarityPositive = false;             // undecided is not inverted
    // The SNR limit is 15 dB: 14.9 is low, 15.0 is not, and 0 means there is no SNR to judge.
    auto quiet = timed ("fr_wf", 1.4f, 14.9f);
    auto edge = timed ("rl_wf", 1.5f, 15.0f);
    auto zero = timed ("rr_wf", 1.6f, 0.0f);
    c.session.channels = { clippedOnly, inverted, undecided, quiet, edge, zero };

    const auto overload = findings (c, "overload");
    ASSERT_EQ (overload.size(), 1u);
    EXPECT_EQ (overload[0].priority, 9);
    EXPECT_EQ (evidenceTexts (overload[0]), juce::StringArray (ko ("프론트 좌측 우퍼 · 입력 과부하")));

    const auto pol = findings (c, "polarity_inverted");
    ASSERT_EQ (pol.size(), 1u);
    EXPECT_EQ (pol[0].title, ko ("프론트 좌측 트위터 극성이 반대예요"));
    ASSERT_EQ (pol[0].evidence.size(), 2u);
    EXPECT_EQ (pol[0].evidence[0].text, ko ("프론트 좌측 트위터 · 첫 피크 ") + Assist::minusText);
    EXPECT_TRUE (pol[0].evidence[0].warning);
    EXPECT_EQ (pol[0].evidence[1].text, ko ("도달 1.25 ms"));
    EXPECT_FALSE (pol[0].evidence[1].warning);

    const auto uncertain = findings (c, "polarity_uncertain");
    ASSERT_EQ (uncertain.size(), 1u);
    EXPECT_EQ (evidenceTexts (uncertain[0]), juce::StringArray (ko ("프론트 우측 트위터 SNR 8.0 dB")));

    // fr_tw has only 8 dB but is missing here, since polarity_uncertain already reports it with
    // its SNR.
    const auto low = findings (c, "low_snr");
    ASSERT_EQ (low.size(), 1u);
    EXPECT_EQ (evidenceTexts (low[0]), juce::StringArray (ko ("프론트 우측 우퍼 SNR 14.9 dB")));
    EXPECT_TRUE (findings (c, "quality_ok").empty());
}

// Every measured channel with an SNR must be clean and at least 25 dB; channels without an
// SNR (0 or not a number) neither count nor spoil it.
TEST_F (WithDefaultCatalogue, QualityOk)
{
    auto c = openDevice();
    // The range is rounded to whole decibels, so 31.6 and 42.4 become 32~42. Four channels are
    // measured but only the two with an SNR are counted.
    const std::vector<ChannelMeasurement> good { timed ("fl_tw", 1.0f, 31.6f), timed ("fr_tw", 1.1f, 42.4f),
                                                 timed ("fl_wf", 1.2f, 0.0f), timed ("fr_wf", 1.3f, nanF) };
    c.session.channels = good;
    auto ok = findings (c, "quality_ok");
    ASSERT_EQ (ok.size(), 1u);
    EXPECT_EQ (ok[0].priority, 0);
    // Good news needs no action, so there is no panel to open and no button label.
    EXPECT_TRUE (ok[0].panelId.isEmpty() && ok[0].actionLabel.isEmpty());
    EXPECT_EQ (evidenceTexts (ok[0]), juce::StringArray ("SNR 32~42 dB", ko ("2채널")));

    c.session.channels.push_back (timed ("rl_wf", 1.4f, 25.0f));
    EXPECT_EQ (findings (c, "quality_ok").size(), 1u);

    // All three start from a channel that would pass at 30 dB, and each then gets a single flaw.
    auto spoilers = std::vector<ChannelMeasurement> (3, timed ("rr_wf", 1.5f, 30.0f));
    spoilers[0].snrDb = 24.9f;
    spoilers[1].clipped = true;
    spoilers[2].polarityCertain = false;
    for (const auto& spoiler : spoilers)
    {
        // Starting again from the good channels leaves one spoiler at a time. Otherwise the first
        // would stay in the session and hide whether the later ones have any effect.
        c.session.channels = good;
        c.session.channels.push_back (spoiler);
        EXPECT_TRUE (findings (c, "quality_ok").empty());
    }
}
