#include "dsp/CurveHelpers.h"
#include "dsp/BandPower.h"
#include "dsp/SmoothingWidth.h"
#include "dsp/SpectrumSmoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double fs = 48000.0;

    /** A spectrum of n bins from 0 Hz to fs/2 whose level is level(f). */
    template <typename Level>
    std::vector<float> spectrum (int n, Level level)
    {
        std::vector<float> v ((size_t) n);
        for (int k = 0; k < n; ++k)
            v[(size_t) k] = (float) level (k * fs / 2.0 / (n - 1));
        return v;
    }

    /** Index -10..10 of a base-two third-octave centre. */
    int bandIndex (float fc) { return (int) std::lround (3.0 * std::log2 (fc / 1000.0)); }
}

TEST (CurveHelpers, HarmanScoreDependsOnShapeOnly)
{
    const auto flat = spectrum (8193, [] (double) { return -42.0; });
    for (float targetLevel : { -42.0f, 0.0f, 17.5f })
        EXPECT_NEAR (harmanScore (flat, fs, [=] (float) { return targetLevel; }, false), 100.0f, 1e-3f);

    EXPECT_FLOAT_EQ (harmanScore ({}, fs, [] (float) { return 0.0f; }, false), 0.0f);

    // Deviations a*i over the band indices i = -10..10 have a population standard deviation
    // of a*sqrt(770/21); choosing a for 6 dB must score 50, for 12 dB and more 0.
    const double perIndex = 6.0 / std::sqrt (770.0 / 21.0);
    const auto sloped = [&] (double sd) {
        const double a = perIndex * sd / 6.0;
        return [a] (float fc) { return (float) (a * bandIndex (fc)); };
    };
    EXPECT_NEAR (harmanScore (flat, fs, sloped (6.0), false), 50.0f, 1e-3f);
    EXPECT_NEAR (harmanScore (flat, fs, sloped (3.0), false), 75.0f, 1e-3f);
    EXPECT_NEAR (harmanScore (flat, fs, sloped (12.0), false), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ (harmanScore (flat, fs, sloped (20.0), false), 0.0f);

    // Asked for every band centre, in order from about 99.2 Hz to 10079 Hz.
    std::vector<float> asked;
    harmanScore (flat, fs, [&] (float fc) { asked.push_back (fc); return 0.0f; }, false);
    ASSERT_EQ (asked.size(), 21u);
    EXPECT_NEAR (asked.front(), 99.21f, 0.01f);
    EXPECT_NEAR (asked[10], 1000.0f, 1e-3f);
    EXPECT_NEAR (asked.back(), 10079.37f, 0.01f);
}

TEST (CurveHelpers, HarmanScorePinkTiltFlattensPinkNoise)
{
    // Pink noise falls 3 dB per octave; the tilt adds that back, so against a flat target it
    // scores (nearly) 100 with the tilt and far less without.
    const auto pink = spectrum (8193, [] (double f) { return f > 0 ? -10.0 * std::log10 (f / 1000.0) : 0.0; });
    const auto flatTarget = [] (float) { return 0.0f; };
    EXPECT_GT (harmanScore (pink, fs, flatTarget, true), 98.0f);
    EXPECT_LT (harmanScore (pink, fs, flatTarget, false), 70.0f);
}

// The offset is the level at which the score lays the target over the spectrum: a spectrum
// that is the target raised by L reads L; pink noise scored from its bins with the tilt and
// from its band power without it scores the same, so showing band power moves no score.
TEST (CurveHelpers, HarmanOffsetIsWhereTheScoreComparesTheTarget)
{
    const auto target = [] (float fc) { return (float) (-3.0 * std::log2 (std::max (fc, 2000.0f) / 2000.0f)); };
    for (double level : { -55.0, 0.0, 20.0 })
    {
        const auto onTarget = spectrum (8193, [&] (double f) { return f > 0 ? level + target ((float) f) : level; });
        EXPECT_NEAR (harmanOffsetDb (onTarget, fs, target, false), level, 0.05);
    }
    EXPECT_EQ (harmanOffsetDb ({}, fs, target, false), 0.0f);

    const auto pink = spectrum (8193, [] (double f) { return f > 0 ? -40.0 - 10.0 * std::log10 (f / 1000.0) : 0.0; });
    auto bands = pink;
    bandPowerSpectrum (bands, 1.0f / 6.0f);
    for (const auto& t : { std::function<float (float)> (target), std::function<float (float)> ([] (float) { return 0.0f; }) })
        EXPECT_NEAR (harmanScore (bands, fs, t, false), harmanScore (pink, fs, t, true), 1.0f);
}

TEST (CurveHelpers, AlignCurveLevelMatchesTheMidBand)
{
    // Reference 6 dB above the curve from 200 Hz to 5 kHz, at another rate and length; the
    // whole curve moves by 6 dB, also outside that range.
    auto curve = spectrum (4097, [] (double f) { return f < 150.0 ? 10.0 : -20.0; });
    const double referenceRate = 44100.0;
    std::vector<float> reference (8193, -14.0f);
    alignCurveLevel (curve, fs, reference, referenceRate);
    EXPECT_NEAR (curve[1], 16.0f, 1e-3f);
    EXPECT_NEAR (curve[2000], -14.0f, 1e-3f);
    EXPECT_NEAR (curve.back(), -14.0f, 1e-3f);

    const auto unchanged = [] (std::vector<float> c, const std::vector<float>& r, double rate, double refRate) {
        const auto before = c;
        alignCurveLevel (c, rate, r, refRate);
        return c == before;
    };
    const std::vector<float> seven (7, 0.0f), eight (8, 0.0f), loud (8, 20.0f);
    EXPECT_TRUE (unchanged (seven, loud, fs, fs));
    EXPECT_TRUE (unchanged (eight, seven, fs, fs));
    EXPECT_TRUE (unchanged (eight, loud, 0.0, fs));
    EXPECT_TRUE (unchanged (eight, loud, fs, -1.0));
    EXPECT_FALSE (unchanged (eight, loud, fs, fs));
}

TEST (CurveHelpers, AddDelayPhaseRemovesAKnownDelay)
{
    // A signal arriving 0.7 ms late has phase -360 f tau; adding the delay phase leaves 0.
    const double tauMs = 0.7;
    auto phase = spectrum (513, [&] (double f) { return std::remainder (-360.0 * f * tauMs / 1000.0, 360.0); });
    addDelayPhase (phase, fs, tauMs);
    for (size_t k = 0; k < phase.size(); ++k)
        ASSERT_NEAR (std::remainder (phase[k], 360.0f), 0.0f, 2e-3f) << "bin " << k;

    // Delay 0 only rewraps into -180..180.
    std::vector<float> wrapped { 190.0f, -190.0f, 360.0f, 45.0f, -540.0f, 720.5f };
    addDelayPhase (wrapped, fs, 0.0);
    const float expected[] { -170.0f, 170.0f, 0.0f, 45.0f, -180.0f, 0.5f };
    for (size_t i = 0; i < wrapped.size(); ++i)
        EXPECT_NEAR (wrapped[i], expected[i], 1e-3f) << i;

    // Bin k of 49 at 48 kHz is 500 k Hz: 0.5 ms adds 90 degrees per bin.
    std::vector<float> zeros (49, 0.0f);
    addDelayPhase (zeros, fs, 0.5);
    EXPECT_NEAR (zeros[1], 90.0f, 1e-3f);
    EXPECT_NEAR (zeros[3], -90.0f, 1e-3f);

    std::vector<float> one { 100.0f }, some { 10.0f, 20.0f };
    addDelayPhase (one, fs, 1.0);
    addDelayPhase (some, 0.0, 1.0);
    EXPECT_EQ (one, std::vector<float> { 100.0f });
    EXPECT_EQ (some, (std::vector<float> { 10.0f, 20.0f }));
}

TEST (CurveHelpers, SmoothPhaseAveragesUnitVectors)
{
    std::vector<float> constant (1025, -37.0f);
    const std::vector<float> halfCoherent (1025, 0.5f);
    smoothPhase (constant, fs, 1.0f / 3.0f, nullptr);
    for (size_t k = 1; k < constant.size(); ++k)
        ASSERT_NEAR (constant[k], -37.0f, 1e-3f);
    smoothPhase (constant, fs, 1.0f / 6.0f, &halfCoherent);
    for (size_t k = 1; k < constant.size(); ++k)
        ASSERT_NEAR (constant[k], -37.0f, 1e-3f);

    // Phases alternating about +-180 average to 180 as vectors (an arithmetic mean would give 0).
    std::vector<float> aroundPi (1025);
    for (size_t k = 0; k < aroundPi.size(); ++k)
        aroundPi[k] = k % 2 == 0 ? 175.0f : -175.0f;
    smoothPhase (aroundPi, fs, 1.0f, nullptr);
    for (size_t k = 1; k < aroundPi.size(); ++k)
        ASSERT_GT (std::abs (aroundPi[k]), 174.9f) << "bin " << k;
}

TEST (CurveHelpers, SmoothPhaseWeightsByCoherence)
{
    // 0 degrees below bin 512 (coherent), 90 degrees above (incoherent). Weighted, every bin
    // is either pulled to the coherent 0 or, with no coherent neighbour, keeps its 90;
    // unweighted, bins near the step take values in between.
    std::vector<float> phase (1025), coherence (1025);
    for (size_t k = 0; k < phase.size(); ++k)
    {
        phase[k] = k < 512 ? 0.0f : 90.0f;
        coherence[k] = k < 512 ? 1.0f : 0.0f;
    }

    auto weighted = phase;
    smoothPhase (weighted, fs, 1.0f / 3.0f, &coherence);
    int pulled = 0;
    for (size_t k = 1; k < weighted.size(); ++k)
    {
        ASSERT_TRUE (std::abs (weighted[k]) < 1e-3f || std::abs (weighted[k] - 90.0f) < 1e-3f) << "bin " << k;
        pulled += k >= 512 && std::abs (weighted[k]) < 1e-3f ? 1 : 0;
    }
    EXPECT_GT (pulled, 0);
    EXPECT_NEAR (weighted[1000], 90.0f, 1e-3f);

    auto unweighted = phase;
    smoothPhase (unweighted, fs, 1.0f / 3.0f, nullptr);
    EXPECT_TRUE (std::any_of (unweighted.begin(), unweighted.end(), [] (float p) { return p > 1.0f && p < 89.0f; }));

    // All incoherent: every bin keeps its own phase.
    auto kept = phase;
    const std::vector<float> none (1025, 0.0f);
    smoothPhase (kept, fs, 1.0f / 3.0f, &none);
    EXPECT_EQ (kept, phase);
}

TEST (CurveHelpers, SmoothPhaseLeavesBadInputAlone)
{
    const std::vector<float> three { 10.0f, 80.0f, -60.0f };
    const std::vector<float> ramp { 0.0f, 90.0f, -90.0f, 45.0f, 170.0f };
    const struct { std::vector<float> phase; double rate; float fraction; } cases[] {
        { three, fs, 1.0f / 3.0f }, { ramp, fs, 0.0f }, { ramp, fs, -1.0f }, { ramp, 0.0, 1.0f / 3.0f },
        // Fractions that would size the grid from infinity (an int conversion out of range).
        { ramp, fs, std::numeric_limits<float>::quiet_NaN() }, { ramp, fs, std::numeric_limits<float>::infinity() },
        { ramp, fs, 1.0e38f }, { ramp, fs, 1.0e-38f }, { ramp, fs, 1.0e-6f },
    };
    for (const auto& c : cases)
    {
        auto p = c.phase;
        smoothPhase (p, c.rate, c.fraction, nullptr);
        EXPECT_EQ (p, c.phase) << c.fraction;

        // The magnitude smoothing refuses the same widths.
        if (c.fraction != 1.0f / 3.0f)
        {
            smoothSpectrum (p, c.fraction);
            EXPECT_EQ (p, c.phase) << c.fraction;
        }
    }
}
