#include "ui/WidgetTestSupport.h"

#include "engine/AudioEngine.h"
#include "engine/PinkNoise.h"
#include "model/ChangeOrder.h"
#include "model/HeardChanges.h"
#include "model/ChannelCatalogue.h"
#include "guide/auto/AutoFlow.h"
#include "panels/setup/ChannelGroupBox.h"
#include "app/MainLayout.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "ui/HarmanGaugeComponent.h"
#include "dsp/EqRecommend.h"
#include "dsp/CurveFunctions.h"
#include "dsp/EqFit.h"
#include "dsp/FilterDesign.h"
#include "dsp/RbjCookbook.h"
#include "model/MicCalibration.h"
#include "support/SimulatedSweep.h"
#include "support/EngineOnCar.h"
#include "support/TempFolder.h"

#include <cmath>
#include <complex>
#include <map>

namespace
{
    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }
    using namespace ChannelTargetScoring;

    /** A driver on the linear bin grid of 48 kHz: the default target (flat to 2 kHz, then
        -3 dB/octave) through a fourth-order Linkwitz-Riley high-pass at @p hpHz, plus a
        tilt of @p tiltDb spread evenly over log-frequency between @p lo and @p hi
        (centred, so its RMS over the range is about tiltDb / 2 / sqrt 3). */
    std::vector<float> driver (float hpHz, float tiltDb = 0.0f, float lo = 0.0f, float hi = 0.0f)
    {
        std::vector<float> db (8193);
        for (size_t i = 0; i < db.size(); ++i)
        {
            const double f = std::max (1.0, i * 24000.0 / 8192.0);
            const double x4 = std::pow (f / hpHz, 4.0);
            double level = -3.0 * std::log2 (std::max (f, 2000.0) / 2000.0) + 20.0 * std::log10 (x4 / (1.0 + x4));
            if (tiltDb != 0.0f)
                level += tiltDb * (std::log (std::clamp (f, (double) lo, (double) hi) / lo) / std::log (hi / lo) - 0.5);
            db[i] = (float) level;
        }
        return db;
    }

    /** What the simulated car makes of one output at the microphone, exactly, on the
        8193-bin grid of 48 kHz: the driver's band as the cabin builds it, then the DSP's
        crossover and EQ as entered. */
    std::vector<float> carResponse (const SimulatedCarScenario& car, int output)
    {
        constexpr double fs = 48000.0;
        const auto& speaker = car.speakers[(size_t) output];
        std::vector<DoubleBiquad> sections;
        const auto band = CabinSimulator::driverBand (speaker.driverType);
        for (const auto& [corner, highPass] : { std::pair { band.highPass, true }, std::pair { band.lowPass, false } })
            if (corner > 0.0)
            {
                DoubleBiquad s;
                FilterDesign::secondOrderPass (s, 2.0 * juce::MathConstants<double>::pi * corner / fs, 1.0 / std::sqrt (2.0), highPass);
                sections.push_back (s);
            }
        if (speaker.peakHz > 0.0 && speaker.peakDb != 0.0)
        {
            DoubleBiquad s;
            FilterDesign::peaking (s, speaker.peakHz, speaker.peakDb, speaker.peakQ, fs);
            sections.push_back (s);
        }
        for (const bool highPass : { true, false })
        {
            std::array<DoubleBiquad, FilterDesign::maxCascadeSections> crossover {};
            const int n = highPass ? FilterDesign::cascade (crossover.data(), speaker.dsp.hpfHz, speaker.dsp.hpfSlope, speaker.dsp.hpfType, true, fs)
                                   : FilterDesign::cascade (crossover.data(), speaker.dsp.lpfHz, speaker.dsp.lpfSlope, speaker.dsp.lpfType, false, fs);
            sections.insert (sections.end(), crossover.begin(), crossover.begin() + n);
        }
        for (const auto& eq : speaker.dsp.eq)
        {
            DoubleBiquad s;
            FilterDesign::peaking (s, eq.hz, eq.gainDb, eq.q, fs);
            sections.push_back (s);
        }

        std::vector<float> db (8193);
        for (size_t k = 0; k < db.size(); ++k)
        {
            const auto z = std::polar (1.0, -juce::MathConstants<double>::pi * (double) std::max<size_t> (k, 1) / 8192.0);
            double power = 1.0;
            for (const auto& s : sections)
                power *= std::norm ((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
            db[k] = (float) (10.0 * std::log10 (power));
        }
        return db;
    }

    /** The car with only the speaker of @p output playing, on its own output, behind the
        crossover @p hpHz / @p lpHz (0: none) in the car's DSP. */
    SimulatedCarScenario speakerAlone (int output, double hpHz, double lpHz)
    {
        auto car = SimulatedCarScenario::defaultCar();
        for (auto& speaker : car.speakers)
            speaker.connected = false;
        auto& speaker = car.speakers[(size_t) output];
        speaker.connected = true;
        speaker.dsp.input = SimulatedCarScenario::ownOutput;
        speaker.dsp.hpfHz = hpHz;
        speaker.dsp.lpfHz = lpHz;
        return car;
    }

    /** speakerAlone of the car's subwoofer (output @p sub). */
    SimulatedCarScenario subwooferAlone (int sub, double hpHz = 0.0, double lpHz = 0.0)
    {
        EXPECT_EQ (SimulatedCarScenario::defaultCar().speakers[(size_t) sub].driverType, 4);
        return speakerAlone (sub, hpHz, lpHz);
    }

    /** The sweep of @p output of @p car, as the channel target reads a measured "sub". */
    Measured sweptSub (const SimulatedCarScenario& car, int output)
    {
        const auto result = SweepAnalysis::analyse (SimulatedSweep::record (car, output).input);
        EXPECT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement ("sub", {}, 0xffffffff, result.detail);
        return { "sub", "Sub", 0xffffffff, m.magDb, m.sampleRate, m.snrDb };
    }

    /** Pink noise on the panel's chosen output of the car until its live average has settled
        (20 frames of noise first, then 90 of playing), then stopped. */
    void playPinkNoiseUntilSettled (ChannelTargetPanel& live, EngineOnCar& onCar)
    {
        live.seedNoise (48);
        onCar.device().pump (40);
        live.startMeasurement();
        for (int i = 0; i < 20 + 90; ++i)
        {
            onCar.device().pump (8);
            live.timerCallback();
        }
        live.stopActivity();
    }

    /** Each advised band's gain by the two scores (0 where one advises nothing there). */
    std::map<float, std::pair<float, float>> adviceSideBySide (const ChannelTarget::Score& a, const ChannelTarget::Score& b)
    {
        std::map<float, std::pair<float, float>> advice;
        for (const auto& c : a.corrections)
            advice[c.hz].first = c.gainDb;
        for (const auto& c : b.corrections)
            advice[c.hz].second = c.gainDb;
        return advice;
    }

    void expectSameAdvice (const std::map<float, std::pair<float, float>>& advice)
    {
        for (const auto& [hz, gains] : advice)
            EXPECT_NEAR (gains.first, gains.second, 1.0f) << hz << " Hz";
    }

    class ChannelTargetPanelTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            ChannelCatalogue::instance().load();
            panel = std::make_unique<ChannelTargetPanel> (engine);
            panel->setSize (1440, 900);
        }

        void TearDown() override
        {
            panel.reset();
            WidgetTest::TearDown();
        }

        AudioEngine engine;
        std::unique_ptr<ChannelTargetPanel> panel;
    };
}

TEST (ChannelTargetScoring, TextsOfTheSelectionAndFrequencies)
{
    const std::vector<Row> rows = { { "a", "A", 0, -1 }, { "b", "B", 0, 2 }, { "c", "C", 0, 0 }, { "d", "D", 0, -1 } };
    EXPECT_EQ (selectionKey ({ "b", "a" }), "a+b");
    EXPECT_EQ (selectionLabel (rows, {}), "");
    EXPECT_EQ (selectionLabel (rows, { "x" }), "");
    EXPECT_EQ (selectionLabel (rows, { "c" }), "C");
    EXPECT_EQ (selectionLabel (rows, { "a", "b" }), "A + B");
    EXPECT_EQ (selectionLabel (rows, { "a", "b", "c", "d" }), u ("A + B 외 2개"));

    const std::pair<float, const char*> freqs[] = { { 2500, "2.5 kHz" }, { 12000, "12 kHz" }, { 80, "80 Hz" }, { 79.5f, "79.5 Hz" },
                                                    { 1000, "1 kHz" } };
    for (const auto& [hz, text] : freqs)
        EXPECT_EQ (formatFrequency (hz), text);

    // Output mask: assigned outputs of the selected rows, else every output.
    EXPECT_EQ (computeOutputMask (rows, { "b" }), 1 << 2);
    EXPECT_EQ (computeOutputMask (rows, { "b", "c" }), (1 << 2) | 1);
    EXPECT_EQ (computeOutputMask (rows, { "a", "d" }), -1);
    EXPECT_EQ (computeOutputMask ({}, { "a" }), -1);

    EXPECT_EQ (scoreColour (84.6f), 0xffffd60au);
    EXPECT_EQ (scoreColour (85.0f), 0xff30d158u);
    EXPECT_EQ (scoreColour (69.9f), 0xffff453au);
}

TEST (ChannelTargetScoring, MatchingDriverScoresHighAndATiltCostsWhatTheScoreDefinitionSays)
{
    ChannelCatalogue::instance().load();
    State state;
    state.rows = { { "fl_tw", "FL Tweeter", 0xff5eead4, -1 } };
    state.selection = { "fl_tw" };
    state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& b) { b = {}; b.hpHz = 2500.0f; return true; };

    state.measured = { { "fl_tw", "FL Tweeter", 0, driver (2500.0f), 48000.0, 30.0f } };
    const auto matched = evaluate (state);
    ASSERT_TRUE (matched.score.valid);
    EXPECT_GT (matched.score.score, 95.0f);
    EXPECT_NEAR (matched.score.loHz, 2500.0f * std::pow (2.0f, 1.0f / 3.0f), 1.0f);
    EXPECT_EQ (infoLine (matched, 0.0f),
               u ("스윕 측정값 · 크로스오버 설정 기준   HP 2.5 kHz · LP 없음   채점 구간 3.15 kHz ~ 20 kHz"));

    // 6 dB of tilt over the scoring range: RMS deviation 3 * sqrt(mean u^2) over 49 points
    // u = -1..1, i.e. 1.768 dB, and 8.333 points per dB.
    state.measured[0].magnitudeDb = driver (2500.0f, 6.0f, matched.score.loHz, matched.score.hiHz);
    const auto tilted = evaluate (state);
    ASSERT_TRUE (tilted.score.valid);
    const double predicted = matched.score.score - 8.333 * 3.0 * std::sqrt (2.0 * 4900.0 / (49.0 * 576.0));
    EXPECT_NEAR (tilted.score.score, predicted, 1.5);
    EXPECT_EQ (unitAverageText (tilted), u ("유닛 평균 ") + juce::String (juce::roundToInt (tilted.score.score))
                                             + u ("점  ·  측정된 유닛 1개"));
}

TEST (ChannelTargetScoring, SourcesBandsAndGate)
{
    ChannelCatalogue::instance().load();
    State state;
    state.rows = { { "fl_tw", "FL Tweeter", 0, -1 }, { "fr_tw", "FR Tweeter", 0, -1 } };
    state.measured = { { "fl_tw", "FL Tweeter", 0, driver (2500.0f), 48000.0, 30.0f } };

    // Two selected, only one measured: no source.
    state.selection = { "fl_tw", "fr_tw" };
    auto o = evaluate (state);
    EXPECT_EQ (o.stage, Stage::noSource);
    EXPECT_EQ (statusText (o, false, true, false), u ("'핑크노이즈 재생'을 눌러 고른 채널을 측정하세요."));

    // A sweep that gave no response is not scored, and the screen says why rather than asking
    // for the sweep it already has.
    {
        auto alone = state;
        alone.selection = { "fr_tw" };
        const std::pair<SweepFault, const char*> faults[] = { { SweepFault::buried, "차 안 소음에 묻혔습니다" },
                                                              { SweepFault::silent, "스피커 소리가 들리지 않았습니다" },
                                                              { SweepFault::clipped, "과부하였습니다" } };
        for (const auto& [fault, text] : faults)
        {
            alone.measured = state.measured;
            alone.measured.push_back ({ "fr_tw", "FR Tweeter", 0, {}, 48000.0, 25.0f });
            alone.measured.back().fault = fault;
            const auto unheard = evaluate (alone);
            EXPECT_EQ (unheard.stage, Stage::noSource);
            EXPECT_TRUE (statusText (unheard, false, true, false).contains (u (text))) << statusText (unheard, false, true, false);
        }
    }

    // Both measured: the power sum is scored; a high-pass of 80 Hz on one and none on the
    // other, which plays from its own 2.5 kHz, reaches down to 80 Hz.
    state.measured.push_back ({ "fr_tw", "FR Tweeter", 0, driver (2500.0f), 48000.0, 15.0f });
    state.getCrossoverBand = [] (const juce::String& key, ChannelTarget::Band& b)
    {
        b = {};
        b.hpHz = key == "fl_tw" ? 80.0f : 0.0f;
        b.lpHz = 5000.0f;
        return true;
    };
    o = evaluate (state);
    EXPECT_TRUE (o.sweepSum);
    EXPECT_NEAR (o.sourceDb[4000], driver (2500.0f)[4000] + 10.0f * std::log10 (2.0f), 1e-3);
    // Each curve reads 0 dB at its own 1 kHz: the channels add as they play.
    state.measured[0].levelDb = -3.0f;
    state.measured[1].levelDb = -13.0f;
    o = evaluate (state);
    EXPECT_NEAR (o.sourceDb[4000], driver (2500.0f)[4000] + 10.0f * std::log10 (1.1f) - 3.0f, 1e-3);
    EXPECT_FALSE (o.levelsUnknown);
    EXPECT_TRUE (readingNotes (o).isEmpty());
    // One level not known (0) would count as 0 dB beside the other: both as stored, and said.
    state.measured[0].levelDb = 0.0f;
    o = evaluate (state);
    EXPECT_NEAR (o.sourceDb[4000], driver (2500.0f)[4000] + 10.0f * std::log10 (2.0f), 1e-3);
    EXPECT_TRUE (o.levelsUnknown);
    EXPECT_TRUE (readingNotes (o).contains (u ("레벨을 모르는 채널"))) << readingNotes (o);
    state.measured[1].levelDb = 0.0f;
    o = evaluate (state);
    EXPECT_TRUE (infoLine (o, 2.5f).startsWith (u ("스윕 합산(추정) · 크로스오버 설정 기준   HP 80 Hz · LP 5 kHz"))) << infoLine (o, 2.5f);
    EXPECT_TRUE (infoLine (o, 2.5f).endsWith (u ("   ·  목표 레벨 +2.5 dB")));
    EXPECT_FLOAT_EQ (o.snrDb, 15.0f);   // the lowest sweep SNR
    EXPECT_EQ (statusText (o, false, true, false).upToFirstOccurrenceOf (" dB", false, false), u ("신호가 소음보다 15.0"));

    // A live average of 29 frames is not yet scored, 30 are; the band read from it freezes.
    state.getCrossoverBand = nullptr;
    state.selection = { "fl_tw" };
    auto& live = state.liveAverages["fl_tw"];
    live.spectrumDb = driver (2500.0f);
    live.noiseDb.assign (live.spectrumDb.size(), -200.0f);
    live.noiseFrames = 20;
    live.frames = 29;
    EXPECT_FALSE (evaluate (state).liveSource);
    live.frames = 30;
    o = evaluate (state);
    EXPECT_TRUE (o.liveSource);
    EXPECT_EQ (o.bandSource, 1);
    EXPECT_TRUE (state.liveAverages["fl_tw"].hasBand);
    EXPECT_GT (o.snrDb, 12.0f);

    // Noise 11.9 dB under the signal: too quiet, no corrections.
    for (size_t i = 0; i < live.noiseDb.size(); ++i)
        state.liveAverages["fl_tw"].noiseDb[i] = state.liveAverages["fl_tw"].spectrumDb[i] - 11.9f;
    o = evaluate (state);
    EXPECT_TRUE (o.tooQuiet);
    EXPECT_TRUE (o.score.corrections.empty());
    EXPECT_NEAR (o.snrDb, 11.9f, 0.05f);
    EXPECT_TRUE (statusText (o, false, true, false).startsWith (u ("소리가 너무 작습니다 — 소음보다 ")));
    EXPECT_TRUE (infoLine (o, 0.0f).startsWith (u ("핑크노이즈 실시간")));
    EXPECT_EQ (o.unitCount, 1);   // the quiet live unit is gated out; its partner's sweep counts
}

// The microphone's spectrum of pink noise falls 3 dB per octave in every FFT bin and sits
// tens of dB below a sweep's response: live, the same driver reads the same band and score.
TEST (ChannelTargetScoring, LivePinkNoiseReadsAsTheSweepDoes)
{
    ChannelCatalogue::instance().load();
    State state;
    state.rows = { { "fl_tw", "FL Tweeter", 0, -1 } };
    state.selection = { "fl_tw" };
    state.measured = { { "fl_tw", "FL Tweeter", 0, driver (2500.0f, 4.0f, 3000.0f, 16000.0f), 48000.0, 30.0f } };
    const auto sweep = evaluate (state);
    ASSERT_TRUE (sweep.score.valid);

    auto& live = state.liveAverages["fl_tw"];
    live.spectrumDb = state.measured[0].magnitudeDb;
    for (size_t i = 0; i < live.spectrumDb.size(); ++i)
        live.spectrumDb[i] += (float) (-55.0 - 10.0 * std::log10 (std::max<size_t> (i, 1) * 24000.0 / 8192.0 / 1000.0));
    live.frames = averagingFrames;
    const auto o = evaluate (state);
    ASSERT_TRUE (o.liveSource && o.score.valid);
    EXPECT_NEAR (o.band.hpHz, sweep.band.hpHz, 1.0f);
    EXPECT_EQ (o.band.lpHz, sweep.band.lpHz);
    EXPECT_NEAR (o.score.score, sweep.score.score, 0.1f);
    // Nothing the sweep does not advise, at the sweep's gain; what stands clear of the
    // threshold (1.5 dB off, beyond a settled average's wander) is advised alike. Pink noise
    // may leave out a band that only just reaches it.
    std::map<float, float> bySweep;
    int clear = 0;
    for (const auto& c : sweep.score.corrections)
        bySweep[c.hz] = c.gainDb;
    for (const auto& c : o.score.corrections)
    {
        ASSERT_EQ (bySweep.count (c.hz), 1u) << c.hz;
        EXPECT_EQ (c.gainDb, bySweep[c.hz]) << c.hz;
    }
    for (const auto& c : sweep.score.corrections)
        if (std::abs (c.deviationDb) >= 1.5f)
        {
            ++clear;
            EXPECT_TRUE (std::any_of (o.score.corrections.begin(), o.score.corrections.end(),
                                      [&c] (const ChannelTarget::Correction& l) { return l.hz == c.hz; })) << c.hz;
        }
    EXPECT_GT (clear, 0);
    EXPECT_LT (o.score.corrections.size(), sweep.score.corrections.size());
    // Drawn where the target is, inside the chart's range.
    EXPECT_NEAR (o.score.targetOffsetDb, 0.0f, 0.5f);
}

// Bands entered as advised move the channel's level in pink noise, which the level step had
// matched: the card names the change and the gain that undoes it. The truth is pink noise
// played through the channel with and without the bands.
TEST (ChannelTargetScoring, CorrectionsNameTheGainThatKeepsThePinkNoiseLevel)
{
    constexpr double fs = 48000.0;
    // A tweeter: high-pass at 2.5 kHz; the sweep's range ends at 20 kHz.
    const std::vector<RbjCookbook::Section> channel = { RbjCookbook::butterworth (2500.0, true, fs),
                                                        RbjCookbook::butterworth (20000.0, false, fs),
                                                        RbjCookbook::butterworth (20000.0, false, fs) };
    std::vector<float> response (8193);
    for (size_t i = 0; i < response.size(); ++i)
    {
        const double f = std::max (1.0, (double) i * 24000.0 / 8192.0);
        double db = 0.0;
        for (const auto& s : channel)
            db += s.db (f, fs);
        response[i] = (float) db;
    }
    const std::vector<ChannelTarget::Correction> corrections = { { 16000.0f, -4.5f, 0.0f, 1.77f },
                                                                 { 12500.0f, -2.5f, 0.0f, 2.62f },
                                                                 { 3150.0f, 2.0f, 0.0f, 4.32f } };
    const float stated = correctionLevelChangeDb (response, fs, corrections);

    std::vector<DoubleBiquad> plain, corrected;
    for (const auto& s : channel)
        plain.push_back ({ s.b0, s.b1, s.b2, s.a1, s.a2 });
    corrected = plain;
    for (const auto& c : corrections)
    {
        DoubleBiquad band;
        FilterDesign::peaking (band, c.hz, c.gainDb, c.q, fs);
        corrected.push_back (band);
    }
    PinkNoise pink;
    juce::Random random (3);
    double before = 0.0, after = 0.0;
    for (int n = 0; n < (int) fs * 20; ++n)
    {
        double x = pink.next (random.nextDouble() * 2.0 - 1.0), y = x;
        for (auto& s : plain)
            x = s.process (x);
        for (auto& s : corrected)
            y = s.process (y);
        if (n >= (int) fs)
        {
            before += x * x;
            after += y * y;
        }
    }
    const double truth = 10.0 * std::log10 (after / before);
    ASSERT_LT (truth, -0.2);
    EXPECT_NEAR (stated, truth, 0.15);

    Outcome outcome;
    outcome.score.corrections = corrections;
    outcome.levelChangeDb = stated;
    EXPECT_TRUE (levelLine (outcome).contains (u ("현재 DSP 게인에 ") + EqRecommend::gainText (-stated))) << levelLine (outcome);
    outcome.score.corrections.clear();
    EXPECT_TRUE (levelLine (outcome).isEmpty());
}

// A sweep misreads its own bottom by up to a dB: a subwoofer's 31.5 Hz is advised only when
// it stands clearly off, while 63 Hz is advised from a dB, as every band above. The sub sits
// behind a 20 Hz subsonic and a 120 Hz low-pass, so neither band lies on a filter's slope.
TEST (ChannelTargetScoring, ASweepsBottomBandNeedsAClearerDeviation)
{
    ChannelCatalogue::instance().load();
    struct Case { float hz, dipDb; bool advised; };
    for (const auto& c : { Case { 31.5f, 1.6f, false }, Case { 31.5f, 2.6f, true }, Case { 63.0f, 1.6f, true } })
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz, " + juce::String (c.dipDb) + " dB");
        State state;
        state.rows = { { "sub", "Sub", 0, -1 } };
        state.selection = { "sub" };
        state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& band)
        {
            band.hpHz = 20.0f;
            band.lpHz = 120.0f;
            return true;
        };
        // The target's own shape through the crossover, with a third-octave dip at c.hz.
        std::vector<float> hz, db;
        ChannelTarget::simulateDriver ({}, {}, { 20.0f, 120.0f }, {}, 48000.0, hz, db);
        std::vector<float> response (8193);
        for (size_t i = 0; i < response.size(); ++i)
        {
            const float f = std::max (1.0f, (float) i * 24000.0f / 8192.0f);
            const bool inDip = std::abs (std::log2 (f / c.hz)) < 1.0f / 6.0f;
            response[i] = (float) EqFit::interpolate (hz, db, f) - (inDip ? c.dipDb : 0.0f);
        }
        state.measured = { { "sub", "Sub", 0, response, 48000.0, 40.0f } };
        const auto o = evaluate (state);
        ASSERT_TRUE (o.score.valid && ! o.liveSource);
        const bool advised = std::any_of (o.score.corrections.begin(), o.score.corrections.end(),
                                          [&] (const ChannelTarget::Correction& k) { return k.hz == c.hz; });
        EXPECT_EQ (advised, c.advised);
    }
}

TEST_F (ChannelTargetPanelTest, ChannelRowsFollowEnabledAndMeasuredChannels)
{
    panel->setEnabledChannels ({});
    EXPECT_TRUE (panel->rows.empty());
    EXPECT_EQ (panel->statusLabel.getText(), u ("채널 구성 화면에서 채널을 먼저 선택해 주세요."));

    panel->setEnabledChannels ({ "fl_tw", "fr_tw" });
    panel->getMeasured = [] { return std::vector<ChannelTargetPanel::Measured> { { "zz_new", "", 0xff112233 } }; };
    panel->refreshMeasured();
    ASSERT_EQ (panel->groupBoxes.size(), 3);   // front left, front right, other
    EXPECT_EQ (panel->groupBoxes.getLast()->getTitle(), u ("기타"));
    EXPECT_EQ (panel->rows.back().colour, 0xff112233u);
    EXPECT_EQ (panel->selection, std::set<juce::String> { "fl_tw" });   // the first row

    panel->setEnabledChannels ({ "fr_tw" });
    EXPECT_EQ (panel->selection, std::set<juce::String> { "fr_tw" });

    // Tendency per selection key.
    panel->tendencyCombo.setSelectedId (3, juce::sendNotificationSync);
    panel->toggleChannel ("fr_tw");
    panel->toggleChannel ("zz_new");
    EXPECT_EQ (panel->tendencyCombo.getSelectedId(), 1);
    EXPECT_FALSE (panel->outputCombo.isEnabled() == false);
    panel->toggleChannel ("fr_tw");
    EXPECT_FALSE (panel->outputCombo.isEnabled());
    EXPECT_EQ (panel->outputCombo.getText(), u ("출력: 전체"));
    panel->toggleChannel ("zz_new");
    EXPECT_EQ (panel->tendencyCombo.getSelectedId(), 3);
    EXPECT_FLOAT_EQ (panel->targetAdjust["fr_tw"].tiltDbPerOct, -1.0f);
}

TEST_F (ChannelTargetPanelTest, LiveMeasurementOnTheSimulatedCar)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.noiseDbfs = -70.0;
    EngineOnCar car (scenario);
    auto live = std::make_unique<ChannelTargetPanel> (car.engine);
    live->getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& b) { b = {}; b.hpHz = 2500.0f; return true; };
    live->setEnabledChannels ({ "fl_tw" });
    live->outputCombo.setSelectedId (2, juce::sendNotificationSync);   // output 1
    EXPECT_EQ (live->outputMask.load(), 1);

    live->selection.clear();
    live->startMeasurement();              // nothing selected: nothing runs
    EXPECT_FALSE (live->playing.load());
    EXPECT_FALSE (live->playButton.getToggleState());

    car.device().pump (40);   // the analyser's first frame
    live->selection = { "fl_tw" };
    live->startMeasurement();
    ASSERT_TRUE (live->callbackAdded);
    EXPECT_TRUE (live->noisePhase.load());

    // 20 silent frames measure the noise; the status shows its level every fifth.
    const auto frame = [&]
    {
        car.device().pump (8);
        live->timerCallback();
    };
    for (int i = 0; i < 20; ++i)
    {
        frame();
        if (i == 4)
        {
            EXPECT_TRUE (live->statusLabel.getText().endsWith (" dBFS"));
        }
    }
    const auto& rec = live->liveAverages["fl_tw"];
    EXPECT_EQ (rec.noiseFrames, 20);
    EXPECT_FALSE (live->noisePhase.load());
    EXPECT_EQ (rec.frames, 0);

    // The first frame with noise playing starts the average afresh.
    frame();
    EXPECT_EQ (rec.frames, 1);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ (live->liveAverages.size(), 1u);
    EXPECT_EQ (rec.noiseFrames, 20);
    EXPECT_TRUE (live->outcome.liveSource);
    EXPECT_GT (live->outcome.snrDb, 20.0f);   // pink noise at -20 dBFS over a -70 dBFS car

    live->stopActivity();
    EXPECT_FALSE (live->callbackAdded);
    EXPECT_FALSE (live->isTimerRunning());
    EXPECT_FALSE (live->playing.load());
}

// One tweeter behind its crossover and an EQ that shapes its top octave, measured by sweep and
// by live pink noise through the simulated car (cabin tail and background noise included),
// without and with a microphone calibration that rises 4 dB to 20 kHz. Both read every
// third-octave of the scoring range within 1 dB of what the car makes, the two top bands
// included, and so score alike and advise the same corrections (none in the 20 kHz band).
TEST_F (ChannelTargetPanelTest, SweepAndLivePinkNoiseReadTheCarAlikeToTheTopBand)
{
    auto car = SimulatedCarScenario::defaultCar();
    constexpr int tweeter = 6;
    for (auto& speaker : car.speakers)
        speaker.connected = false;
    auto& speaker = car.speakers[tweeter];
    ASSERT_EQ (speaker.driverType, 0);
    speaker.connected = true;
    speaker.dsp.input = SimulatedCarScenario::ownOutput;
    speaker.dsp.hpfHz = 2500.0;
    speaker.dsp.eq = { { 12500.0f, -3.0f, 4.32f }, { 20000.0f, 3.0f, 2.0f } };
    const auto truth = carResponse (car, tweeter);

    TempFolder temp;
    struct ClearCalibration { ~ClearCalibration() { MicCalibration::instance().clear(); } } clearAfterwards;
    const auto calibrationFile = temp.getChildFile ("mic.txt");
    ASSERT_TRUE (calibrationFile.replaceWithText ("20 0\n1000 0\n10000 1.0\n16000 2.5\n20000 4.0\n"));

    for (const bool calibrated : { false, true })
    {
        SCOPED_TRACE (calibrated ? "calibrated" : "no calibration");
        juce::String error;
        if (calibrated)
        {
            ASSERT_TRUE (MicCalibration::instance().load (calibrationFile, error)) << error;
        }
        auto expected = truth;
        MicCalibration::instance().applyTo (expected, 48000.0);

        EngineOnCar onCar (car);
        ASSERT_EQ (openEveryChannel (onCar.engine, 48000.0), juce::String());
        ChannelTargetPanel live (onCar.engine);
        live.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& b) { b = {}; b.hpHz = 2500.0f; return true; };
        live.setEnabledChannels ({ "fl_tw" });
        live.outputCombo.setSelectedId (tweeter + 2, juce::sendNotificationSync);
        ASSERT_EQ (live.outputMask.load(), 1 << tweeter);
        playPinkNoiseUntilSettled (live, onCar);
        const auto byNoise = live.outcome;
        ASSERT_TRUE (byNoise.liveSource && byNoise.score.valid);

        const auto run = SimulatedSweep::record (car, tweeter);
        const auto result = SweepAnalysis::analyse (run.input);
        ASSERT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement ("fl_tw", {}, 0xffffffff, result.detail);
        auto swept = live.state;
        swept.liveAverages.clear();
        swept.measured = { { "fl_tw", "FL Tweeter", 0xffffffff, m.magDb, m.sampleRate, m.snrDb } };
        const auto bySweep = evaluate (swept);
        ASSERT_TRUE (! bySweep.liveSource && bySweep.score.valid);

        // Levels against the 8 kHz band; the truth over its whole third-octaves.
        const auto read = [] (const std::vector<float>& db, double rate, float hz)
        {
            const double df = rate / 2.0 / (double) (db.size() - 1);
            return ChannelTarget::audioBandLevelDb (db, df, hz, 1.0f / 3.0f) - ChannelTarget::audioBandLevelDb (db, df, 8000.0f, 1.0f / 3.0f);
        };
        const auto exact = [&expected] (float hz)
        {
            return bandLevelDb (expected, 24000.0 / 8192.0, hz, 1.0f / 3.0f) - bandLevelDb (expected, 24000.0 / 8192.0, 8000.0f, 1.0f / 3.0f);
        };
        EXPECT_FLOAT_EQ (bySweep.score.hiHz, 20000.0f);
        for (const float hz : isoThirdOctaveCentres())
        {
            if (hz >= bySweep.score.loHz && hz <= bySweep.score.hiHz)
            {
                EXPECT_NEAR (read (bySweep.sourceDb, bySweep.sampleRate, hz), exact (hz), 1.0f) << "sweep " << hz;
                EXPECT_NEAR (read (byNoise.sourceDb, byNoise.sampleRate, hz), exact (hz), 1.0f) << "pink noise " << hz;
            }
        }

        EXPECT_NEAR (byNoise.score.score, bySweep.score.score, 3.0f);
        const auto advice = adviceSideBySide (bySweep.score, byNoise.score);
        expectSameAdvice (advice);
        // The 20 kHz band is read alike but gets no correction: it reaches past what either
        // method measures, and a band entered there moves only part of it.
        EXPECT_EQ (advice.count (20000.0f), 0u);
    }
}

TEST_F (ChannelTargetPanelTest, NoisePlaysOnlyOnTheMaskedOutputsAfterTheNoisePhase)
{
    panel->audioDeviceAboutToStart (nullptr);
    std::vector<std::vector<float>> outs (3, std::vector<float> (4096, 1.0f));
    float* ptrs[] = { outs[0].data(), outs[1].data(), outs[2].data() };
    const auto run = [&]
    {
        panel->audioDeviceIOCallbackWithContext (nullptr, 0, ptrs, 3, 4096, {});
        std::vector<bool> sounding;
        for (const auto& o : outs)
            sounding.push_back (std::any_of (o.begin(), o.end(), [] (float v) { return v != 0.0f; }));
        return sounding;
    };

    panel->playing = true;
    panel->outputMask = 1 << 2;
    EXPECT_EQ (run(), (std::vector<bool> { false, false, false }));   // noise phase: silence
    panel->noisePhase = false;
    EXPECT_EQ (run(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (panel->noiseBuffer.size(), 2048u);   // the 4096-sample block did not grow it
    panel->outputMask = -1;
    EXPECT_EQ (run(), (std::vector<bool> { true, true, true }));
    panel->playing = false;
}

// A device block longer than the buffer sized at start is played in pieces of that buffer:
// nothing grows on the audio thread, and every sample of the long block continues the
// same noise sequence that shorter blocks would have played.
TEST_F (ChannelTargetPanelTest, ALongBlockPlaysTheSameNoiseWithoutGrowingTheBuffer)
{
    panel->audioDeviceAboutToStart (nullptr);
    const size_t prepared = panel->noiseBuffer.size();
    const int longBlock = (int) prepared * 2 + 300;
    panel->playing = true;
    panel->noisePhase = false;
    panel->outputMask = 1 << 1;

    const auto play = [&] (std::initializer_list<int> blocks)
    {
        panel->seedNoise (7);
        std::vector<float> played;
        for (const int n : blocks)
        {
            std::vector<float> unmasked ((size_t) n, 1.0f), masked ((size_t) n, 1.0f);
            float* ptrs[] = { unmasked.data(), masked.data() };
            panel->audioDeviceIOCallbackWithContext (nullptr, 0, ptrs, 2, n, {});
            EXPECT_TRUE (std::all_of (unmasked.begin(), unmasked.end(), [] (float v) { return v == 0.0f; }));
            played.insert (played.end(), masked.begin(), masked.end());
        }
        return played;
    };

    const auto whole = play ({ longBlock });
    EXPECT_EQ (panel->noiseBuffer.size(), prepared);
    const auto pieces = play ({ 512, (int) prepared, longBlock - 512 - (int) prepared });
    ASSERT_EQ (whole.size(), (size_t) longBlock);
    EXPECT_EQ (whole, pieces);
    EXPECT_TRUE (std::all_of (whole.begin(), whole.end(), [] (float v) { return v != 0.0f && std::abs (v) < 1.0f; }));
    // Pieces do not repeat the first stretch of noise.
    EXPECT_FALSE (std::equal (whole.begin(), whole.begin() + 300, whole.begin() + (long) prepared));
    panel->playing = false;
}

// The subwoofer of the car, without a crossover: its corner at 22 Hz lies where a live
// spectrum's bins (6 Hz apart) cannot place it, so live pink noise read no corner and scored
// 20 to 28 Hz as shortfalls to boost (88 points against the sweep's 96). With the channel swept,
// both methods judge the band the sweep reads, score alike and advise alike.
TEST_F (ChannelTargetPanelTest, SweepAndLivePinkNoiseJudgeTheSubwooferInOneBand)
{
    constexpr int sub = 4;
    const auto car = subwooferAlone (sub);
    EngineOnCar onCar (car);
    ASSERT_EQ (openEveryChannel (onCar.engine, 48000.0), juce::String());
    ChannelTargetPanel live (onCar.engine);
    live.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band&) { return false; };
    live.setEnabledChannels ({ "sub" });
    live.measured = { sweptSub (car, sub) };
    const auto bySweep = evaluate (live.state);
    ASSERT_TRUE (! bySweep.liveSource && bySweep.score.valid);
    EXPECT_LT (std::abs (std::log2 (bySweep.band.hpHz / CabinSimulator::driverBand (4).highPass)), 1.0 / 6.0) << bySweep.band.hpHz;

    live.outputCombo.setSelectedId (sub + 2, juce::sendNotificationSync);
    playPinkNoiseUntilSettled (live, onCar);
    const auto byNoise = live.outcome;
    ASSERT_TRUE (byNoise.liveSource && byNoise.score.valid);

    EXPECT_EQ (byNoise.band.hpHz, bySweep.band.hpHz);
    // The live spectrum's few bins at the bottom wander: some 0.4 dB RMS over the band.
    EXPECT_NEAR (byNoise.score.score, bySweep.score.score, 3.5f);
    expectSameAdvice (adviceSideBySide (bySweep.score, byNoise.score));
}

// The subwoofer with its crossover, played on and on: its bottom bands hold a bin or two of
// the live spectrum, whose level wanders by a dB, and their advice came and went with it
// ("31.5 Hz +2.0 dB" one moment, nothing the next); the sweep, its window cutting the
// sub's first lobe, advised 63 Hz +1.5 dB. What is advised now holds while the noise plays,
// and agrees with the sweep and with the car's own response.
TEST_F (ChannelTargetPanelTest, LiveAdviceOnTheSubwooferHoldsWhileTheNoisePlays)
{
    constexpr int sub = 4;
    const auto car = subwooferAlone (sub, 25.0, 80.0);
    EngineOnCar onCar (car);
    ASSERT_EQ (openEveryChannel (onCar.engine, 48000.0), juce::String());
    ChannelTargetPanel live (onCar.engine);
    live.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& band)
    {
        band.hpHz = 25.0f;
        band.lpHz = 80.0f;
        return true;
    };
    live.setEnabledChannels ({ "sub" });
    live.measured = { sweptSub (car, sub) };
    const auto bySweep = evaluate (live.state);
    ASSERT_TRUE (bySweep.score.valid);
    // The car's own response, exactly: nothing in the sub's band to correct.
    auto exact = live.state;
    exact.measured = { { "sub", "Sub", 0xffffffff, carResponse (car, sub), 48000.0, 60.0f } };
    const auto truth = evaluate (exact);
    ASSERT_TRUE (truth.score.valid);
    EXPECT_TRUE (truth.score.corrections.empty());
    expectSameAdvice (adviceSideBySide (truth.score, bySweep.score));

    live.outputCombo.setSelectedId (sub + 2, juce::sendNotificationSync);
    live.seedNoise (5);
    onCar.device().pump (40);
    live.startMeasurement();
    std::set<juce::String> seen;
    for (int i = 0; i < 20 + 300; ++i)
    {
        onCar.device().pump (8);
        live.timerCallback();
        if (i < 20 + minLiveFrames || i % 3 != 0)
            continue;
        ASSERT_TRUE (live.outcome.liveSource && live.outcome.score.valid);
        juce::String advice;
        for (const auto& c : live.outcome.score.corrections)
            advice << c.hz << " Hz " << c.gainDb << " dB; ";
        seen.insert (advice);
        expectSameAdvice (adviceSideBySide (bySweep.score, live.outcome.score));
    }
    live.stopActivity();
    EXPECT_EQ (seen.size(), 1u) << juce::StringArray (std::vector<juce::String> (seen.begin(), seen.end()).data(),
                                                      (int) seen.size()).joinIntoString ("\n");
}

namespace
{
    /** One speaker of the car swept alone, as the time-alignment screen hands it on as @p key. */
    ChannelTargetPanel::Measured sweptAs (const SimulatedCarScenario& car, int output, const juce::String& key,
                                          juce::int64 takenAt = 0)
    {
        const auto result = SweepAnalysis::analyse (SimulatedSweep::record (car, output).input);
        EXPECT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement (key, {}, 0xffffffff, result.detail);
        return { key, key, 0xffffffff, m.magDb, m.sampleRate, m.snrDb, takenAt };
    }

    /** The car's subwoofer swept alone. */
    ChannelTargetPanel::Measured sweptSubC (const SimulatedCarScenario& car, int output, juce::int64 takenAt = 0)
    {
        return sweptAs (car, output, "sub_c", takenAt);
    }

    /** Pink-noise level through a response on the 8193-bin grid of 48 kHz, 20 Hz – 20 kHz. */
    double pinkLevelDb (const std::vector<float>& db)
    {
        double sum = 0.0;
        for (size_t i = 1; i < db.size(); ++i)
            if (const double f = i * 24000.0 / 8192.0; f >= 20.0 && f <= 20000.0)
                sum += std::pow (10.0, db[i] / 10.0) / f;
        return 10.0 * std::log10 (sum);
    }

    const std::set<juce::String> eightChannels { "fl_mw", "fr_mw", "rl_wf", "rr_wf", "sub_c", "ce_wf", "fl_tw", "fr_tw" };
}

// The centre's midrange behind a high-pass set at 80 Hz, far below where it stops by itself
// (250 Hz): AUTO's step asks first for a high-pass at the driver's own corner. The card,
// beside the corrections, names the same corner, whole (no text loses its end at the card's
// edge, at the main window's size and at a small one), and its gain line counts that
// high-pass too: with every change entered in the car and that gain, the pink-noise level
// stays where it was (before, the line left the high-pass out and the level fell).
// (This was the subwoofer left without a subsonic filter, until the sweep read its bottom
// true: its own corner at 22 Hz is now read, and nothing below it is short.)
TEST_F (ChannelTargetPanelTest, TheCardNamesTheCrossoverTheStepAsksForWholeAndItsGainCountsIt)
{
    constexpr int centre = 5;
    auto car = speakerAlone (centre, 80.0, 0.0);
    ASSERT_EQ (car.speakers[(size_t) centre].driverType, 1);
    const auto swept = sweptAs (car, centre, "ce_wf");
    panel->getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& band)
    {
        band = {};
        band.hpHz = 80.0f;
        return true;
    };
    panel->getMeasured = [&swept] { return std::vector<Measured> { swept }; };
    panel->setEnabledChannels (eightChannels);
    panel->refreshMeasured();
    panel->selection.clear();
    panel->toggleChannel ("ce_wf");
    ASSERT_EQ (panel->selection, std::set<juce::String> { "ce_wf" });
    const auto outcome = panel->outcome;
    const auto& score = outcome.score;
    ASSERT_TRUE (score.valid);
    ASSERT_GT (score.driverHighPassHz, 0.0f) << panel->infoLabel.getText();
    const auto corner = u ("하이패스를 ") + formatFrequency (score.driverHighPassHz) + u ("에");

    // AUTO's step, judging what this screen shows, asks for the same corner.
    AutoFlow::Context context;
    for (const auto& r : panel->readings())
        context.channelTargetReadings.push_back ({ r.key, r.name, r.outcome.score, r.outcome.liveSource, r.outcome.tooQuiet });
    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::channelTarget;
    const auto verdict = AutoFlow::evaluate (step, context);
    EXPECT_TRUE (verdict.lines.joinIntoString ("\n").contains (corner)) << verdict.lines.joinIntoString ("\n");

    for (const auto size : { juce::Point<int> (1440, 900), juce::Point<int> (1230, 780), juce::Point<int> (1000, 720) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        panel->setSize (size.x, size.y);
        const auto items = panel->adviceItems();
        ASSERT_FALSE (items.empty());
        juce::StringArray texts;
        for (const auto& item : items)
        {
            texts.add (item.text);
            if (item.wraps)
            {
                juce::AttributedString a;
                a.append (item.text, item.font);
                a.setWordWrap (juce::AttributedString::byWord);
                juce::TextLayout layout;
                layout.createLayout (a, (float) item.bounds.getWidth());
                EXPECT_LE (layout.getHeight(), (float) item.bounds.getHeight() + 0.5f) << item.text;
            }
            else
                EXPECT_LE (item.font.getStringWidthFloat (item.text), (float) item.bounds.getWidth() + 0.5f) << item.text;
        }
        const auto all = texts.joinIntoString ("\n");
        EXPECT_TRUE (all.contains (corner)) << all;
        EXPECT_TRUE (all.contains (levelLine (outcome))) << all;
        for (const auto& c : score.corrections)
            EXPECT_TRUE (texts.contains (formatFrequency (c.hz))) << all;
    }

    // Every change in the car's DSP, then the gain the line names: the level holds.
    const double before = pinkLevelDb (carResponse (car, centre));
    auto& dsp = car.speakers[(size_t) centre].dsp;
    dsp.hpfHz = score.driverHighPassHz;
    for (const auto& c : score.corrections)
        dsp.eq.push_back ({ c.hz, c.gainDb, c.q });
    const double truth = pinkLevelDb (carResponse (car, centre)) - before;
    std::printf ("centre: high-pass %.1f Hz and %d bands move its pink-noise level %.2f dB; the card says %.2f dB\n",
                 score.driverHighPassHz, (int) score.corrections.size(), truth, outcome.levelChangeDb);
    EXPECT_NEAR (outcome.levelChangeDb, truth, 0.3);
}

// A sweep taken before the channel's crossover changed on the crossover screen, or before
// corrections went into the live EQ from this card, judges the old sound against the new
// band: the card asks to measure again and advises nothing, and AUTO's step names it to be
// measured again. Swept again, the advice is back.
TEST_F (ChannelTargetPanelTest, AMeasurementOlderThanAChangeGivesNoAdvice)
{
    constexpr int sub = 4;
    auto car = subwooferAlone (sub, 0.0, 80.0);
    juce::int64 crossoverChanged = 0;
    ChannelTarget::Band crossover;
    crossover.lpHz = 80.0f;
    auto swept = sweptSubC (car, sub, ChangeOrder::next());
    panel->getCrossoverBand = [&crossover] (const juce::String&, ChannelTarget::Band& band)
    {
        band = crossover;
        return crossover.hpHz > 0.0f || crossover.lpHz > 0.0f;
    };
    panel->getHeardChange = [&crossoverChanged] (const juce::String& key) { return key == "sub_c" ? crossoverChanged : 0; };
    panel->getMeasured = [&swept] { return std::vector<Measured> { swept }; };
    panel->onApplyCorrections = [] (const std::vector<std::pair<float, float>>&) {};
    panel->setEnabledChannels ({ "sub_c" });
    panel->refreshMeasured();
    ASSERT_TRUE (panel->outcome.score.valid);
    EXPECT_FALSE (panel->outcome.stale);
    // The low-pass is the one set; the bottom the crossover leaves open is the driver's own, read.
    EXPECT_TRUE (panel->infoLabel.getText().contains (u ("크로스오버 설정 기준"))) << panel->infoLabel.getText();
    EXPECT_TRUE (panel->infoLabel.getText().contains (u (" (측정) · LP 80"))) << panel->infoLabel.getText();

    const auto cardText = [this]
    {
        juce::StringArray texts;
        for (const auto& item : panel->adviceItems())
            texts.add (item.text);
        return texts.joinIntoString ("\n");
    };
    const auto autoLines = [this]
    {
        AutoFlow::Context context;
        for (const auto& r : panel->readings())
            context.channelTargetReadings.push_back ({ r.key, r.name, r.outcome.score, r.outcome.liveSource,
                                                       r.outcome.tooQuiet, r.outcome.stale });
        AutoFlow::Step step;
        step.checkKind = AutoFlow::CheckKind::channelTarget;
        return AutoFlow::evaluate (step, context);
    };
    const auto expectAsksToMeasureAgain = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        panel->refreshMeasured();
        EXPECT_TRUE (panel->outcome.stale);
        EXPECT_TRUE (panel->outcome.score.corrections.empty());
        EXPECT_EQ (panel->outcome.score.driverHighPassHz, 0.0f);
        EXPECT_FALSE (panel->applyButton.isEnabled());
        // The gauge says why it shows no score: the signal is there, the reading is old.
        EXPECT_FALSE (panel->gauge->hasScore);
        EXPECT_EQ (panel->gauge->noScoreCaption, u ("다시 재세요"));
        EXPECT_TRUE (cardText().contains (u ("잰 뒤에 크로스오버나 DSP 값이 바뀌었습니다"))) << cardText();
        EXPECT_FALSE (cardText().contains (u (" dB"))) << cardText();
        EXPECT_TRUE (panel->statusLabel.getText().contains (u ("다시 재면"))) << panel->statusLabel.getText();
        const auto verdict = autoLines();
        EXPECT_NE (verdict.state, AutoFlow::Verdict::State::good);
        EXPECT_TRUE (verdict.lines.joinIntoString ("\n").contains (u ("다시 재세요"))) << verdict.lines.joinIntoString ("\n");
        EXPECT_FALSE (verdict.lines.joinIntoString ("\n").contains (u ("먼저"))) << verdict.lines.joinIntoString ("\n");
    };

    // A subsonic filter goes in on the crossover screen, not yet measured.
    crossover.hpHz = 25.0f;
    crossoverChanged = ChangeOrder::next();
    expectAsksToMeasureAgain ("crossover changed");

    // Swept again through it (in the car too): advice again, with nothing undone.
    car.speakers[(size_t) sub].dsp.hpfHz = crossover.hpHz;
    swept = sweptSubC (car, sub, ChangeOrder::next());
    panel->refreshMeasured();
    EXPECT_FALSE (panel->outcome.stale);
    EXPECT_TRUE (panel->outcome.score.valid);
    EXPECT_EQ (panel->outcome.score.driverHighPassHz, 0.0f);

    // Corrections sent to the live EQ from this card go where no measurement plays through:
    // the reading holds, with its advice (before, the card asked to measure again).
    panel->getHeardChange = [] (const juce::String& key) { return HeardChanges::instance().lastHeard (key); };
    panel->refreshMeasured();
    if (! panel->outcome.score.corrections.empty())
    {
        bool sent = false;
        panel->onApplyCorrections = [&sent] (const std::vector<std::pair<float, float>>&) { sent = true; };
        panel->applyButton.triggerClick();
        ASSERT_TRUE (MessagePump::until ([&sent] { return sent; }));
        EXPECT_FALSE (panel->outcome.stale);
        EXPECT_FALSE (panel->outcome.score.corrections.empty());
    }
    EXPECT_FALSE (panel->outcome.stale);

    // The same bands typed into the car's DSP are heard: the card scores again at once.
    HeardChanges::instance().note ("sub_c", HeardChanges::Kind::dspValue);
    EXPECT_TRUE (panel->outcome.stale) << "the card was not told";
    expectAsksToMeasureAgain ("a value typed into the car's DSP");
}

// A tweeter whose top needs a wider band than the rest: the intro gives the range of Qs and
// sends the user to the rows, so every row names its own Q (before, the rows at the usual
// third-octave Q named none, a number no one could enter).
TEST_F (ChannelTargetPanelTest, WhenTheCorrectionsQsDifferEveryRowNamesItsQ)
{
    auto response = driver (2500.0f);
    for (size_t i = 0; i < response.size(); ++i)
    {
        const double octaves = std::log2 (std::max (1.0, i * 24000.0 / 8192.0));
        response[i] += (float) (5.0 * std::exp (-std::pow ((octaves - std::log2 (16000.0)) / 0.25, 2.0))
                                - 4.0 * std::exp (-std::pow ((octaves - std::log2 (4000.0)) / 0.12, 2.0)));
    }
    panel->getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& band)
    {
        band = {};
        band.hpHz = 2500.0f;
        return true;
    };
    panel->getMeasured = [&response] { return std::vector<Measured> { { "fl_tw", "FL Tweeter", 0xffffffff, response, 48000.0, 60.0f } }; };
    panel->setEnabledChannels ({ "fl_tw" });
    panel->refreshMeasured();
    panel->selection.clear();
    panel->toggleChannel ("fl_tw");
    panel->setSize (1440, 900);
    const auto& corrections = panel->outcome.score.corrections;
    ASSERT_GE (corrections.size(), 2u) << panel->infoLabel.getText();
    const auto [low, high] = std::minmax_element (corrections.begin(), corrections.end(),
                                                  [] (const auto& a, const auto& b) { return a.q < b.q; });
    ASSERT_GT (high->q - low->q, 0.1f);
    ASSERT_NEAR (high->q, correctionQ, 0.005f);   // a row at the usual Q is among them

    juce::StringArray texts;
    for (const auto& item : panel->adviceItems())
        texts.add (item.text);
    const auto all = texts.joinIntoString ("\n");
    for (const auto& c : corrections)
    {
        const int row = texts.indexOf (formatFrequency (c.hz));
        ASSERT_GE (row, 0) << all;
        EXPECT_TRUE (texts[row + 2].contains (u ("Q ") + juce::String (c.q, 2))) << texts[row + 2];
    }

    // Sent to the live EQ, which no measurement plays through: the reading and its advice
    // hold (before, the card asked to measure again).
    panel->getHeardChange = [] (const juce::String& key) { return HeardChanges::instance().lastHeard (key); };
    panel->getMeasured = [&response]
    {
        return std::vector<Measured> { { "fl_tw", "FL Tweeter", 0xffffffff, response, 48000.0, 60.0f, ChangeOrder::next() } };
    };
    bool sent = false;
    panel->onApplyCorrections = [&sent] (const std::vector<std::pair<float, float>>&) { sent = true; };
    panel->refreshMeasured();
    ASSERT_FALSE (panel->outcome.score.corrections.empty());
    panel->applyButton.triggerClick();
    ASSERT_TRUE (MessagePump::until ([&sent] { return sent; }));
    EXPECT_FALSE (panel->outcome.stale);
    EXPECT_FALSE (panel->outcome.score.corrections.empty());
}

// At the main window's first size and its smallest, the car's eight channel chips show their
// names whole (at 1100 x 700 they were cut to "FL T…"), turned on or off.
TEST_F (ChannelTargetPanelTest, ChannelChipsShowTheirNamesWholeAtEveryWindowSize)
{
    panel->setEnabledChannels ({ "fl_mw", "fr_mw", "rl_wf", "rr_wf", "sub_c", "ce_wf", "fl_tw", "fr_tw" });
    ASSERT_EQ (panel->channelButtons.size(), 8);
    for (const auto& [w, h] : { std::pair<int, int> { 1440, 900 }, { MainLayout::minWindowWidth, MainLayout::minWindowHeight } })
    {
        const auto content = MainLayout::contentArea (w, h, false);
        panel->setSize (content.getWidth(), content.getHeight());
        for (auto* chip : panel->channelButtons)
        {
            EXPECT_TRUE (chip->showsWholeName()) << w << " x " << h << ": " << chip->getChannelName() << " in " << chip->getWidth() << " px";
            EXPECT_GE (chip->parts().name.getWidth(), std::ceil (juce::Font (13.0f, juce::Font::bold).getStringWidthFloat (chip->getChannelName())))
                << chip->getChannelName();
        }
    }
}
