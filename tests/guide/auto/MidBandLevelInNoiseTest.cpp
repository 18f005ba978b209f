#include "guide/auto/AutoFlow.h"
#include "support/CarCrossovers.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <cstdio>

// The level the checks compare a left speaker's with its right's, read from a recording in the
// car's noise: against the same speaker's level in a silent car, which is its truth.
namespace
{
    constexpr double fs = 48000.0;

    struct Channel
    {
        const char* key;
        int output;
    };

    constexpr Channel channels[] = { { "fl_tw", 6 }, { "fl_mw", 0 }, { "ce_wf", 5 }, { "fr_tw", 7 },
                                     { "fr_mw", 1 }, { "rl_wf", 2 }, { "rr_wf", 3 } };

    enum class Noise { silent, parked, engine };

    SimulatedCarScenario car (Noise noise, juce::int64 seed)
    {
        const CarCrossovers::Entry none[] = { { "", 0.0, 0.0 } };
        auto c = CarCrossovers::defaultCarWith (none);
        c.seed = seed;
        if (noise == Noise::silent)
            c.noiseDbfs = -200.0;
        if (noise == Noise::engine)
        {
            c.background = SimulatedCarScenario::Background::engineIdling;
            c.inputGainDb = -15.0;
        }
        return c;
    }

    /** midBandLevel of one sweep of @p lengthMs on @p output, averaged over @p averages recordings
        as an averaging run does, with the input's gain taken back out so cars compare. */
    std::optional<float> levelOf (Noise noise, juce::int64 seed, int output, int lengthMs, int averages = 1, bool keepNoise = false)
    {
        const auto scenario = car (noise, seed);
        const auto s = SimulatedSweep::recordAveraged ([&] (int draw) { return car (noise, seed * 100 + draw); }, output, fs,
                                                       lengthMs, averages);
        const auto& input = s.input;
        const auto result = SweepAnalysis::analyse (input);
        auto m = SweepAnalysis::buildChannelMeasurement ("x", "x", 0, result.detail);
        if (keepNoise)
            m.noiseShare.clear();
        auto level = AutoFlow::midBandLevel (m);
        if (level.has_value())
            *level -= (float) scenario.inputGainDb;
        return level;
    }
}

// Every speaker above the subwoofer on the sequence's half-second sweeps, three draws of the
// parked car's and the idling engine's noise, and the rear left woofer measured again as its
// card asks (4 s, 4 averages): each within a decibel of its silent-car level, within 0.3 dB
// measured again. (Before, the noise's power stood in the level: on a half-second sweep the
// rear woofers read 3.6-3.9 dB high and the tweeters 2.6-3.0, measured again 0.2-0.4 dB, so a
// woofer measured again no longer matched its pair measured once.)
TEST (MidBandLevelInNoise, HoldsItsSilentCarLevel)
{
    for (const auto& c : channels)
    {
        const auto truth = levelOf (Noise::silent, 1, c.output, 1000);
        ASSERT_TRUE (truth.has_value()) << c.key;
        for (juce::int64 seed = 1; seed <= 3; ++seed)
        {
            SCOPED_TRACE (juce::String (c.key) + " seed " + juce::String (seed));
            for (const auto noise : { Noise::parked, Noise::engine })
            {
                const auto level = levelOf (noise, seed, c.output, 500);
                ASSERT_TRUE (level.has_value());
                EXPECT_NEAR (*level, *truth, noise == Noise::parked ? 0.1f : 1.0f);
            }
        }
    }
    const auto truth = levelOf (Noise::silent, 1, 2, 1000);
    const auto again = levelOf (Noise::engine, 2, 2, 4000, 4);
    ASSERT_TRUE (truth.has_value() && again.has_value());
    EXPECT_NEAR (*again, *truth, 0.3f);
}

// A look at the levels with the noise taken off and kept in: SORVEX_SEEDS (3) draws.
TEST (MidBandLevelInNoise, DISABLED_Readings)
{
    const int seeds = juce::SystemStats::getEnvironmentVariable ("SORVEX_SEEDS", "3").getIntValue();
    for (const auto& c : channels)
    {
        const auto truth = levelOf (Noise::silent, 1, c.output, 1000);
        for (juce::int64 seed = 1; seed <= seeds; ++seed)
        {
            const auto engine = levelOf (Noise::engine, seed, c.output, 500);
            const auto kept = levelOf (Noise::engine, seed, c.output, 500, 1, true);
            const auto again = levelOf (Noise::engine, seed, c.output, 4000, 4);
            const auto againKept = levelOf (Noise::engine, seed, c.output, 4000, 4, true);
            std::printf ("%s seed %d: truth %.2f engine %.2f (kept in %.2f) again %.2f (kept in %.2f)\n", c.key, (int) seed,
                         truth.value_or (99.0f), engine.value_or (99.0f), kept.value_or (99.0f), again.value_or (99.0f),
                         againKept.value_or (99.0f));
        }
    }
}
