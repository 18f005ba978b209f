/*
 * Estimates speech intelligibility from an impulse response. speechTransmissionIndex transforms
 * the response once, cuts each octave band out of that spectrum and squares the band's time signal
 * into an energy envelope. goertzel then measures how much of each modulation frequency survives
 * in the envelope. The resulting apparent SNRs are averaged into one index per band, and the plain
 * mean over the usable bands is graded by stiGrade.
 */
#include "dsp/RoomAcoustics.h"

#include "dsp/FftCache.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace RoomAcoustics
{
// Runs a two-term recurrence over the samples and takes the magnitude from its last two states.
// The result is not divided by the count, and the frequency need not fall on an FFT bin.
double goertzel (const std::vector<double>& samples, int count, double freqHz, double sampleRate)
{
    const int n = std::min (count, (int) samples.size());
    if (n <= 0)
        return 0.0;

    const double w = 2.0 * juce::MathConstants<double>::pi * freqHz / sampleRate;
    const double c = std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = samples[(size_t) i] + 2.0 * c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - c * s2, im = std::sin (w) * s2;
    return std::sqrt (re * re + im * im);
}

// Limits are inclusive and tested from the top down, so 0.6 is "Good"; NaN fails every test and
// ends as "Bad".
const char* stiGrade (float sti)
{
    if (sti >= 0.75f) return "Excellent";
    if (sti >= 0.6f)  return "Good";
    if (sti >= 0.45f) return "Fair";
    if (sti >= 0.3f)  return "Poor";
    return "Bad";
}

StiResult speechTransmissionIndex (const float* samples, int count, double sampleRate)
{
    if (samples == nullptr || count < 64 || ! (sampleRate > 0.0))
        return {};

    // Rounds up to a power of two: 48000 samples take order 16, a transform of 65536, with zeros
    // after the response.
    int order = 1;
    while ((1 << order) < count)
        ++order;
    const int size = 1 << order;
    const auto& fft = cachedFft (order);

    std::vector<float> spectrum (2 * (size_t) size, 0.0f);
    std::copy (samples, samples + count, spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data());

    const double binHz = sampleRate / size;
    const double sqrt2 = std::sqrt (2.0);
    std::vector<float> band (2 * (size_t) size);
    std::vector<double> envelope ((size_t) count);

    double tiSum = 0.0;
    int bands = 0;
    for (double centre : stiOctaveCentres)
    {
        // A band reaching past Nyquist is left out of the mean rather than scored cut short.
        if (centre * sqrt2 > sampleRate / 2.0)
            continue;

        const int lo = (int) std::clamp (std::floor (centre / sqrt2 / binHz), 0.0, (double) (size / 2));
        const int hi = (int) std::clamp (std::ceil (centre * sqrt2 / binHz), 0.0, (double) (size / 2));
        std::fill (band.begin(), band.end(), 0.0f);
        // Each bin is a re/im pair, so the extra 2 includes bin hi itself.
        std::copy (spectrum.begin() + 2 * lo, spectrum.begin() + 2 * hi + 2, band.begin() + 2 * lo);
        fft.performRealOnlyInverseTransform (band.data());

        double energy = 0.0;
        for (int i = 0; i < count; ++i)
        {
            envelope[(size_t) i] = (double) band[(size_t) i] * band[(size_t) i];
            energy += envelope[(size_t) i];
        }
        if (energy < 1.0e-20 || ! std::isfinite (energy)) // silent, or samples that are not numbers
            continue;

        // Modulation transfer of the band's energy envelope, as an apparent SNR.
        double snrSum = 0.0;
        for (double fm : modulationFrequencies)
        {
            // At 0 Hz goertzel would return the envelope's sum, so dividing by energy makes 1 mean
            // full modulation. For m = 0.5 the SNR is 0 dB, which alone would give an index of
            // 0.5; the 1e-9 avoids a division by zero at m = 1.
            const double m = std::clamp (goertzel (envelope, count, fm, sampleRate) / energy, 1.0e-6, 1.0);
            snrSum += std::clamp (10.0 * std::log10 (m / (1.0 - m + 1.0e-9)), -15.0, 15.0);
        }
        tiSum += std::clamp ((snrSum / (double) modulationFrequencies.size() + 15.0) / 30.0, 0.0, 1.0);
        ++bands;
    }

    // With every band skipped there is nothing to average, so the default result is returned.
    if (bands == 0)
        return {};
    const float sti = (float) (tiSum / bands);
    return { sti, stiGrade (sti) };
}
} // namespace RoomAcoustics
