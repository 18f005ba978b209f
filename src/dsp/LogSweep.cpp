#include "dsp/LogSweep.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Longest sweep built: well beyond any measurement, and far from int overflow.
    constexpr double maximumLength = 1 << 28;
}

LogSweep::LogSweep (double rate, int durationMs, double start, double end)
    : sampleRate (rate), durationSec (durationMs / 1000.0), startHz (start), endHz (end)
{
    if (! hasUsableParameters())
        return;

    const double exactLength = durationSec * sampleRate;
    if (exactLength >= maximumLength)
        return;

    const int n = exactLength > minimumLength ? (int) exactLength : minimumLength;
    sweep.assign ((size_t) n, 0.0f);
    inverse.assign ((size_t) n, 0.0f);

    // A sweep of no duration has no rate: keep the minimum length, silent.
    const double L = sweepRate();
    if (L <= 0.0)
        return;

    // The sweep ends wherever its phase happens to be; that step would spread through the
    // deconvolution into the harmonic windows and read as 0.5-0.9 % distortion on a
    // perfectly linear driver. A 1 ms raised-cosine fade-out (the last ~0.7 % of the top
    // octave) removes it; the inverse is built from the faded sweep, so the two still match.
    const int fadeLength = juce::jmin (n / 8, (int) std::lround (0.001 * sampleRate));

    std::vector<double> exact ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        exact[(size_t) i] = std::sin (twoPi * startHz * L * (std::exp (i / (sampleRate * L)) - 1.0));
        const int fromEnd = n - 1 - i;
        if (fromEnd < fadeLength)
            exact[(size_t) i] *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fromEnd / fadeLength);
        sweep[(size_t) i] = (float) exact[(size_t) i];
    }

    for (int i = 0; i < n; ++i)
    {
        const double t = (n - 1 - i) / sampleRate;
        inverse[(size_t) i] = (float) (exact[(size_t) (n - 1 - i)] * std::exp (t / L) / n);
    }
}

bool LogSweep::hasUsableParameters() const noexcept
{
    return sampleRate > 0.0 && std::isfinite (sampleRate)
        && startHz > 0.0 && endHz > startHz && std::isfinite (endHz)
        && std::isfinite (durationSec);
}

double LogSweep::sweepRate() const noexcept
{
    if (! hasUsableParameters() || durationSec <= 0.0)
        return 0.0;
    return durationSec / std::log (endHz / startHz);
}
