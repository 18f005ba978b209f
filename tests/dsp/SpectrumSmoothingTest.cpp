#include "dsp/SpectrumSmoothing.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    /** The definition, bin by bin: the mean power of the bins within ±width/2 octaves of
        each bin (clamped to 1 … n−1), summed directly; bin 0 and bins whose band holds
        only themselves keep their value. */
    std::vector<float> smoothDirectly (const std::vector<float>& x, float widthOctaves)
    {
        const int n = (int) x.size();
        auto out = x;
        std::vector<double> power ((size_t) n);
        for (int k = 0; k < n; ++k)
            power[(size_t) k] = std::pow (10.0, x[(size_t) k] / 10.0);
        const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
        for (int i = 1; i < n; ++i)
        {
            const int lo = (int) std::clamp (a * i, 1.0, (double) (n - 1)), hi = (int) std::clamp (b * i, 1.0, (double) (n - 1));
            if (hi <= lo)
                continue;
            double sum = 0.0;
            for (int k = lo; k <= hi; ++k)
                sum += power[(size_t) k];
            out[(size_t) i] = (float) (10.0 * std::log10 (sum / (hi - lo + 1) + 1e-20));
        }
        return out;
    }

    /** A measured-looking spectrum: a slope, a few resonances and ±6 dB of ripple. */
    std::vector<float> spectrum (int n, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (int k = 0; k < n; ++k)
        {
            const double octave = std::log2 (1.0 + k);
            x[(size_t) k] = (float) (-3.0 * octave + 10.0 * std::exp (-0.5 * std::pow ((octave - 7.0) / 0.3, 2.0))
                                     - 12.0 * std::exp (-0.5 * std::pow ((octave - 11.0) / 0.2, 2.0))
                                     + 12.0 * (random.nextDouble() - 0.5));
        }
        return x;
    }
}

// Against the direct sum over each band, for the sizes and widths the panels use.
TEST (SpectrumSmoothing, EqualsTheDirectMeanOfEachBand)
{
    for (int n : { 4, 5, 513, 8193, 65537 })
        for (float width : { 1.0f / 48.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f, 3.0f })
        {
            if (n > 8193 && width > 0.5f)
                continue;  // the direct sums would take seconds
            auto x = spectrum (n, n);
            const auto expected = smoothDirectly (x, width);
            smoothSpectrum (x, width);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (x[(size_t) k], expected[(size_t) k], 2.0e-4f) << "n " << n << " width " << width << " bin " << k;
        }
}

// Levels at the edges of what the fast powers cover (±3000 dB) and beyond it,
// infinities and NaN (a damaged file) leave every band that does not reach them as the
// definition gives it.
TEST (SpectrumSmoothing, ExtremeLevelsLeaveTheBandsBelowThemAlone)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float extreme : { -200.0f, -2999.0f, 2999.0f, -5000.0f, 5000.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
    {
        auto x = spectrum (2049, 9);
        x[2000] = extreme;
        const auto expected = smoothDirectly (x, 1.0f / 3.0f);
        smoothSpectrum (x, 1.0f / 3.0f);
        for (int k = 0; k < 1700; ++k)  // bands up to 1700 · 2^(1/6) < 2000
            ASSERT_NEAR (x[(size_t) k], expected[(size_t) k], 2.0e-4f) << "extreme " << extreme << " bin " << k;
    }
}

// The band limits are kept per size and width: going back and forth between more sizes and
// widths than are kept, each call still averages its own bands (a neighbour's limits,
// reused, would shift every band by a bin or more).
TEST (SpectrumSmoothing, KeptBandsBelongToTheirSizeAndWidth)
{
    const std::pair<int, float> uses[] = { { 2049, 1.0f / 3.0f }, { 2050, 1.0f / 3.0f }, { 2049, 1.0f / 6.0f },
                                           { 1025, 1.0f / 3.0f }, { 2049, 0.34f },       { 4097, 1.0f } };
    for (int round = 0; round < 3; ++round)
        for (const auto& [n, width] : uses)
        {
            auto x = spectrum (n, n + round);
            const auto expected = smoothDirectly (x, width);
            smoothSpectrum (x, width);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (x[(size_t) k], expected[(size_t) k], 2.0e-4f) << "n " << n << " width " << width << " round " << round;
        }
}
