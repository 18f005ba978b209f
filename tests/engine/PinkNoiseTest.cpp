/*
 * Feeds white noise through a pink-noise filter one sample at a time and checks its first output,
 * its fixed reference level, its repeatability and the slope of its spectrum. A generator's output
 * depends on the samples it was given before, so the stream is defined by the seed of the
 * juce::Random that feeds it together with the number of calls made so far.
 */
#include "engine/PinkNoise.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

TEST (PinkNoise, FirstSampleIsTheSumOfTheInputCoefficients)
{
    for (double white : { 1.0, -1.0, 0.37, -0.0625 })
    {
        // A new generator for each value, because a used one would add what earlier samples left
        // behind. From rest the output is proportional to the input: 1.0 gives 1.6471856 * 0.11,
        // about 0.1812.
        PinkNoise pink;
        EXPECT_FLOAT_EQ (pink.next (white), (float) (1.6471856 * white * 0.11)) << white;
    }
}

TEST (PinkNoise, ReferenceRmsIsFixedAndIndependentOfOtherRandomSources)
{
    const float first = pinkNoiseReferenceRmsDb();
    EXPECT_NEAR (first, -14.15f, 0.005f);

    // If the reference were measured with noise from this shared generator, reseeding and
    // advancing it would change the result and break the exact comparisons below.
    juce::Random::getSystemRandom().setSeed (12345);
    for (int i = 0; i < 1000; ++i)
        juce::Random::getSystemRandom().nextDouble();

    EXPECT_EQ (pinkNoiseReferenceRmsDb(), first);
    EXPECT_EQ (computePinkNoiseRmsDb(), first);
}

TEST (PinkNoise, SameSeedGivesTheSameStream)
{
    juce::Random r1 (99), r2 (99);
    PinkNoise p1, p2;
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (p1.next (2.0 * r1.nextDouble() - 1.0), p2.next (2.0 * r2.nextDouble() - 1.0));
}

// Averaged power spectrum (Welch, Hann, 50 % overlap): every third-octave band from 20 Hz
// to 20 kHz holds the same power within 0.5 dB, i.e. the density falls 10 dB per decade.
TEST (PinkNoise, SpectrumFallsTenDecibelsPerDecade)
{
    constexpr double fs = 48000.0;
    constexpr int order = 16, n = 1 << order, hop = n / 2, frames = 120;
    // Half-overlapped frames advance by 32768, so 120 of them need 121 hops, and the last one ends
    // exactly at the end of the signal.
    const int total = hop * (frames + 1);

    juce::Random random (424242);
    PinkNoise pink;
    std::vector<float> signal ((size_t) total);
    for (auto& s : signal)
        s = pink.next (2.0 * random.nextDouble() - 1.0);

    juce::dsp::FFT fft (order);
    std::vector<float> buffer (2 * (size_t) n);
    std::vector<double> power ((size_t) n / 2 + 1, 0.0);

    for (int f = 0; f < frames; ++f)
    {
        // The transform works in place, so the buffer still holds the previous frame's spectrum.
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
            buffer[(size_t) i] = (float) (signal[(size_t) (f * hop + i)] * w);
        }
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        for (int k = 0; k <= n / 2; ++k)
            power[(size_t) k] += (double) buffer[(size_t) (2 * k)] * buffer[(size_t) (2 * k)]
                               + (double) buffer[(size_t) (2 * k + 1)] * buffer[(size_t) (2 * k + 1)];
    }

    const auto bandDb = [&] (double centre)
    {
        const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = centre * std::pow (2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (int k = 1; k <= n / 2; ++k)
        {
            // Bins are about 0.73 Hz apart, which leaves six in the lowest band near 20 Hz; the
            // long transform is needed there.
            const double f = k * fs / n;
            if (f >= lo && f < hi)
                sum += power[(size_t) k];
        }
        return 10.0 * std::log10 (sum);
    };

    // Comparing with the 1 kHz band cancels the scale of the window, the transform and the frame
    // count.
    const double reference = bandDb (1000.0);
    for (int i = -17; i <= 13; ++i)
    {
        const double centre = 1000.0 * std::pow (10.0, i / 10.0);
        EXPECT_NEAR (bandDb (centre) - reference, 0.0, 0.5) << centre << " Hz";
    }
}
