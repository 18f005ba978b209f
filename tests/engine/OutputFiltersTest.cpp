#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr double pi = juce::MathConstants<double>::pi;

    std::complex<double> response (const Biquad& s, double f)
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
        const auto z2 = z1 * z1;
        return ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2) / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z2);
    }

    std::complex<double> cascadeResponse (const Biquad* sections, int count, double f)
    {
        std::complex<double> h (1.0, 0.0);
        for (int i = 0; i < count; ++i)
            h *= response (sections[i], f);
        return h;
    }

    double db (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

    bool isFirstOrder (const Biquad& s) { return s.b2 == 0.0f && s.a2 == 0.0f; }

    // The Q of an RBJ low- or high-pass section, from its poles: a2 = (1 - alpha)/(1 + alpha)
    // and alpha = sin(w0)/(2Q).
    double sectionQ (const Biquad& s, double cornerHz)
    {
        const double alpha = (1.0 - s.a2) / (1.0 + s.a2);
        return std::sin (2.0 * pi * cornerHz / fs) / (2.0 * alpha);
    }

    // The corner of a second-order section, from its denominator alone.
    double secondOrderCornerHz (const Biquad& s)
    {
        const double a0 = 2.0 / (1.0 + s.a2);
        return std::acos (-s.a1 * a0 / 2.0) * fs / (2.0 * pi);
    }

    struct Cascade
    {
        Biquad sections[AudioEngine::maxCascadeSections];
        int count = -1;
    };

    Cascade design (float hz, int slope, int type, bool highPass)
    {
        Cascade c;
        AudioEngine::designCascade (c.sections, c.count, hz, slope, type, highPass, fs);
        return c;
    }

    // Butterworth pole Q of section k (1-based) of order n.
    double butterworthQ (int k, int n) { return 1.0 / (2.0 * std::sin ((2 * k - 1) * pi / (2 * n))); }
}

TEST (OutputFilters, SlopesGiveTheirSectionCounts)
{
    struct Case { int slope; int secondOrder; bool firstOrder; };
    const Case cases[] = { { 0, 0, true }, { 6, 0, true }, { 11, 0, true }, { 12, 1, false }, { 18, 1, true },
                           { 24, 2, false }, { 36, 3, false }, { 48, 4, false }, { 54, 4, false }, { 96, 4, false } };
    for (int type : { 0, 1, 2 })
        for (bool highPass : { true, false })
            for (const auto& c : cases)
            {
                const auto cascade = design (1000.0f, c.slope, type, highPass);
                ASSERT_EQ (cascade.count, c.secondOrder + (c.firstOrder ? 1 : 0)) << c.slope;
                for (int i = 0; i < cascade.count; ++i)
                    EXPECT_EQ (isFirstOrder (cascade.sections[i]), c.firstOrder && i == cascade.count - 1) << c.slope;
            }

    for (float off : { 0.0f, -100.0f })
        EXPECT_EQ (design (off, 24, 0, true).count, 0);
}

TEST (OutputFilters, SectionsFollowTheQTables)
{
    struct Case { int type; int slope; std::vector<double> q; };
    const Case cases[] = {
        { 0, 24, { 0.70710678, 0.70710678 } },
        { 0, 48, { 0.70710678, 0.70710678, 0.70710678, 0.70710678 } },
        { 1, 12, { butterworthQ (1, 2) } },
        { 1, 18, { butterworthQ (1, 3) } },
        { 1, 24, { butterworthQ (1, 4), butterworthQ (2, 4) } },
        { 1, 36, { butterworthQ (1, 6), butterworthQ (2, 6), butterworthQ (3, 6) } },
        { 2, 12, { 0.5774 } },
        { 2, 18, { 0.691 } },
        { 2, 24, { 0.5219, 0.8055 } },
        { 2, 30, { 0.5635, 0.9165 } },
        { 2, 36, { 0.5103, 0.6112, 1.0233 } },
        { 2, 48, { 0.506, 0.5596, 0.7109, 1.2258 } },
        { 7, 24, { 0.5219, 0.8055 } },  // unknown types are Bessel
    };

    for (const auto& c : cases)
        for (bool highPass : { true, false })
        {
            const auto cascade = design (2000.0f, c.slope, c.type, highPass);
            for (size_t i = 0; i < c.q.size(); ++i)
            {
                const auto& s = cascade.sections[i];
                ASSERT_FALSE (isFirstOrder (s));
                EXPECT_NEAR (sectionQ (s, 2000.0), c.q[i], 1.0e-3) << "type " << c.type << " slope " << c.slope << " section " << i;
                EXPECT_NEAR (secondOrderCornerHz (s), 2000.0, 0.5);
                // Every section passes its own band at unity and blocks the other end.
                EXPECT_NEAR (std::abs (response (s, highPass ? fs / 2 : 0.0)), 1.0, 1.0e-5);
                EXPECT_LT (std::abs (response (s, highPass ? 0.0 : fs / 2)), 1.0e-5);
            }
        }
}

TEST (OutputFilters, CornersAreKeptBetweenOneHertzAndNinetyEightPercentOfNyquist)
{
    EXPECT_NEAR (secondOrderCornerHz (design (30000.0f, 24, 0, true).sections[0]), 23520.0, 0.5);
    EXPECT_NEAR (secondOrderCornerHz (design (23000.0f, 24, 0, true).sections[0]), 23000.0, 0.5);

    // First-order low-pass: a1 = (K - 1)/(K + 1) with K = tan(w0/2).
    const auto low = design (0.5f, 6, 0, false).sections[0];
    const double k = (1.0 + low.a1) / (1.0 - low.a1);
    EXPECT_NEAR (2.0 * std::atan (k) * fs / (2.0 * pi), 1.0, 0.01);
}

// The point of Linkwitz-Riley: high-pass plus low-pass at one corner sum to a flat
// magnitude, each being -6 dB at the corner.
TEST (OutputFilters, LinkwitzRileyHighAndLowPassSumFlat)
{
    for (float corner : { 80.0f, 2000.0f, 8000.0f })
    {
        const auto hp = design (corner, 24, 0, true);
        const auto lp = design (corner, 24, 0, false);
        EXPECT_NEAR (db (cascadeResponse (lp.sections, lp.count, corner)), -6.02, 0.05);
        EXPECT_NEAR (db (cascadeResponse (hp.sections, hp.count, corner)), -6.02, 0.05);

        for (double f = 10.0; f < 23000.0; f *= 1.05)
        {
            const auto sum = cascadeResponse (hp.sections, hp.count, f) + cascadeResponse (lp.sections, lp.count, f);
            ASSERT_NEAR (db (sum), 0.0, 0.1) << corner << " Hz corner at " << f << " Hz";
        }
    }
}

TEST (OutputFilters, PeakingSectionHasItsGainAtTheCentreAndIsExactIdentityBelowTheThreshold)
{
    for (float gain : { 6.0f, -6.0f, 0.05f, -12.0f })
    {
        Biquad s;
        AudioEngine::designPeaking (s, 1000.0f, gain, AudioEngine::liveEqQ, fs);
        EXPECT_FALSE (s.isIdentity()) << gain;
        EXPECT_NEAR (db (response (s, 1000.0)), gain, 0.01) << gain;
        EXPECT_NEAR (db (response (s, 20.0)), 0.0, 0.05) << gain;
    }

    for (float gain : { 0.04f, -0.0499f, 0.0f })
    {
        Biquad s;
        s.b1 = 0.3f;
        s.x1 = 0.25f;
        s.y2 = -0.5f;
        AudioEngine::designPeaking (s, 1000.0f, gain, 1.41f, fs);
        EXPECT_EQ (s.b0, 1.0f);
        EXPECT_EQ (s.b1, 0.0f);
        EXPECT_EQ (s.b2, 0.0f);
        EXPECT_EQ (s.a1, 0.0f);
        EXPECT_EQ (s.a2, 0.0f);
        EXPECT_EQ (s.x1, 0.25f);  // the state is left alone
        EXPECT_EQ (s.y2, -0.5f);
    }
}

namespace
{
    /** Runs the engine's callback directly (no device) for one block on two outputs. */
    std::vector<float> playBlock (AudioEngine& engine, int numSamples)
    {
        std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
        float* outs[] = { left.data(), right.data() };
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, numSamples, {});
        EXPECT_EQ (left, right);
        return left;
    }

    /** The cookbook peaking section in double, direct form I, as an independent reference. */
    struct ReferencePeaking
    {
        ReferencePeaking (double hz, double gainDb, double q)
        {
            const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * hz / fs;
            const double alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha / a;
            b0 = (1.0 + alpha * a) / a0;
            b1 = -2.0 * std::cos (w0) / a0;
            b2 = (1.0 - alpha * a) / a0;
            a1 = b1;
            a2 = (1.0 - alpha / a) / a0;
        }

        double operator() (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }

        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
}

// Redesigning the parametric bands keeps the state of the bands that remain, starts an
// added band from rest, and raises a Q below 0.05 to 0.05: the output follows
// independent filters that were never interrupted.
TEST (OutputFilters, AddedBandStartsFromRestWhileTheOthersKeepTheirState)
{
    constexpr juce::int64 seed = 99;
    constexpr int block = 256;
    AudioEngine engine;
    engine.setNoiseSeed (seed);
    const PeqBand first { 300.0f, 6.0f, 2.0f }, second { 2500.0f, -9.0f, 1.0f }, added { 6000.0f, 4.0f, 0.01f };
    engine.setCrossover (0.0f, 24, 0, 0.0f, 24, 0, { first, second });
    engine.crossoverEnabled = true;
    ASSERT_TRUE (engine.startOutput (1));

    juce::Random random (seed);
    PinkNoise pink;
    std::vector<ReferencePeaking> bands { { first.hz, first.gainDb, first.q }, { second.hz, second.gainDb, second.q } };
    auto check = [&] (const std::vector<float>& played, int blockIndex)
    {
        for (size_t i = 0; i < played.size(); ++i)
        {
            double y = pink.next (2.0 * random.nextDouble() - 1.0);
            for (auto& band : bands)
                y = band (y);
            ASSERT_NEAR (played[i], y, 2.0e-4) << "block " << blockIndex << " sample " << i;
        }
    };

    for (int b = 0; b < 8; ++b)
        check (playBlock (engine, block), b);

    engine.setCrossover (0.0f, 24, 0, 0.0f, 24, 0, { first, second, added });
    bands.emplace_back (added.hz, added.gainDb, 0.05);
    for (int b = 8; b < 16; ++b)
        check (playBlock (engine, block), b);
}

// Settings that are not numbers (a damaged session) never reach the speakers as NaN: a
// NaN or infinite gain is no gain, a NaN corner switches its cascade off, a NaN Q or centre is
// raised into range like any value below it.
TEST (OutputFilters, NotANumberSettingsKeepTheOutputFinite)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr juce::int64 seed = 7;
    constexpr int block = 512;
    AudioEngine engine;
    engine.setNoiseSeed (seed);

    constexpr float inf = std::numeric_limits<float>::infinity();
    float gains[AudioEngine::numLiveEqBands];
    for (int i = 0; i < AudioEngine::numLiveEqBands; ++i)
        gains[i] = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf);
    engine.setLiveEq (gains);
    engine.liveEqEnabled = true;
    ASSERT_TRUE (engine.startOutput (1));

    // No live-EQ gain is a number: exactly the generator.
    juce::Random random (seed);
    PinkNoise pink;
    const auto played = playBlock (engine, block);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (played[(size_t) i], pink.next (2.0 * random.nextDouble() - 1.0)) << i;

    int count = -1;
    Biquad sections[AudioEngine::maxCascadeSections];
    AudioEngine::designCascade (sections, count, nan, 24, 0, true, fs);
    EXPECT_EQ (count, 0);

    engine.setCrossover (nan, 24, 1, nan, 36, 2,
                         { PeqBand { nan, 6.0f, 1.0f }, PeqBand { 1000.0f, 6.0f, nan }, PeqBand { 1000.0f, nan, 1.0f },
                           PeqBand { 500.0f, inf, 1.0f }, PeqBand { 500.0f, -inf, 1.0f } });
    engine.crossoverEnabled = true;
    for (int b = 0; b < 8; ++b)
        for (float v : playBlock (engine, block))
            ASSERT_TRUE (std::isfinite (v)) << b;
}

// A device start zeroes the pink-noise and live-EQ states and switches the output off:
// the first block after a new start is fresh noise through a filter at rest.
TEST (OutputFilters, DeviceStartPlaysFromRest)
{
    constexpr int block = 512;
    AudioEngine engine;
    engine.audioDeviceAboutToStart (nullptr);
    float gains[AudioEngine::numLiveEqBands] {};
    gains[20] = 9.0f;  // 2 kHz
    engine.setLiveEq (gains);
    engine.liveEqEnabled = true;
    ASSERT_TRUE (engine.startOutput (1));
    for (int b = 0; b < 4; ++b)
        playBlock (engine, block);

    engine.audioDeviceStopped();
    engine.audioDeviceAboutToStart (nullptr);
    EXPECT_FALSE (engine.outputEnabled.load());
    const auto silent = playBlock (engine, block);
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float v) { return v == 0.0f; }));

    constexpr juce::int64 seed = 5;
    engine.setNoiseSeed (seed);
    ASSERT_TRUE (engine.startOutput (1));
    juce::Random random (seed);
    PinkNoise pink;
    ReferencePeaking band (2000.0, 9.0, AudioEngine::liveEqQ);
    const auto played = playBlock (engine, block);
    for (int i = 0; i < block; ++i)
        ASSERT_NEAR (played[(size_t) i], band (pink.next (2.0 * random.nextDouble() - 1.0)), 2.0e-4) << i;
}
