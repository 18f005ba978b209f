#include "dsp/ChannelTargetScoring.h"
#include "dsp/SweepAnalysis.h"
#include "dsp/TargetCurves.h"
#include "support/CarCrossovers.h"
#include "support/DefaultCatalogue.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// The built-in car's speakers behind the crossovers the first use enters, each swept alone
// with the engine idling and scored by the channel-target screen against the in-car target:
// what a score measured again with nothing changed does, and what a true bump does to it.
namespace
{
    constexpr double fs = 48000.0;

    struct Channel
    {
        const char* key;
        int output;
        int driverType;
        float hpHz, lpHz;
        int sweepMs, averages;   // as the first use measures it in that noise
    };

    // Tweeters on the sequence's half-second sweeps; the rest, buried there, measured again
    // at 4 s and 4 averages as the polarity step asks.
    constexpr Channel frontLeftTweeter { "fl_tw", 6, 0, 2500.0f, 0.0f, 500, 1 };
    constexpr Channel frontRightTweeter { "fr_tw", 7, 0, 2500.0f, 0.0f, 500, 1 };
    constexpr Channel frontLeftMidwoofer { "fl_mw", 0, 2, 70.0f, 2500.0f, 4000, 4 };
    constexpr Channel centre { "ce_wf", 5, 3, 300.0f, 5000.0f, 4000, 4 };
    constexpr Channel rearRightWoofer { "rr_wf", 3, 3, 60.0f, 1500.0f, 4000, 4 };

    /** The car, its engine idling (or parked), @p bumpHz a true +4 dB third-octave resonance
        on @p c's speaker (0: none). */
    SimulatedCarScenario car (const Channel& c, juce::int64 seed, bool engine, double bumpHz)
    {
        const CarCrossovers::Entry crossovers[] = { { c.key, c.hpHz, c.lpHz } };
        auto scenario = CarCrossovers::defaultCarWith (crossovers);
        scenario.speakers[7].inverted = true;
        if (engine)
        {
            scenario.background = SimulatedCarScenario::Background::engineIdling;
            scenario.inputGainDb = -15.0;
        }
        scenario.seed = seed;
        auto& speaker = scenario.speakers[(size_t) c.output];
        speaker.peakHz = bumpHz;
        speaker.peakDb = bumpHz > 0.0 ? 4.0 : 0.0;
        speaker.peakQ = 4.32;
        return scenario;
    }

    /** The screen's outcome for @p c alone, swept as the first use sweeps it. */
    ChannelTargetScoring::Outcome scored (const Channel& c, juce::int64 seed, bool engine, double bumpHz = 0.0)
    {
        const auto s = SimulatedSweep::recordAveraged ([&] (int draw) { return car (c, seed * 100 + draw, engine, bumpHz); },
                                                       c.output, fs, c.sweepMs, c.averages);
        auto input = s.input;
        input.band = SweepAnalysis::driverBandHz (c.driverType);
        input.driverType = c.driverType;
        const ChannelTarget::Band crossover { c.hpHz, c.lpHz, 24, 24, 0, 0 };
        SweepAnalysis::setCrossover (input, crossover);
        const auto result = SweepAnalysis::analyse (input);
        const auto m = SweepAnalysis::buildChannelMeasurement (c.key, c.key, 0, result.detail);

        ChannelTargetScoring::State state;
        state.rows = { { c.key, c.key } };
        state.selection = { c.key };
        state.measured = { { c.key, c.key, 0, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb } };
        // A recording in which nothing arrived is no response, as the screen keeps it.
        if (m.noSignal)
        {
            state.measured[0].magnitudeDb.clear();
            state.measured[0].noiseDoubtDb.clear();
            state.measured[0].fault = m.noiseBuried ? ChannelTargetScoring::SweepFault::buried : ChannelTargetScoring::SweepFault::silent;
        }
        state.targetFreqs = TargetCurves::grid();
        state.targetDb = TargetCurves::target (TargetCurves::harmanInCar, 0.0f, {}, state.targetFreqs);
        state.getCrossoverBand = [crossover] (const juce::String&, ChannelTarget::Band& b) { b = crossover; return true; };
        return ChannelTargetScoring::evaluate (state);
    }
}

using ChannelTargetInEngineNoise = WithDefaultCatalogue;

// The points once scored were those under a 3 dB noise allowance, or every measurable one
// when fewer than a quarter were, and allowances read from a fraction of a second of the
// engine wander by half a dB to a dB from sweep to sweep: the right tweeter scored 78 over its
// band on one sweep and 89 over its top octave on the next, the rear woofers' bottom
// third-octave came and went (95-98). Each point now counts by its allowance: the channels
// measured again at 4 s and 4 averages hold within a point. A point is 0.12 dB of RMS
// deviation, and the tweeters deviate 2 dB RMS from the target here: how much of the lower
// band their wandering allowances let count still moves their half-second scores by up to 2.
TEST_F (ChannelTargetInEngineNoise, SweptAgainWithNothingChangedAScoreHolds)
{
    struct Case
    {
        Channel channel;
        float within;
    };
    const Case cases[] = { { frontLeftTweeter, 2.5f }, { frontRightTweeter, 2.5f }, { frontLeftMidwoofer, 1.0f },
                           { centre, 1.0f }, { rearRightWoofer, 1.0f } };
    for (const auto& c : cases)
    {
        float lowest = 100.0f, highest = 0.0f;
        for (juce::int64 seed = 1; seed <= 3; ++seed)
        {
            const auto o = scored (c.channel, seed, true);
            ASSERT_TRUE (o.score.valid) << c.channel.key << " seed " << seed;
            lowest = std::min (lowest, o.score.score);
            highest = std::max (highest, o.score.score);
        }
        std::printf ("%s in the engine's noise: %.1f to %.1f\n", c.channel.key, lowest, highest);
        EXPECT_LE (highest - lowest, c.within) << c.channel.key;
    }
}

// A true +4 dB resonance a third of an octave wide, where the noise leaves the band clear,
// lowers the score in the engine's noise on every sweep, by no less than in the parked car.
TEST_F (ChannelTargetInEngineNoise, ATrueBumpStillLowersTheScore)
{
    struct Case
    {
        Channel channel;
        double bumpHz;
    };
    const Case cases[] = { { frontLeftMidwoofer, 500.0 }, { rearRightWoofer, 400.0 } };
    for (const auto& c : cases)
    {
        const float parkedDrop = scored (c.channel, 1, false).score.score - scored (c.channel, 1, false, c.bumpHz).score.score;
        ASSERT_GT (parkedDrop, 3.0f) << c.channel.key;
        for (juce::int64 seed = 1; seed <= 3; ++seed)
        {
            const auto plain = scored (c.channel, seed, true).score;
            const auto bumped = scored (c.channel, seed, true, c.bumpHz).score;
            ASSERT_TRUE (plain.valid && bumped.valid) << c.channel.key << " seed " << seed;
            std::printf ("%s in the engine's noise, seed %d: %.1f, with +4 dB at %.0f Hz %.1f (parked: -%.1f)\n", c.channel.key,
                         (int) seed, plain.score, c.bumpHz, bumped.score, parkedDrop);
            EXPECT_GE (plain.score - bumped.score, parkedDrop - 0.5f) << c.channel.key << " seed " << seed;
        }
    }
}
