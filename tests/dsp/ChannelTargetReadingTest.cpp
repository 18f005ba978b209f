#include "dsp/TargetCurves.h"
#include "model/ChannelCatalogue.h"
#include "dsp/ChannelTargetScoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;

    /** Analogue Butterworth flanks of the given order: exactly -3 dB at each corner (0: none). */
    std::vector<float> butterworth (double hpHz, double lpHz, int order)
    {
        std::vector<float> db (bins);
        for (int k = 0; k < bins; ++k)
        {
            const double f = std::max (1.0, k * fs * 0.5 / (bins - 1));
            double level = 0.0;
            if (hpHz > 0.0)
                level -= 10.0 * std::log10 (1.0 + std::pow (hpHz / f, 2 * order));
            if (lpHz > 0.0)
                level -= 10.0 * std::log10 (1.0 + std::pow (f / lpHz, 2 * order));
            db[(size_t) k] = (float) level;
        }
        return db;
    }

    /** The same response as the microphone's spectrum of live pink noise, tens of dB down. */
    std::vector<float> asPinkSpectrum (std::vector<float> db)
    {
        for (size_t k = 0; k < db.size(); ++k)
            db[k] += (float) (-60.0 - 10.0 * std::log10 (std::max<size_t> (k, 1) * fs * 0.5 / (bins - 1) / 1000.0));
        return db;
    }
}

// Drivers roll off at 12 dB an octave as often as at 24: through the channel-target screen's
// own path, by sweep and by live pink noise alike, against the in-car target with its bass
// rise and treble fall, the band read from the curve (with no crossover, or with one that
// leaves both sides to the driver) has its corners at the -3 dB points, and nothing is
// advised, boost or shortfall, beyond them.
TEST (ChannelTargetScoring, ReadsTheBandOfSecondAndFourthOrderSlopes)
{
    ChannelCatalogue::instance().load();
    struct Case { double hp, lp; };
    const Case cases[] = { { 0.0, 80.0 }, { 0.0, 5000.0 }, { 1800.0, 0.0 }, { 300.0, 0.0 },
                           { 50.0, 4000.0 }, { 250.0, 7000.0 }, { 35.0, 2000.0 } };

    const auto& grid = TargetCurves::grid();
    const auto inCar = TargetCurves::target (TargetCurves::harmanInCar, 0.0f, {}, grid);

    for (const int order : { 2, 4 })
        for (const auto& c : cases)
            for (const bool live : { false, true })
                for (const bool crossoverOpen : { false, true })
            {
                SCOPED_TRACE (juce::String (order * 6) + " dB/oct HP " + juce::String (c.hp) + " LP " + juce::String (c.lp)
                              + (live ? " live" : " sweep") + (crossoverOpen ? ", open crossover" : ""));
                ChannelTargetScoring::State state;
                state.rows = { { "x", "X", 0, -1 } };
                state.selection = { "x" };
                state.targetFreqs = grid;
                state.targetDb = inCar;
                if (crossoverOpen)
                    state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band& band) { band = {}; return true; };
                const auto response = butterworth (c.hp, c.lp, order);
                if (live)
                {
                    auto& average = state.liveAverages["x"];
                    average.spectrumDb = asPinkSpectrum (response);
                    average.frames = ChannelTargetScoring::minLiveFrames;
                }
                else
                    state.measured = { { "x", "X", 0, response, fs, 40.0f } };

                const auto o = ChannelTargetScoring::evaluate (state);
                ASSERT_TRUE (o.score.valid);
                EXPECT_EQ (o.bandSource, crossoverOpen ? 0 : 1);
                const auto near = [] (float read, double truth) {
                    return truth <= 0.0 ? read == 0.0f : read > 0.0f && std::abs (std::log2 (read / truth)) <= 1.0 / 3.0;
                };
                EXPECT_TRUE (near (o.band.hpHz, c.hp)) << o.band.hpHz;
                EXPECT_TRUE (near (o.band.lpHz, c.lp)) << o.band.lpHz;
                for (const auto* list : { &o.score.corrections, &o.score.shortfalls })
                    for (const auto& advice : *list)
                    {
                        EXPECT_GE (advice.hz, c.hp) << advice.gainDb;
                        EXPECT_TRUE (c.lp <= 0.0 || advice.hz <= c.lp) << advice.hz << " " << advice.gainDb;
                    }
            }
}

// Each bin of a noise spectrum scatters as an exponentially distributed power around the
// true level. The live average must settle on that level, unbiased and to a fraction of a
// dB per bin, as a sweep reads it, and still follow the car when its level changes.
TEST (ChannelTargetScoring, LiveAverageSettlesOnTheTrueLevelAndFollowsAChange)
{
    juce::Random random (7);
    const auto frameAt = [&random] (float levelDb)
    {
        std::vector<float> frame (2000);
        for (auto& v : frame)
            v = levelDb + (float) (10.0 * std::log10 (-std::log (1.0 - random.nextDouble())));
        return frame;
    };
    const auto meanAndSpread = [] (const std::vector<float>& db, float truth)
    {
        double sum = 0.0, squares = 0.0;
        for (const auto v : db)
        {
            sum += v - truth;
            squares += (v - truth) * (v - truth);
        }
        const double mean = sum / (double) db.size();
        return std::pair { mean, std::sqrt (squares / (double) db.size() - mean * mean) };
    };

    std::vector<float> average;
    int frames = 0;
    for (int i = 0; i < ChannelTargetScoring::averagingFrames; ++i)
        frames = ChannelTargetScoring::accumulate (average, frames, frameAt (0.0f));
    EXPECT_EQ (frames, ChannelTargetScoring::averagingFrames);
    auto [bias, spread] = meanAndSpread (average, 0.0f);
    EXPECT_NEAR (bias, 0.0, 0.3);
    EXPECT_LT (spread, 0.7);

    for (int i = 0; i < 3 * ChannelTargetScoring::averagingFrames; ++i)
        frames = ChannelTargetScoring::accumulate (average, frames, frameAt (6.0f));
    std::tie (bias, spread) = meanAndSpread (average, 6.0f);
    EXPECT_NEAR (bias, 0.0, 0.4);
    EXPECT_LT (spread, 0.7);

    // A spectrum of another length starts a new average.
    EXPECT_EQ (ChannelTargetScoring::accumulate (average, frames, std::vector<float> (10, -3.0f)), 1);
    EXPECT_EQ (average, std::vector<float> (10, -3.0f));
}
