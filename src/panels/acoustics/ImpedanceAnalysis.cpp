/*
 * Derives a driver's impedance curve from two captures of one sweep and reads its minimum and
 * resonance. makeSweep supplies the signal and targetLength the recording length; compute turns
 * the captures into a Curve, figures reduces that to a few numbers and resultText words them.
 * Nothing is stored between the steps, so the caller must pass the same sample rate to the first
 * three for the bin frequencies to be right.
 */
#include "panels/acoustics/ImpedanceAnalysis.h"

#include "dsp/FftCache.h"

#include <cmath>
#include <algorithm>

namespace ImpedanceAnalysis
{
    std::vector<float> makeSweep (double sampleRate)
    {
        const int n = (int) std::floor (2.0 * sampleRate);
        // Time constant of the exponential, 2 s / ln 1000 or about 0.29 s. The phase's derivative
        // is 20 * exp (t / rate) Hz, which reaches 20 * 1000 = 20 kHz at the end.
        const double rate = (n / sampleRate) / std::log (1000.0);
        std::vector<float> sweep ((size_t) juce::jmax (0, n));
        for (int i = 0; i < n; ++i)
            sweep[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 20.0 * rate
                                                          * (std::exp (i / (sampleRate * rate)) - 1.0)));
        return sweep;
    }

    int targetLength (double sampleRate)
    {
        // The first term matches makeSweep's length exactly because it is floored by itself. At 48
        // kHz: 96000 + 14400 = 110400 samples.
        return (int) std::floor (2.0 * sampleRate) + (int) std::floor (0.3 * sampleRate);
    }

    Curve compute (const std::vector<float>& speaker, const std::vector<float>& reference, size_t sweepLength,
                   double sampleRate, float referenceOhms)
    {
        Curve curve;
        const size_t n = std::min ({ speaker.size(), reference.size(), sweepLength });
        if (n == 0)
            return curve;

        int order = 1;
        // Smallest power of two holding twice the samples, the rest being zero padding: 96000
        // samples need 192000, so order 18 and 262144 points, about 0.18 Hz per bin at 48 kHz.
        while (((size_t) 1 << order) < 2 * n)
            ++order;
        const int m = 1 << order;

        // The real-only transform works in place and needs room for twice its size in floats; bin
        // j comes back as the pair 2j, 2j + 1.
        std::vector<float> v1 ((size_t) (2 * m), 0.0f), v2 ((size_t) (2 * m), 0.0f);
        std::copy (speaker.begin(), speaker.begin() + (long) n, v1.begin());
        std::copy (reference.begin(), reference.begin() + (long) n, v2.begin());
        const auto& fft = cachedFft (order);
        fft.performRealOnlyForwardTransform (v1.data(), true);
        fft.performRealOnlyForwardTransform (v2.data(), true);

        const float binHz = (float) (sampleRate / m);
        for (int j = 1; j <= m / 2; ++j)
        {
            const float f = (float) j * binHz;
            if (f < 20.0f || f > 20000.0f)
                continue;

            const float re1 = v1[(size_t) (2 * j)], im1 = v1[(size_t) (2 * j + 1)];
            const float re2 = v2[(size_t) (2 * j)], im2 = v2[(size_t) (2 * j + 1)];
            // The same current flows through driver and resistor, so the voltage ratio times the
            // resistance is |Z|. The tiny offsets keep the division finite; a bin silent in both
            // captures reads referenceOhms.
            const float mag = (std::sqrt (re1 * re1 + im1 * im1) + 1.0e-12f) / (std::sqrt (re2 * re2 + im2 * im2) + 1.0e-12f);
            curve.freqHz.push_back (f);
            curve.ohms.push_back (mag * referenceOhms);
            // Angle of speaker times the conjugate of reference, which needs no division. It is
            // positive when the speaker voltage leads, and stays within ±180 degrees without
            // unwrapping.
            curve.phaseDeg.push_back (std::atan2 (re2 * im1 - im2 * re1, re1 * re2 + im1 * im2) * 180.0f / juce::MathConstants<float>::pi);
        }
        return curve;
    }

    Figures figures (const Curve& curve)
    {
        Figures result;
        const auto& z = curve.ohms;
        const int points = (int) z.size();
        if (points == 0)
            return result;

        result.minimumOhms = *std::min_element (z.begin(), z.end());
        // Too few points for a peak search, or a minimum that cannot serve as a base for the 15 %
        // rule: the minimum is still reported, without a resonance.
        if (points < 16 || result.minimumOhms <= 0.0f)
            return result;

        // The neighbourhood is a hundredth of the logarithmic 20 Hz - 20 kHz axis either
        // side (about a tenth of an octave), at least 3 points. A hundredth of the points of
        // a linear FFT grid would be some 200 Hz wide and hide every woofer's resonance.
        const float ratio = std::pow (1000.0f, 0.01f);
        const auto& f = curve.freqHz;
        float best = 0.0f;

        for (int k = 3; k < points - 4; ++k)
        {
            const float v = z[(size_t) k];
            // With a minimum of 6 ohms a peak must reach 6.9. Equal neighbours pass, so a flat top
            // is not lost.
            if (v < 1.15f * result.minimumOhms || v < z[(size_t) (k - 1)] || v < z[(size_t) (k + 1)])
                continue;

            // The ratio is about 1.07, so a peak at 60 Hz is compared over roughly 56 to 64 Hz.
            // The binary searches need freqHz in ascending order, as compute delivers it.
            const int lo = juce::jmin (k - 3, (int) (std::upper_bound (f.begin(), f.end(), f[(size_t) k] / ratio) - f.begin()) - 1);
            const int hi = juce::jmax (k + 3, (int) (std::lower_bound (f.begin(), f.end(), f[(size_t) k] * ratio) - f.begin()));
            // A window that runs off the curve disqualifies the point, so a rise towards either
            // end of the range is not taken for a resonance.
            if (lo < 0 || hi >= points - 1 || ! (v > z[(size_t) lo] && v > z[(size_t) hi]))
                continue;

            bool highest = true;
            for (int i = lo + 1; i < hi && highest; ++i)
                highest = z[(size_t) i] <= v;

            // The strict comparison keeps the lowest frequency among equally high peaks.
            if (highest && (! result.hasResonance || v > best))
            {
                best = v;
                result.hasResonance = true;
                result.resonanceHz = f[(size_t) k];
            }
        }
        return result;
    }

    juce::String resultText (const Figures& f)
    {
        const auto fs = f.hasResonance ? "Fs = " + juce::String (f.resonanceHz, 1) + " Hz"
                                       : juce::String::fromUTF8 ("Fs: 측정 범위 안에 공진 없음");
        return fs + "  |  Z_min = " + juce::String (f.minimumOhms, 1) + " Ohm";
    }
}
