#include "dsp/NoiseDraw.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    double power (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (const float v : x)
            sum += (double) v * v;
        return x.empty() ? 0.0 : sum / (double) x.size();
    }

    // The top of the spectrum: each sample less the one before.
    std::vector<float> differenced (const std::vector<float>& x)
    {
        std::vector<float> d;
        for (size_t i = 1; i < x.size(); ++i)
            d.push_back (x[i] - x[i - 1]);
        return d;
    }

    // The bottom of it: the mean of sixteen samples.
    std::vector<float> smoothed (const std::vector<float>& x)
    {
        std::vector<float> s;
        for (size_t i = 16; i <= x.size(); ++i)
        {
            float sum = 0.0f;
            for (size_t k = i - 16; k < i; ++k)
                sum += x[k];
            s.push_back (sum / 16.0f);
        }
        return s;
    }

    double db (double ratio) { return 10.0 * std::log10 (ratio); }
}

// A draw of a recording's quiet stretch, 45 ms of it at 48 kHz, is noise like it over a
// stretch six times as long: its level and the balance of its spectrum's bottom and top
// (a rumble 20 dB over a white floor), each within a dB.
TEST (NoiseDraw, HasTheLevelAndSpectrumOfTheStretchItIsDrawnFrom)
{
    juce::Random random (7);
    std::vector<float> quiet (2112);
    float rumble = 0.0f;
    for (auto& v : quiet)
    {
        rumble = 0.995f * rumble + 0.1f * (random.nextFloat() - 0.5f);
        v = rumble + 0.05f * (random.nextFloat() - 0.5f);
    }
    for (const std::int64_t seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        const auto draw = NoiseDraw::like (quiet, 12000, seed);
        ASSERT_EQ (draw.size(), 12000u);
        EXPECT_NEAR (db (power (draw) / power (quiet)), 0.0, 1.0);
        EXPECT_NEAR (db (power (differenced (draw)) / power (differenced (quiet))), 0.0, 1.0);
        EXPECT_NEAR (db (power (smoothed (draw)) / power (smoothed (quiet))), 0.0, 1.0);
    }
}

// The same seed draws the same noise, so a reading repeats; another draws other noise. Too
// short a stretch to draw from gives silence.
TEST (NoiseDraw, RepeatsForItsSeedAndIsSilentWithoutEnoughToDrawFrom)
{
    juce::Random random (3);
    std::vector<float> quiet (1000);
    for (auto& v : quiet)
        v = random.nextFloat() - 0.5f;
    EXPECT_EQ (NoiseDraw::like (quiet, 5000, 11), NoiseDraw::like (quiet, 5000, 11));
    EXPECT_NE (NoiseDraw::like (quiet, 5000, 11), NoiseDraw::like (quiet, 5000, 12));

    EXPECT_TRUE (NoiseDraw::like (quiet, 0, 1).empty());
    const auto silent = NoiseDraw::like (std::vector<float> (63, 1.0f), 100, 1);
    ASSERT_EQ (silent.size(), 100u);
    EXPECT_EQ (power (silent), 0.0);
}
