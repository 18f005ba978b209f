#include "engine/SlidingRms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    float levelAfter (int window, const std::vector<float>& block)
    {
        SlidingRms meter;
        meter.reset (window);
        meter.push (block.data(), (int) block.size());
        return meter.levelDb.load();
    }

    std::vector<float> sine (int n, double cyclesPerSample, float amplitude)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * cyclesPerSample * i);
        return x;
    }
}

// Levels of signals whose RMS is known in closed form.
TEST (SlidingRms, LevelOfKnownSignals)
{
    struct Case { const char* name; int window; std::vector<float> block; float expectedDb; };
    const Case cases[] = {
        { "full-scale sine filling the window", 48000, sine (48000, 1000.0 / 48000.0, 1.0f), -3.0103f },
        { "sine of amplitude 0.1", 4800, sine (4800, 0.01, 0.1f), -23.0103f },
        { "constant 0.5", 24000, std::vector<float> (24000, 0.5f), -6.0206f },
        { "digital silence is the floor", 24000, std::vector<float> (24000, 0.0f), -200.0f },
        // Not yet full: the mean is over the samples received, not over the window.
        { "480 samples of 1.0 in a 24000-sample window", 24000, std::vector<float> (480, 1.0f), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (levelAfter (c.window, c.block), c.expectedDb, 0.002f) << c.name;
}

TEST (SlidingRms, OnlyTheLastWindowCounts)
{
    // One block three windows long: loud, then the last window at -12.04 dBFS.
    std::vector<float> block (3000, 1.0f);
    for (size_t i = 2000; i < 3000; ++i)
        block[i] = 0.25f;
    EXPECT_NEAR (levelAfter (1000, block), -12.0412f, 0.002f);

    // The same over many small blocks, and the window forgetting a loud start.
    SlidingRms meter;
    meter.reset (1000);
    for (size_t start = 0; start < block.size(); start += 64)
        meter.push (block.data() + start, (int) std::min<size_t> (64, block.size() - start));
    EXPECT_NEAR (meter.levelDb.load(), -12.0412f, 0.002f);
    EXPECT_EQ (meter.received(), 1000);
}

TEST (SlidingRms, NothingBeforeTheFirstResetOrWithoutSamples)
{
    SlidingRms meter;
    const float one = 1.0f;
    meter.push (&one, 1);
    EXPECT_EQ (meter.levelDb.load(), -120.0f);
    EXPECT_EQ (meter.windowLength(), 0);

    meter.reset (10);
    meter.push (nullptr, 5);
    meter.push (&one, 0);
    EXPECT_EQ (meter.levelDb.load(), -120.0f);
    EXPECT_EQ (meter.received(), 0);
}

TEST (SlidingRms, ResetClearsTheRingAndTheLevel)
{
    SlidingRms meter;
    meter.reset (100);
    const std::vector<float> loud (100, 1.0f);
    meter.push (loud.data(), 100);

    // A smaller and then a larger window: no sample of the loud block may survive.
    meter.reset (50);
    EXPECT_EQ (meter.levelDb.load(), -120.0f);
    meter.reset (100);
    const std::vector<float> quiet (10, 0.5f);
    meter.push (quiet.data(), 10);
    EXPECT_NEAR (meter.levelDb.load(), -6.0206f, 0.002f);

    // Keeping the level: the old reading stays until the next block.
    meter.resetKeepingLevel (100);
    EXPECT_NEAR (meter.levelDb.load(), -6.0206f, 0.002f);
    EXPECT_EQ (meter.received(), 0);
}

// Loud input, then a whole window of digital silence: the floor, not what rounding of
// the running sum leaves over.
TEST (SlidingRms, SilenceAfterLoudInputReadsAsSilence)
{
    SlidingRms meter;
    meter.reset (1000);
    const auto loud = sine (5000, 0.0123, 0.9f);
    meter.push (loud.data(), (int) loud.size());
    const std::vector<float> silence (1500, 0.0f);
    meter.push (silence.data(), 700);
    meter.push (silence.data(), 800);
    EXPECT_EQ (meter.levelDb.load(), -200.0f);
}

TEST (SlidingRms, LoudThenSilenceNeverGivesNaN)
{
    SlidingRms meter;
    meter.reset (257);
    auto noise = sine (5000, 0.123456, 0.97f);
    for (size_t i = 0; i < noise.size(); i += 3)
        noise[i] = -noise[i] * 1.0001f;   // irregular values, so the running sum drifts
    meter.push (noise.data(), (int) noise.size());
    const std::vector<float> silence (1000, 0.0f);
    meter.push (silence.data(), (int) silence.size());
    const float level = meter.levelDb.load();
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_LT (level, -100.0f);
}

TEST (SlidingRms, WindowLengths)
{
    EXPECT_EQ (SlidingRms::windowFor (44100.0, 0.5), 22050);
    EXPECT_EQ (SlidingRms::windowFor (48000.0, 0.5), 24000);
    EXPECT_EQ (SlidingRms::windowFor (96000.0, 1.0), 96000);
    EXPECT_EQ (SlidingRms::windowFor (1.5, 0.5), 1);
    EXPECT_EQ (SlidingRms::windowFor (0.0, 1.0), 1);
    EXPECT_EQ (SlidingRms::windowFor (std::nan (""), 1.0), 1);
}
