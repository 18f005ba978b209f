#include "dsp/BandPower.h"
#include "dsp/SpectrumSmoothing.h"
#include "engine/PinkNoise.h"
#include "engine/SpectrumAnalyser.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;
    constexpr double binHz = fs / 16384.0;

    float atHz (const std::vector<float>& db, double hz)
    {
        const double p = hz / binHz;
        const int k = (int) p;
        return (float) (db[(size_t) k] + (p - k) * (db[(size_t) k + 1] - db[(size_t) k]));
    }

    /** The ISO third-octave centres from 31.5 Hz to 16 kHz (base-ten series). */
    std::vector<double> centres31To16k()
    {
        std::vector<double> c;
        for (int i = -15; i <= 12; ++i)
            c.push_back (1000.0 * std::pow (10.0, i / 10.0));
        return c;
    }

    float spread (const std::vector<float>& db)
    {
        float lo = 1e9f, hi = -1e9f;
        for (double hz : centres31To16k())
        {
            lo = std::min (lo, atHz (db, hz));
            hi = std::max (hi, atHz (db, hz));
        }
        return hi - lo;
    }
}

// A density falling as 1/f (pink) holds c · w · ln 2 in every band w octaves wide, and a
// flat density of p per bin holds p times the band's width in bins (3 dB more per octave).
TEST (BandPower, AnalyticPinkIsFlatAndWhiteRisesThreeDecibelsPerOctave)
{
    for (float width : { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f })
    {
        std::vector<float> pink ((size_t) bins), white ((size_t) bins, -30.0f);
        pink[0] = 0.0f;
        for (int k = 1; k < bins; ++k)
            pink[(size_t) k] = (float) (10.0 * std::log10 (1e-3 / k));
        bandPowerSpectrum (pink, width);
        bandPowerSpectrum (white, width);

        const double pinkTruth = 10.0 * std::log10 (1e-3 * width * std::log (2.0));
        const double span = std::pow (2.0, width / 2.0) - std::pow (2.0, -width / 2.0);
        for (double hz : centres31To16k())
        {
            EXPECT_NEAR (atHz (pink, hz), pinkTruth, 0.15) << "1/" << 1.0f / width << " oct at " << hz << " Hz";
            const double widthInBins = hz / binHz * span;
            EXPECT_NEAR (atHz (white, hz), -30.0 + 10.0 * std::log10 (widthInBins), 0.02)
                << "1/" << 1.0f / width << " oct at " << hz << " Hz";
        }
    }
}

TEST (BandPower, NothingForNoWidthOrTooFewBins)
{
    std::vector<float> spectrum { -10.0f, -20.0f, -30.0f, -40.0f, -50.0f };
    const auto original = spectrum;
    bandPowerSpectrum (spectrum, 0.0f);
    EXPECT_EQ (spectrum, original);

    std::vector<float> three { -10.0f, -20.0f, -30.0f };
    bandPowerSpectrum (three, 1.0f / 3.0f);
    EXPECT_EQ (three, (std::vector<float> { -10.0f, -20.0f, -30.0f }));
}

// A steady tone's band holds the tone's own power: a full-scale sine is 0.5 (−3.01 dB),
// on a bin or between two, in a third-octave and in a 1/24-octave band.
TEST (BandPower, ToneReadsItsOwnPowerThroughTheAnalyser)
{
    for (double hz : { 1000.0, 1000.0 + binHz / 2.0, 5000.0 + binHz / 3.0 })
        for (float width : { 1.0f / 3.0f, 1.0f / 24.0f })
        {
            SpectrumAnalyser analyser (16384);
            std::vector<float> block (16384);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / fs);
            analyser.push (block.data(), (int) block.size());
            std::vector<float> spectrum;
            ASSERT_TRUE (analyser.getSpectrum (spectrum));

            bandPowerSpectrum (spectrum, width);
            const auto k = (size_t) std::lround (hz / binHz);
            EXPECT_NEAR (spectrum[k], -3.01f, 0.1f) << hz << " Hz, 1/" << 1.0f / width << " oct";
        }
}

// Our generator through the engine's analyser, averaged in power over 600 frames: every
// band from 31.5 Hz to 16 kHz reads the same within 0.5 dB, where the mean power of the
// same bins (the smoothing of responses) falls by about 27 dB over those nine octaves.
TEST (BandPower, PinkNoiseGeneratorReadsFlatFrom31HzTo16kHz)
{
    constexpr int n = 16384, frames = 600;
    SpectrumAnalyser analyser (n);
    juce::Random random (20260);
    PinkNoise pink;
    std::vector<float> block ((size_t) n), spectrum;
    std::vector<double> power ((size_t) bins, 0.0);
    for (int f = 0; f < frames; ++f)
    {
        for (auto& s : block)
            s = pink.next (2.0 * random.nextDouble() - 1.0);
        analyser.push (block.data(), n);
        ASSERT_TRUE (analyser.getSpectrum (spectrum));
        for (int k = 0; k < bins; ++k)
            power[(size_t) k] += std::pow (10.0, spectrum[(size_t) k] / 10.0) / frames;
    }

    std::vector<float> mean ((size_t) bins);
    for (int k = 0; k < bins; ++k)
        mean[(size_t) k] = (float) (10.0 * std::log10 (power[(size_t) k]));

    for (float width : { 1.0f / 3.0f, 1.0f / 6.0f })
    {
        auto band = mean, smoothed = mean;
        bandPowerSpectrum (band, width);
        smoothSpectrum (smoothed, width);

        const auto reference = atHz (band, 1000.0);
        for (double hz : centres31To16k())
            EXPECT_NEAR (atHz (band, hz), reference, 0.5) << "1/" << 1.0f / width << " oct at " << hz << " Hz";
        EXPECT_NEAR (atHz (smoothed, 31.5) - atHz (smoothed, 16000.0), 27.1, 1.0);
        std::printf ("pink noise 31.5 Hz-16 kHz, 1/%d oct: band power spread %.2f dB, mean-power smoothing spread %.2f dB\n",
                     (int) std::lround (1.0f / width), spread (band), spread (smoothed));
    }
}
