#include "engine/LevelProbe.h"
#include "engine/PinkNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    double rmsDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += (double) v * v;
        return 10.0 * std::log10 (sum / (double) x.size() + 1e-30);
    }

    /** Runs @p blocks blocks of @p n samples into four outputs; returns what each got. */
    std::vector<std::vector<float>> run (LevelProbe& probe, int blocks, int n, const float* const* inputs = nullptr,
                                         int numInputs = 0, int micChannel = 0)
    {
        std::vector<std::vector<float>> out (4);
        std::vector<std::vector<float>> block (4, std::vector<float> ((size_t) n, 7.0f));
        float* outs[4] = { block[0].data(), block[1].data(), nullptr, block[3].data() };
        for (int b = 0; b < blocks; ++b)
        {
            probe.process (inputs, numInputs, outs, 4, n, micChannel);
            for (size_t c = 0; c < 4; ++c)
                out[c].insert (out[c].end(), block[c].begin(), block[c].end());
        }
        return out;
    }
}

TEST (LevelProbe, NoiseGoesWhereAskedAtItsLevel)
{
    LevelProbe probe;
    probe.seedNoise (3);
    probe.prepare (48000.0, 480);

    auto silent = run (probe, 2, 480);
    EXPECT_LT (rmsDb (silent[0]), -299.0) << "outputs are written even when nothing plays";

    probe.playing = true;
    auto all = run (probe, 400, 480);
    // The generator times 0.1, 20 dB under the engine's pink noise at unity gain.
    EXPECT_NEAR (rmsDb (all[0]), pinkNoiseReferenceRmsDb() - 20.0, 0.5);
    EXPECT_EQ (all[0], all[1]);
    EXPECT_EQ (all[0], all[3]);

    probe.outputChannel = 1;
    auto one = run (probe, 4, 480);
    EXPECT_LT (rmsDb (one[0]), -299.0);
    EXPECT_GT (rmsDb (one[1]), -60.0);

    probe.outputChannel = 9;   // beyond the device: nothing plays
    auto none = run (probe, 4, 480);
    EXPECT_LT (rmsDb (none[1]), -299.0);
}

TEST (LevelProbe, BlocksLongerThanPreparedAreFilledWithoutGrowing)
{
    LevelProbe probe;
    probe.prepare (48000.0, 256);
    ASSERT_EQ (probe.blockCapacity(), LevelProbe::minimumBlock);
    probe.playing = true;
    auto out = run (probe, 2, 3000);
    EXPECT_EQ (probe.blockCapacity(), LevelProbe::minimumBlock);
    // Noise to the very last sample, no block repeated.
    EXPECT_NE (out[0][5999], 0.0f);
    EXPECT_FALSE (std::equal (out[0].begin(), out[0].begin() + 1024, out[0].begin() + 1024));
}

TEST (LevelProbe, MetersTheMicrophoneClampedToTheInputs)
{
    LevelProbe probe;
    probe.prepare (48000.0, 480);
    std::vector<float> quiet (480, 0.01f), loud (480, 0.5f);
    const float* inputs[] = { quiet.data(), loud.data() };

    run (probe, 60, 480, inputs, 2, 7);   // beyond the inputs: the last one
    EXPECT_NEAR (probe.levelDb(), 20.0 * std::log10 (0.5), 0.01);
    run (probe, 60, 480, inputs, 2, -3);  // negative: the first
    EXPECT_NEAR (probe.levelDb(), -40.0, 0.01);

    // No input at all: the level stays where it was.
    run (probe, 60, 480, nullptr, 0, 0);
    EXPECT_NEAR (probe.levelDb(), -40.0, 0.01);
}
