/*
 * Splits a measured phase into the part its magnitude implies and the remainder. The dB level is
 * floored and turned into natural logarithms, then a real cepstrum folded to its causal half
 * yields the minimum phase in radians. computeExcessPhase subtracts that from the measurement,
 * unwraps the difference and differentiates it into a group delay and a mid-band median. An empty
 * vector from either minimum-phase function means no result, and computeExcessPhase then returns
 * with valid still false.
 */
#include "dsp/PhaseAnalysis.h"

#include "dsp/FftCache.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

float wrapDegrees (float degrees)
{
    // fmod keeps the sign of its dividend, so negative remainders need the shift below: -190 gives
    // -10, then 350, and returns 170. An input of 180 returns -180.
    float r = std::fmod (degrees + 180.0f, 360.0f);
    if (r < 0.0f)
        r += 360.0f;
    // A remainder just below 0 rounds up to 360 when shifted: that is the start of the range.
    if (r >= 360.0f)
        r = 0.0f;
    return r - 180.0f;
}

std::vector<double> minimumPhaseFromLnMagnitude (const std::vector<double>& lnMagnitude)
{
    const int n = (int) lnMagnitude.size();
    if (n <= 3)
        return {};

    int order = 1;
    // The bins are one half of a symmetric spectrum, so 513 bins need 1024 points; 600 bins need
    // 1198 and get 2048.
    while ((1 << order) < 2 * n - 2)
        ++order;
    const int fftSize = 1 << order;

    using Complex = juce::dsp::Complex<float>;
    std::vector<Complex> spectrum ((size_t) fftSize), cepstrum ((size_t) fftSize);
    // The upper half mirrors the lower, which keeps the cepstrum real. Where the size was rounded
    // up, the last bin's level is held to the half-way point.
    for (int j = 0; j < fftSize; ++j)
        spectrum[(size_t) j] = Complex ((float) lnMagnitude[(size_t) std::min (j <= fftSize / 2 ? j : fftSize - j, n - 1)], 0.0f);

    const auto& fft = cachedFft (order);
    fft.perform (spectrum.data(), cepstrum.data(), true);

    // Fold the cepstrum onto positive quefrencies: the causal (minimum-phase) part.
    for (int j = 1; j < fftSize / 2; ++j)
        cepstrum[(size_t) j] *= 2.0f;
    // Index 0 and the half-way index are their own mirror images, so they are neither doubled nor
    // cleared.
    for (int j = fftSize / 2 + 1; j < fftSize; ++j)
        cepstrum[(size_t) j] = Complex();

    fft.perform (cepstrum.data(), spectrum.data(), false);

    std::vector<double> phase ((size_t) n);
    for (int k = 0; k < n; ++k)
        phase[(size_t) k] = spectrum[(size_t) k].imag();
    return phase;
}

std::vector<float> minimumPhaseFromMagnitude (const std::vector<float>& magnitudeDb, int& count)
{
    count = 0;
    const int n = (int) magnitudeDb.size();
    if (n <= 3)
        return {};

    float maxDb = -std::numeric_limits<float>::infinity();
    for (float v : magnitudeDb)
        if (std::isfinite (v))
            maxDb = std::max (maxDb, v);
    // Without one finite level there is no peak to set the floor from.
    if (! std::isfinite (maxDb))
        return {};

    // A zero in the magnitude has no logarithm: hold such bins 320 dB below the peak.
    const float floorDb = maxDb - 320.0f;
    const float dbToLn = std::log (10.0f) / 20.0f;
    std::vector<double> lnMagnitude ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float db = magnitudeDb[(size_t) i];
        lnMagnitude[(size_t) i] = dbToLn * (std::isfinite (db) ? std::max (db, floorDb) : floorDb);
    }

    const auto phase = minimumPhaseFromLnMagnitude (lnMagnitude);
    count = n;
    return std::vector<float> (phase.begin(), phase.end());
}

ExcessPhaseResult computeExcessPhase (const std::vector<float>& magnitudeDb,
                                      const std::vector<float>& phaseDeg,
                                      double sampleRate)
{
    ExcessPhaseResult result;
    const int n = (int) magnitudeDb.size();
    if (n < 8 || phaseDeg.size() != magnitudeDb.size() || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    int count = 0;
    const auto minPhase = minimumPhaseFromMagnitude (magnitudeDb, count);
    if (minPhase.empty())
        return result;

    result.minPhaseDeg.resize ((size_t) n);
    result.excessPhaseDeg.resize ((size_t) n);
    result.excessGroupDelayMs.resize ((size_t) n);

    const float radToDeg = 180.0f / 3.1415927f;
    for (int k = 0; k < n; ++k)
    {
        const float m = minPhase[(size_t) k] * radToDeg;
        result.minPhaseDeg[(size_t) k] = wrapDegrees (m);
        result.excessPhaseDeg[(size_t) k] = wrapDegrees (phaseDeg[(size_t) k] - m);
    }

    std::vector<double> unwrapped ((size_t) n);
    unwrapped[0] = result.excessPhaseDeg[0];
    for (int j = 1; j < n; ++j)
    {
        double d = (double) result.excessPhaseDeg[(size_t) j] - (double) result.excessPhaseDeg[(size_t) j - 1];
        // Takes the shorter way round: from 170 to -170 is a step of +20, not -340. This holds
        // while the true change between neighbouring bins stays below 180 degrees.
        while (d > 180.0)
            d -= 360.0;
        while (d < -180.0)
            d += 360.0;
        unwrapped[(size_t) j] = unwrapped[(size_t) j - 1] + d;
    }

    // A centred difference over a few bins steadies the derivative of a noisy phase.
    const double df = sampleRate * 0.5 / (n - 1);
    const int h = std::max (1, n / 512);
    std::vector<float> midBand;
    for (int k = 0; k < n; ++k)
    {
        // At both ends the difference becomes one-sided, and span shrinks with it.
        const int hi = std::min (k + h, n - 1);
        const int lo = std::max (k - h, 0);
        const double span = (hi - lo) * df;
        // Delay is the negative phase slope: a fall of 3.6 degrees over 10 Hz is 1 ms.
        const double delayMs = span > 0.0 ? (unwrapped[(size_t) hi] - unwrapped[(size_t) lo]) / -360.0 / span * 1000.0
                                          : 0.0;
        result.excessGroupDelayMs[(size_t) k] = (float) delayMs;

        const double hz = k * df;
        if (hz >= 200.0 && hz <= 5000.0 && std::isfinite (delayMs)) // a NaN would break the ordering
            midBand.push_back ((float) delayMs);
    }

    if (! midBand.empty())
    {
        // With an even count this is the upper of the two middle values.
        const auto mid = midBand.begin() + (std::ptrdiff_t) (midBand.size() / 2);
        std::nth_element (midBand.begin(), mid, midBand.end());
        result.medianExcessDelayMs = *mid;
    }

    result.valid = true;
    return result;
}
