/*
 * Cuts the incoming samples into fixed windows, turns each into an RMS level in dB and keeps the
 * lowest level of a ring of recent ones. push gathers the squares across calls and endWindow
 * closes a full window. The sums and the ring are plain members, while reading touches just the
 * atomics that endWindow publishes.
 */
#include "engine/HeardLevels.h"

#include <algorithm>
#include <cmath>

void HeardLevels::reset (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    windowLength = std::max (1, (int) (rate * windowSeconds));
    inWindow = 0;
    sumSquares = 0.0;
    historyCount = historyPos = 0;
    windowsHeard.store (0);
    latest.store (-200.0f);
    quietest.store (-200.0f);
}

void HeardLevels::push (const float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;

    for (int i = 0; i < count;)
    {
        // Stops at the window's edge: with 23900 of 24000 samples gathered, a block of 512 is
        // taken as 100, then 412.
        const int n = std::min (count - i, windowLength - inWindow);
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += (double) samples[i + k] * (double) samples[i + k];
        sumSquares += sum;
        inWindow += n;
        i += n;
        if (inWindow >= windowLength)
            endWindow();
    }
}

void HeardLevels::endWindow() noexcept
{
    // The 1e-20 keeps the logarithm finite: a window of zeros gives -200 dB, the same value reset
    // stores.
    const auto level = (float) (10.0 * std::log10 (sumSquares / windowLength + 1e-20));
    inWindow = 0;
    sumSquares = 0.0;

    latest.store (level);
    // Silence still shows as the latest level, but leaves the ring and its lowest value untouched.
    if (level < silenceDb)
        return;

    history[(size_t) historyPos] = level;
    historyPos = (historyPos + 1) % historyWindows;
    historyCount = std::min (historyCount + 1, historyWindows);

    float lowest = level;
    for (int k = 0; k < historyCount; ++k)
        lowest = std::min (lowest, history[(size_t) k]);

    quietest.store (lowest);
    windowsHeard.store (std::min (windowsHeard.load() + 1, historyWindows));
}

HeardLevels::Reading HeardLevels::reading() const noexcept
{
    Reading r;
    r.known = windowsHeard.load() >= 2;
    r.latestDb = latest.load();
    r.quietestDb = quietest.load();
    return r;
}
