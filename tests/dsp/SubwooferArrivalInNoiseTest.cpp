#include "dsp/SweepAnalysis.h"
#include "support/CarCrossovers.h"
#include "support/SimulatedSweep.h"

#include "model/DspChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// The built-in car's subwoofer as its installer leaves it: LR24 25/80 Hz in the car's DSP,
// nothing typed in the program, the parked car's noise. It is the latest arrival and so the
// reference every other speaker's delay is advised against: where it moves, they all do.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int subOutput = 4;

    SimulatedCarScenario subwooferCar (juce::int64 seed)
    {
        const CarCrossovers::Entry entries[] = { { "sub_c", 25.0, 80.0 } };
        auto car = CarCrossovers::defaultCarWith (entries);
        car.seed = seed;
        return car;
    }

    struct SubReading
    {
        double errorMs = 0.0, doubtMs = 0.0, snrDb = 0.0;
        bool noSignal = false;
    };

    SubReading readSub (const SimulatedSweep& s, double pathMs)
    {
        const auto result = SweepAnalysis::analyse (s.input);
        return { result.detail.delayMs - pathMs, result.detail.arrivalUncertaintyMs, result.snrDb, result.detail.noSignal };
    }

    /** The arrival is within @p closeMs of its path, or shown with its doubt. */
    void expectHeld (const SubReading& r, double closeMs)
    {
        ASSERT_FALSE (r.noSignal);
        const double limit = DspChange::arrivalDoubtLimitMs (4, fs);
        if (! DspChange::arrivalDoubtful (r.doubtMs, limit))
        {
            EXPECT_LE (std::abs (r.errorMs), closeMs) << "shown plain, doubt " << r.doubtMs << " ms";
        }
    }
}

// The car's own noise, drawn afresh for every run, on the default 1 s sweep. Not yet held:
// the arrival scatters from -0.34 to +0.49 ms over six draws, shown plain with a doubt of
// 0.06 ms, and from 40 to 80 dB from -0.45 to +0.85 ms.
TEST (SubwooferArrivalInNoise, DISABLED_TheParkedCarsNoiseLeavesTheArrivalWhereItIs)
{
    for (juce::int64 seed = 1; seed <= 6; ++seed)
    {
        const auto car = subwooferCar (seed);
        const double pathMs = expectedDelayMs (car, subOutput);
        const auto r = readSub (SimulatedSweep::record (car, subOutput, fs, 1000), pathMs);
        std::printf ("seed %d: SNR %.1f dB, error %+.3f ms, doubt %.3f ms\n", (int) seed, r.snrDb, r.errorMs, r.doubtMs);
        SCOPED_TRACE ("seed " + juce::String (seed));
        expectHeld (r, 0.1);
    }
}

// The same subwoofer with its car's noise raised or lowered to an impulse SNR, several draws
// of it at each.
TEST (SubwooferArrivalInNoise, DISABLED_FromFortyDecibelsTheArrivalHolds)
{
    for (juce::int64 seed = 11; seed <= 13; ++seed)
    {
        const auto car = subwooferCar (seed);
        const double pathMs = expectedDelayMs (car, subOutput);
        const auto noisy = NoisySweep::record (car, subOutput, fs, 1000);
        for (const double snr : { 40.0, 50.0, 66.0, 80.0 })
        {
            const auto r = readSub (noisy.at (snr), pathMs);
            std::printf ("seed %d at %.0f dB: SNR %.1f dB, error %+.3f ms, doubt %.3f ms\n", (int) seed, snr, r.snrDb, r.errorMs,
                         r.doubtMs);
            SCOPED_TRACE ("seed " + juce::String (seed) + " at " + juce::String (snr) + " dB");
            expectHeld (r, 0.1);
        }
    }
}
