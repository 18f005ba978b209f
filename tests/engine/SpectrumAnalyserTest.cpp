#include "dsp/SpectrumDb.h"
#include "engine/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    std::vector<float> sine (int count, double cyclesPerSample, float amplitude)
    {
        std::vector<float> s ((size_t) count);
        for (int i = 0; i < count; ++i)
            s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i);
        return s;
    }
}

TEST (SpectrumAnalyser, SizeGrowsToThePowerOfTwoAbove)
{
    SpectrumAnalyser a (10000);
    EXPECT_EQ (a.size, 16384);
    EXPECT_EQ (a.getNumBins(), 8193);
    EXPECT_EQ (SpectrumAnalyser (1024).size, 1024);
}

// Sizes below 4 have a Hann window of zeros (or none): they grow to 4 points, whose
// spectrum is finite: silence on the floor, a constant at DC.
TEST (SpectrumAnalyser, TinySizesGrowToFourPoints)
{
    for (int requested : { -5, 0, 1, 2, 3 })
    {
        SpectrumAnalyser a (requested);
        EXPECT_EQ (a.size, 4) << requested;
        EXPECT_EQ (a.getNumBins(), 3) << requested;

        std::vector<float> out;
        const float silence[4] {};
        a.push (silence, 4);
        ASSERT_TRUE (a.getSpectrum (out));
        ASSERT_EQ (out.size(), 3u);
        for (float v : out)
            EXPECT_FLOAT_EQ (v, -200.0f) << requested;

        // Window 0, 3/4, 3/4, 0: Σw = 1.5, Σw² = 9/8, so DC of 1 reads 1.5 · (1 / √(9/16)) / 2 = 1.
        const float ones[4] { 1.0f, 1.0f, 1.0f, 1.0f };
        a.push (ones, 4);
        ASSERT_TRUE (a.getSpectrum (out));
        EXPECT_NEAR (out[0], 0.0f, 1.0e-4f) << requested;
    }
}

// A failing input may deliver NaN or infinity: those samples count as silence, so the
// spectrum stays that of the rest of the signal instead of turning NaN in every bin.
TEST (SpectrumAnalyser, NonFiniteSamplesCountAsSilence)
{
    constexpr int n = 1024;
    const auto s = sine (n, 64.0 / n, 0.5f);
    auto withZeros = s, withNonFinite = s;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 3; ++i)
    {
        withZeros[(size_t) (100 + 300 * i)] = 0.0f;
        withNonFinite[(size_t) (100 + 300 * i)] = bad[i];
    }

    SpectrumAnalyser clean (n), faulty (n);
    clean.push (withZeros.data(), n);
    faulty.push (withNonFinite.data(), n);
    std::vector<float> expected, out;
    ASSERT_TRUE (clean.getSpectrum (expected));
    ASSERT_TRUE (faulty.getSpectrum (out));
    EXPECT_EQ (out, expected);
    EXPECT_NEAR (out[64], 20.0 * std::log10 (0.5 * 0.5774), 0.05);
}

TEST (SpectrumAnalyser, NoSpectrumUntilFullThenEveryPushPublishes)
{
    SpectrumAnalyser a (16384);
    std::vector<float> out { 1.0f };
    const std::vector<float> block (16383, 0.0f);

    a.push (block.data(), (int) block.size());
    EXPECT_FALSE (a.getSpectrum (out));
    EXPECT_EQ (out.size(), 1u);  // untouched while empty

    const float one = 0.0f;
    a.push (&one, 1);
    ASSERT_TRUE (a.getSpectrum (out));
    ASSERT_EQ (out.size(), 8193u);
    for (float v : out)
        ASSERT_FLOAT_EQ (v, -200.0f);  // silence sits on the 1e-10 floor
}

TEST (SpectrumAnalyser, FullScaleSineOnABinReadsMinus4Point77Db)
{
    constexpr int n = 16384, bin = 1000;
    SpectrumAnalyser a (n);
    const auto s = sine (n, (double) bin / n, 1.0f);
    a.push (s.data(), n);

    std::vector<float> out;
    ASSERT_TRUE (a.getSpectrum (out));
    EXPECT_NEAR (out[bin], 20.0 * std::log10 (0.5774), 0.01);
    EXPECT_LT (out[bin + 3], -100.0f);  // Hann leakage ends after two bins

    // The level follows the amplitude to float precision all the way down to the floor:
    // the sine scaled by a reads 20 log10 a dB below the full-scale one.
    const float fullScale = out[bin];
    for (int i = 1; i <= 60; ++i)
    {
        const double amplitude = std::pow (10.0, -i / 7.0);
        auto scaled = s;
        for (auto& v : scaled)
            v = (float) (v * amplitude);
        a.push (scaled.data(), n);
        ASSERT_TRUE (a.getSpectrum (out));
        ASSERT_NEAR (out[bin] - fullScale, 20.0 * std::log10 (amplitude), 2.0e-4) << amplitude;
    }
}

TEST (SpectrumAnalyser, OnlyTheNewestSamplesCount)
{
    constexpr int n = 4096;
    SpectrumAnalyser a (n);

    // A block longer than N: its loud first part must not reach the spectrum.
    auto block = sine (3 * n, 0.1, 1.0f);
    std::fill (block.begin() + 2 * n, block.end(), 0.0f);
    a.push (block.data(), (int) block.size());

    std::vector<float> out;
    ASSERT_TRUE (a.getSpectrum (out));
    EXPECT_FLOAT_EQ (*std::max_element (out.begin(), out.end()), -200.0f);

    // Pushes of different sizes join: 100 + 3996 samples of a sine make one clean frame.
    const auto s = sine (n, 256.0 / n, 0.5f);
    a.push (s.data(), 100);
    a.push (s.data() + 100, n - 100);
    ASSERT_TRUE (a.getSpectrum (out));
    EXPECT_NEAR (out[256], 20.0 * std::log10 (0.5 * 0.5774), 0.01);
}

TEST (SpectrumAnalyser, ResetWaitsForAFullNewFrame)
{
    constexpr int n = 1024;
    SpectrumAnalyser a (n);
    const auto s = sine (n, 0.25, 1.0f);
    a.push (s.data(), n);

    std::vector<float> out;
    ASSERT_TRUE (a.getSpectrum (out));

    a.reset();
    EXPECT_FALSE (a.getSpectrum (out));
    a.push (s.data(), n - 1);
    EXPECT_FALSE (a.getSpectrum (out));
    a.push (s.data(), 1);
    EXPECT_TRUE (a.getSpectrum (out));
}

// A reset from the message thread while the audio thread pushes never shows a stale or
// torn frame: once the producer has pushed N samples after the reset, the spectrum is
// that of the new signal only.
TEST (SpectrumAnalyser, ResetRacingPushesStaysConsistent)
{
    constexpr int n = 2048;
    SpectrumAnalyser a (n);
    std::atomic<bool> done { false };
    const auto loud = sine (256, 0.125, 1.0f);

    std::thread producer ([&] {
        while (! done.load())
            a.push (loud.data(), (int) loud.size());
    });

    std::vector<float> out;
    for (int i = 0; i < 2000; ++i)
    {
        a.reset();
        if (a.getSpectrum (out))
        {
            ASSERT_EQ (out.size(), (size_t) n / 2 + 1);
        }
    }

    done = true;
    producer.join();

    a.reset();
    const std::vector<float> quiet (n, 0.0f);
    a.push (quiet.data(), n);
    ASSERT_TRUE (a.getSpectrum (out));
    EXPECT_FLOAT_EQ (*std::max_element (out.begin(), out.end()), -200.0f);
}

// An audio-thread pusher that completes frames as fast as it can, against a reader that
// copies continuously: every spectrum read is one whole frame. Each frame holds two sines
// of one amplitude, one low and one high in the band, and the amplitude changes every
// frame, so a copy that mixed two frames would show two different peak levels. (Run under
// the thread sanitizer, the same test checks the hand-over itself.)
TEST (SpectrumAnalyser, ReaderPreemptedAcrossPushesNeverSeesAMixedFrame)
{
    constexpr int n = 256;
    SpectrumAnalyser a (n);
    std::vector<std::vector<float>> frames;
    for (int j = 0; j < 8; ++j)
    {
        const float amplitude = 0.1f * (float) (j + 1);
        const auto low = sine (n, 8.0 / n, amplitude), high = sine (n, 120.0 / n, amplitude);
        frames.emplace_back (n);
        for (int i = 0; i < n; ++i)
            frames.back()[(size_t) i] = low[(size_t) i] + high[(size_t) i];
    }

    std::atomic<bool> done { false };
    std::thread audioThread ([&] {
        for (int k = 0; ! done.load(); ++k)
            a.push (frames[(size_t) (k % 8)].data(), n);
    });

    std::vector<float> out;
    int read = 0;
    for (int i = 0; read < 5000 && i < 100000000; ++i)
        if (a.getSpectrum (out))
        {
            ++read;
            ASSERT_NEAR (out[8], out[120], 0.01f) << "read " << i;
        }

    done = true;
    audioThread.join();
    EXPECT_EQ (read, 5000);
}

TEST (SpectrumAnalyser, DecibelConversionMatchesTheDefinition)
{
    // 20·log10(max(1e-10, |X|·scale)) over magnitudes from far below the floor to far above 1.
    std::vector<float> bins;
    for (int e = -14; e <= 4; ++e)
        for (float m : { 1.0f, 2.5f, 7.0f })
        {
            bins.push_back (m * std::pow (10.0f, (float) e) * 0.6f);
            bins.push_back (-m * std::pow (10.0f, (float) e) * 0.8f);  // |X| = m·10^e
        }

    const int n = (int) bins.size() / 2;
    std::vector<float> db ((size_t) n);
    const float scale = 0.37f;
    powerSpectrumToDb (bins.data(), db.data(), n, scale * scale, 1.0e-20f);

    for (int k = 0; k < n; ++k)
    {
        const double magnitude = std::hypot ((double) bins[(size_t) (2 * k)], (double) bins[(size_t) (2 * k + 1)]);
        const double expected = 20.0 * std::log10 (std::max (1.0e-10, magnitude * scale));
        EXPECT_NEAR (db[(size_t) k], expected, 1.0e-4) << magnitude;
    }
}

// The transform runs when a reader asks, on the newest N samples: whatever the block
// sizes and however often it is read, each read equals the Hann-windowed spectrum of
// exactly the last N samples pushed, computed here as a direct DFT in double.
TEST (SpectrumAnalyser, EveryReadIsTheSpectrumOfTheNewestSamples)
{
    constexpr int n = 256;
    SpectrumAnalyser a (n);
    juce::Random random (11);
    std::vector<float> history;

    const auto expectNewest = [&] (const std::vector<float>& out, int read)
    {
        const float* x = history.data() + history.size() - n;
        double sumSquares = 0.0;
        std::vector<double> w (n);
        for (int i = 0; i < n; ++i)
        {
            w[(size_t) i] = 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1)));
            sumSquares += w[(size_t) i] * w[(size_t) i];
        }
        const double scale = 1.0 / std::sqrt (2.0 * sumSquares / n) / (n / 2);
        for (int k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                re += w[(size_t) i] * x[i] * std::cos (2.0 * juce::MathConstants<double>::pi * k * i / n);
                im -= w[(size_t) i] * x[i] * std::sin (2.0 * juce::MathConstants<double>::pi * k * i / n);
            }
            const double db = 20.0 * std::log10 (std::max (1.0e-10, std::hypot (re, im) * scale));
            ASSERT_NEAR (out[(size_t) k], db, db > -100.0 ? 1.0e-3 : 0.5) << "read " << read << " bin " << k;
        }
    };

    std::vector<float> out;
    for (int read = 0; read < 40; ++read)
    {
        // One to three blocks of 1 … 400 samples between reads, some longer than N.
        for (int b = 0, blocks = 1 + random.nextInt (3); b < blocks; ++b)
        {
            std::vector<float> block ((size_t) (1 + random.nextInt (400)));
            const float level = std::pow (10.0f, -3.0f * random.nextFloat());
            for (auto& v : block)
                v = level * (2.0f * random.nextFloat() - 1.0f);
            a.push (block.data(), (int) block.size());
            history.insert (history.end(), block.begin(), block.end());
        }

        if ((int) history.size() < n)
        {
            EXPECT_FALSE (a.getSpectrum (out));
            continue;
        }
        ASSERT_TRUE (a.getSpectrum (out));
        ASSERT_EQ (out.size(), (size_t) n / 2 + 1);
        expectNewest (out, read);

        // A second reader of the same samples gets the same spectrum.
        std::vector<float> again;
        ASSERT_TRUE (a.getSpectrum (again));
        EXPECT_EQ (again, out);
    }
}
