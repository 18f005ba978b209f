#include "dsp/LogSweep.h"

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

    std::vector<double> exact ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        exact[(size_t) i] = std::sin (twoPi * startHz * L * (std::exp (i / (sampleRate * L)) - 1.0));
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
