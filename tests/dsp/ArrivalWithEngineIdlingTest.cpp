#include "dsp/SweepAnalysis.h"
#include "support/CarCrossovers.h"
#include "support/SimulatedSweep.h"

#include "model/DspChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// The built-in car's speakers, each alone, with the engine idling: what the time-alignment
// screen reads of them, against the paths the car knows.
namespace
{
    constexpr double fs = 48000.0;

    /** A channel of the built-in car: the output that plays it alone (wired one speaker to
        an output) and the driver type its channel is listed with. */
    struct Channel
    {
        const char* key;
        int output;
        int driverType;
    };

    constexpr Channel channels[] = { { "fl_tw", 6, 0 }, { "fl_mw", 0, 2 }, { "ce_wf", 5, 3 }, { "fr_tw", 7, 0 },
                                     { "fr_mw", 1, 2 }, { "rl_wf", 2, 3 }, { "rr_wf", 3, 3 }, { "sub_c", 4, 4 } };

    SimulatedCarScenario engineCar (juce::int64 seed)
    {
        const CarCrossovers::Entry none[] = { { "", 0.0, 0.0 } };
        auto car = CarCrossovers::defaultCarWith (none);
        car.speakers[7].inverted = true;
        car.background = SimulatedCarScenario::Background::engineIdling;
        car.inputGainDb = -15.0;
        car.seed = seed;
        return car;
    }

    /** @p averages sweeps of @p lengthMs summed and divided, as an averaging run does: the same
        speaker each time, the engine's noise running on. */
    SweepAnalysis::Input averaged (const Channel& c, juce::int64 seed, int lengthMs, int averages, std::shared_ptr<LogSweep>& keep)
    {
        auto s = SimulatedSweep::recordAveraged ([&] (int draw) { return engineCar (seed * 100 + draw); }, c.output, fs,
                                                 lengthMs, averages);
        keep = s.sweep;
        auto input = s.input;
        input.band = SweepAnalysis::driverBandHz (c.driverType);
        return input;
    }
}

// The speakers above the woofers on the sequence's half-second sweeps, four draws of the
// engine's noise (35-45 dB impulse SNR): each arrival within half the DSP's 0.05 ms step of its
// path and shown plain, the polarity its wiring's. (Before, the midwoofers of one draw read
// 0.039 ms early, plain: the level's last bins at the top of the sweep's range fitted a
// 60 dB/oct knee there, whose phase took two samples off the arrival, though flat edges left
// a clearly higher spike.)
TEST (ArrivalWithEngineIdling, SpeakersAboveTheBassHoldOnHalfSecondSweeps)
{
    for (const auto& c : channels)
    {
        if (c.driverType >= 3)   // woofers and the subwoofer: the engine's rumble covers their low octaves
            continue;
        for (juce::int64 seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE (juce::String (c.key) + " seed " + juce::String (seed));
            const auto car = engineCar (seed);
            std::shared_ptr<LogSweep> sweep;
            const auto result = SweepAnalysis::analyse (averaged (c, seed, 500, 1, sweep));
            const auto& d = result.detail;
            ASSERT_FALSE (d.noSignal);
            EXPECT_NEAR (d.delayMs, expectedDelayMs (car, c.output), 0.5 * DspChange::delayPrecisionMs);
            EXPECT_FALSE (DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (c.driverType, fs)));
            EXPECT_GT (d.polarityCertainty, 0.25f);
            EXPECT_EQ (d.polarityPositive, expectedPositive (car, c.output));
        }
    }
}

// The rear woofers, whose low octaves the engine's rumble covers and whose top the noise ends
// near their own 2 kHz roll-off, where edges of one slope and another fit the level alike:
// an arrival shown plain lies within its line (two samples), any other within the doubt it
// is shown with, on the sequence's half-second sweeps (32 dB) and measured again as the card
// asks (4 s, 4 averages, 47 dB). (Before, the best fit's edge stood for the arrival: on the
// half-second sweep one read 0.045 ms late, measured again 0.066 ms early, both plain.)
TEST (ArrivalWithEngineIdling, RearWoofersShownPlainOnlyWithinTheirLine)
{
    struct Run { int lengthMs, averages; juce::int64 firstSeed, lastSeed; };
    for (const auto& run : { Run { 500, 1, 1, 6 }, Run { 4000, 4, 2, 2 } })
        for (const auto& c : channels)
        {
            if (c.driverType != 3 || juce::String (c.key).startsWith ("ce"))
                continue;
            for (auto seed = run.firstSeed; seed <= run.lastSeed; ++seed)
            {
                SCOPED_TRACE (juce::String (c.key) + " seed " + juce::String (seed) + ", " + juce::String (run.lengthMs) + " ms");
                const auto car = engineCar (seed);
                std::shared_ptr<LogSweep> sweep;
                const auto d = SweepAnalysis::analyse (averaged (c, seed, run.lengthMs, run.averages, sweep)).detail;
                ASSERT_FALSE (d.noSignal);
                const double error = std::abs (d.delayMs - expectedDelayMs (car, c.output));
                const double line = DspChange::arrivalDoubtLimitMs (c.driverType, fs);
                EXPECT_LE (error, DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, line) ? (double) d.arrivalUncertaintyMs : line)
                    << "doubt " << d.arrivalUncertaintyMs << " ms";
            }
        }
}

// The subwoofer, which the engine's rumble leaves some 25 dB clear, as it is the reference
// every other channel's delay is advised against: shown plain only within its line (0.7 ms),
// any other arrival within the doubt it is shown with. (Before, on a 1 s sweep whose band
// stood clear over too little to read its excess, the peak's time was shown plain 1.15 ms
// late with 0.37 ms of doubt, the filters' hold left out; on a 2 s sweep the low edges the
// noise alone could not tell apart left it 0.77 ms late with half the way to them, 0.39 ms.)
TEST (ArrivalWithEngineIdling, TheSubwooferShownPlainOnlyWithinItsLine)
{
    struct Run { int lengthMs; juce::int64 seed; };
    const auto& sub = channels[7];
    for (const auto& run : { Run { 1000, 29 }, Run { 1000, 3 }, Run { 2000, 20 }, Run { 2000, 22 } })
    {
        SCOPED_TRACE ("seed " + juce::String (run.seed) + ", " + juce::String (run.lengthMs) + " ms");
        const auto car = engineCar (run.seed);
        std::shared_ptr<LogSweep> sweep;
        const auto d = SweepAnalysis::analyse (averaged (sub, run.seed, run.lengthMs, 1, sweep)).detail;
        ASSERT_FALSE (d.noSignal);
        const double error = std::abs (d.delayMs - expectedDelayMs (car, sub.output));
        const double line = DspChange::arrivalDoubtLimitMs (sub.driverType, fs);
        EXPECT_LE (error, DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, line) ? (double) d.arrivalUncertaintyMs : line)
            << "doubt " << d.arrivalUncertaintyMs << " ms";
    }
}

// Every channel of the car with the engine idling, for a look at its readings against the
// paths: SORVEX_LENGTH_MS (500), SORVEX_AVERAGES (1), SORVEX_CHANNEL (all) and SORVEX_SEEDS (6)
// choose them.
TEST (ArrivalWithEngineIdling, DISABLED_Readings)
{
    const int lengthMs = juce::SystemStats::getEnvironmentVariable ("SORVEX_LENGTH_MS", "500").getIntValue();
    const int averages = juce::SystemStats::getEnvironmentVariable ("SORVEX_AVERAGES", "1").getIntValue();
    const auto only = juce::SystemStats::getEnvironmentVariable ("SORVEX_CHANNEL", "");
    for (const auto& c : channels)
    {
        if (only.isNotEmpty() && only != c.key)
            continue;
        const int seeds = juce::SystemStats::getEnvironmentVariable ("SORVEX_SEEDS", "6").getIntValue();
        for (juce::int64 seed = 1; seed <= seeds; ++seed)
        {
            const auto car = engineCar (seed);
            const double pathMs = expectedDelayMs (car, c.output);
            std::shared_ptr<LogSweep> sweep;
            const auto result = SweepAnalysis::analyse (averaged (c, seed, lengthMs, averages, sweep));
            const auto& d = result.detail;
            std::printf ("%s seed %d: SNR %5.1f  error %+.4f ms  doubt %.4f  lag %.3f  pol %s %.2f%s\n", c.key, (int) seed,
                         result.snrDb, d.delayMs - pathMs, d.arrivalUncertaintyMs, d.peakLagMs,
                         d.polarityPositive ? "+" : "-", d.polarityCertainty, d.noSignal ? "  NO SIGNAL" : "");
        }
    }
}
