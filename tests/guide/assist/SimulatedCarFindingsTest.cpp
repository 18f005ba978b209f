#include "AssistFixtures.h"

#include "dsp/HarmonicDistortion.h"
#include "dsp/RoomAcoustics.h"
#include "support/SimulatedSweep.h"

#include <cmath>

// Faults built into the simulated car, measured the way the program measures them, and
// the finding each one must raise. Recordings are rendered block by block without a
// device or a clock, so each takes a fraction of a second.
using namespace AssistTest;

namespace
{
    ChannelMeasurement measured (const SimulatedCarScenario& scenario, int output, const juce::String& key)
    {
        const auto run = SimulatedSweep::record (scenario, output);
        const auto result = SweepAnalysis::analyse (run.input);
        EXPECT_TRUE (result.analysed);
        return SweepAnalysis::buildChannelMeasurement (key, {}, 0xffffffff, result.detail);
    }

    /** The deconvolved impulse of one output of a scenario, from its arrival on. */
    std::vector<float> impulseFromPeak (const SimulatedCarScenario& scenario, int output, const LogSweep& sweep, double seconds)
    {
        const auto r = CabinRecording::play (scenario, output, sweep.sweep, (int) sweep.sweep.size() + (int) (seconds * sweep.sampleRate));
        const auto ir = SweepDsp::deconvolve (r.mic, sweep);
        const auto from = ir.impulse.begin() + ir.peakIndex;
        const auto length = std::min ((std::ptrdiff_t) (seconds * sweep.sampleRate), (std::ptrdiff_t) (ir.impulse.end() - from));
        return { from, from + length };
    }

    double msIn (const Assist::Item& item, const juce::String& before)
    {
        return item.title.fromFirstOccurrenceOf (before, false, false).getDoubleValue();
    }
}

// The built-in car with its left tweeter wired backwards: that tweeter reads inverted, it
// cancels against the left driver below it, and the distant subwoofer arrives late.
TEST_F (WithDefaultCatalogue, SimulatedCarInvertedTweeterAndLateSub)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[6].inverted = true;                 // FL Tweeter
    ASSERT_FALSE (expectedPositive (scenario, 6));
    ASSERT_TRUE (expectedPositive (scenario, 0));
    ASSERT_TRUE (expectedPositive (scenario, 4));

    struct Output { int index; const char* key; };
    const Output outputs[] = { { 0, "fl_wf" }, { 6, "fl_tw" }, { 4, "sub_c" } };

    AutoFlow::Context c;
    c.deviceOpen = true;
    for (const auto& o : outputs)
        c.session.channels.push_back (measured (scenario, o.index, o.key));

    // The tweeter's own lobe after its peak does not make its polarity undecided: the
    // measurement alone says it is inverted.
    const auto& tweeter = c.session.channels[1];
    EXPECT_FALSE (tweeter.polarityPositive);
    EXPECT_TRUE (tweeter.polarityCertain);
    EXPECT_TRUE (findings (c, "polarity_uncertain").empty());

    const auto inverted = findings (c, "polarity_inverted");
    ASSERT_EQ (inverted.size(), 1u);
    EXPECT_EQ (inverted[0].title, ko ("프론트 좌측 트위터 극성이 반대예요"));

    const auto cancel = findings (c, "xover_polarity");
    ASSERT_EQ (cancel.size(), 1u);
    EXPECT_EQ (cancel[0].title, ko ("프론트 좌측 우퍼와 프론트 좌측 트위터가 2.2 kHz 부근에서 상쇄돼요"));

    const double lag = expectedDelayMs (scenario, 4) - std::min (expectedDelayMs (scenario, 0), expectedDelayMs (scenario, 6));
    ASSERT_GE (lag, 2.5);
    const auto late = findings (c, "sub_late");
    ASSERT_EQ (late.size(), 1u);
    EXPECT_NEAR (msIn (late[0], ko ("서브우퍼 중앙가 앞 스피커보다 ")), lag, 0.5) << late[0].title;

    // Wired the right way round, nothing cancels.
    scenario.speakers[6].inverted = false;
    c.session.channels[1] = measured (scenario, 6, "fl_tw");
    EXPECT_TRUE (c.session.channels[1].polarityPositive);
    EXPECT_TRUE (c.session.channels[1].polarityCertain);
    EXPECT_TRUE (findings (c, "polarity_inverted").empty());
    EXPECT_TRUE (findings (c, "xover_polarity").empty());
}

// The measured curves are normalised at 1 kHz but keep the level they were taken down by:
// 3 dB less on the right reads as the left louder.
TEST_F (WithDefaultCatalogue, SimulatedCarLevelMismatch)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.speakers[1].gainDb = -3.0;

    AutoFlow::Context c;
    c.deviceOpen = true;
    for (int output : { 0, 1 })
        c.session.channels.push_back (measured (scenario, output, output == 0 ? "fl_mw" : "fr_mw"));

    const auto items = findings (c, "lr_level");
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].title, ko ("프론트 좌측 미드우퍼가 +3.0 dB 더 커요"));
    EXPECT_TRUE (findings (c, "lr_tonal").empty());
}

// A measured cabin response has no deep narrow dip of its own; a cancellation notch the
// scenario adds at 1 kHz (our peaking design, -12 dB, Q 8) is found there.
TEST_F (WithDefaultCatalogue, SimulatedCarNarrowDip)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    c.session.channels = { measured (SimulatedCarScenario::defaultCar(), 0, "fl_wf") };
    EXPECT_TRUE (findings (c, "narrow_dip").empty());

    DoubleBiquad notch;
    auto& m = c.session.channels[0];
    FilterDesign::peaking (notch, 1000.0, -12.0, 8.0, m.sampleRate);
    const double binHz = (m.sampleRate / 2.0) / (double) (m.magDb.size() - 1);
    for (size_t k = 1; k < m.magDb.size(); ++k)
        m.magDb[k] += (float) FilterDesign::magnitudeDb (notch, (double) k * binHz, m.sampleRate);

    const auto items = findings (c, "narrow_dip");
    ASSERT_EQ (items.size(), 1u);
    const double named = items[0].title.fromFirstOccurrenceOf (ko ("우퍼 "), false, false).getDoubleValue() * 1000.0;
    EXPECT_NEAR (std::log2 (named / 1000.0), 0.0, 1.0 / 24.0) << items[0].title;
}

// A cabin that rings for 0.8 s against the built-in car's 0.12 s tail, through the
// room-acoustics analysis: only the long one is reported.
TEST (SimulatedCarRoom, LongReverb)
{
    const LogSweep sweep (48000.0, 1000, 20.0, 20000.0);
    const auto builtIn = SimulatedCarScenario::defaultCar();

    struct Case { double t60, reverbDb; bool reported; };
    for (const auto& t : { Case { builtIn.t60Seconds, builtIn.reverbLevelDb, false }, Case { 0.8, -10.0, true } })
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.t60Seconds = t.t60;
        scenario.reverbLevelDb = t.reverbDb;
        const auto ir = impulseFromPeak (scenario, 0, sweep, 1.5);
        const auto figures = RoomAcoustics::decayFigures (ir.data(), (int) ir.size(), sweep.sampleRate, (int) ir.size());
        ASSERT_TRUE (figures.t20.valid) << t.t60;
        if (t.reported)
        {
            // The tail carries the energy: its decay is the cabin's.
            EXPECT_NEAR (figures.t20.rt60Ms, t.t60 * 1000.0, t.t60 * 250.0);
        }

        AutoFlow::Context c;
        c.deviceOpen = true;
        c.session.acoustics.present = true;
        c.session.acoustics.t20Ms = figures.t20.rt60Ms;
        c.session.acoustics.c50Db = RoomAcoustics::clarity (ir.data(), (int) ir.size(), sweep.sampleRate).c50Db;
        EXPECT_EQ (findings (c, "reverb_long").size(), t.reported ? 1u : 0u) << figures.t20.rt60Ms;
    }
}

// A speaker that buzzes above a fixed excursion, through the harmonic-distortion analysis
// of a sweep: rub & buzz is reported, a healthy speaker's is not.
TEST (SimulatedCarRoom, RubAndBuzz)
{
    const LogSweep sweep (48000.0, 1000, 20.0, 20000.0);
    std::vector<float> loud (sweep.sweep);
    for (auto& v : loud)
        v *= 0.7f;

    for (double buzz : { 0.0, 0.5 })
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.speakers[0].rubBuzz = buzz;
        const auto r = CabinRecording::play (scenario, 0, loud, (int) sweep.sweep.size() + 24000);
        const auto p = SweepDsp::harmonicDistortion (SweepDsp::deconvolve (r.mic, sweep), sweep);
        ASSERT_TRUE (p.valid);

        AutoFlow::Context c;
        c.deviceOpen = true;
        auto& d = c.session.distortion;
        d.present = true;
        d.worstThdPct = p.worstThdPct;
        d.worstThdHz = p.worstThdHz;
        d.worstRubPct = p.worstHighOrderPct;
        d.worstRubHz = p.worstHighOrderHz;
        d.noiseFloorPct = p.noisePct;

        const auto items = findings (c, "rubbuzz");
        ASSERT_EQ (items.size(), buzz > 0.0 ? 1u : 0u) << p.worstHighOrderPct;
        if (buzz > 0.0)
        {
            EXPECT_EQ (evidenceTexts (items[0]), juce::StringArray ("Rub & Buzz " + Assist::formatNumber (p.worstHighOrderPct, 1)
                                                                    + "% @ " + Assist::formatHz (p.worstHighOrderHz)));
        }
    }
}
