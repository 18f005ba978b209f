#include "dsp/CurveFunctions.h"
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (CurveFunctions, FrequencyGrid)
{
    EXPECT_EQ (frequencyGrid (31), isoThirdOctaveCentres());
    EXPECT_TRUE (frequencyGrid (0).empty());
    EXPECT_TRUE (frequencyGrid (-3).empty());

    const auto two = frequencyGrid (2);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_FLOAT_EQ (two[0], 20.0f);
    EXPECT_FLOAT_EQ (two[1], 20000.0f);

    const auto four = frequencyGrid (4);
    const float expected[] = { 20.0f, 200.0f, 2000.0f, 20000.0f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (four[i], expected[i], expected[i] * 1e-5f);

    const auto hundred = frequencyGrid (100);
    for (size_t i = 1; i < hundred.size(); ++i)  // equal ratio between neighbours
        EXPECT_NEAR (hundred[i] / hundred[i - 1], std::pow (1000.0f, 1.0f / 99.0f), 1e-4f);
}

TEST (CurveFunctions, InterpolateCurve)
{
    const std::vector<float> xs { 100.0f, 200.0f }, ys { 0.0f, 10.0f };
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 150.0f), 5.0f);
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 50.0f), 0.0f);
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 400.0f), 10.0f);
    EXPECT_FLOAT_EQ (interpolateCurve ({ 1.0f, 2.0f, 3.0f }, ys, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ (interpolateCurve ({}, {}, 1.5f), 0.0f);
    // A repeated frequency takes the left value instead of dividing by zero.
    EXPECT_FLOAT_EQ (interpolateCurve ({ 1.0f, 2.0f, 2.0f, 3.0f }, { 0.0f, 4.0f, 8.0f, 8.0f }, 2.0f), 4.0f);

    // A one-point curve is constant: a frequency that is not a number reads no neighbour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ (interpolateCurve ({ 100.0f }, { 3.0f }, nan), 3.0f);
    EXPECT_FLOAT_EQ (interpolateCurve ({ 100.0f }, { 3.0f }, 7.0f), 3.0f);
}

TEST (CurveFunctions, BandLevel)
{
    const double binHz = 24000.0 / 8192.0;
    std::vector<float> flat (8193, -30.0f);
    for (float centre : { 31.5f, 1000.0f, 12500.0f })
        EXPECT_NEAR (bandLevelDb (flat, binHz, centre, 1.0f / 3.0f), -30.0f, 1e-4f);

    // A third-octave band at 1 kHz covers bins 304 to 383 (80 bins): energy in exactly
    // those bins gives the full level, one bin outside changes nothing.
    std::vector<float> marked (8193, -200.0f);
    for (int k = 304; k <= 383; ++k)
        marked[(size_t) k] = 0.0f;
    marked[303] = marked[384] = 40.0f;
    EXPECT_NEAR (bandLevelDb (marked, binHz, 1000.0f, 1.0f / 3.0f), 0.0f, 1e-4f);

    // Above Nyquist the band collapses to the last bin.
    marked.back() = -7.0f;
    EXPECT_NEAR (bandLevelDb (marked, binHz, 40000.0f, 1.0f / 3.0f), -7.0f, 1e-4f);
    EXPECT_FLOAT_EQ (bandLevelDb ({}, binHz, 1000.0f, 1.0f), 0.0f);

    // Mean power, not mean dB: one bin 10 dB up among nine at 0 dB reads 10 log10(1.9).
    std::vector<float> ten (10, 0.0f);
    ten[4] = 10.0f;
    EXPECT_NEAR (bandLevelDb (ten, 1.0, 4.5f, 20.0f), 10.0f * std::log10 (1.9f), 1e-4f);
}
