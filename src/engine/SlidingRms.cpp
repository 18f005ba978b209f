#include "engine/SlidingRms.h"

#include <algorithm>
#include <cmath>

void SlidingRms::resetKeepingLevel (int windowSamples)
{
    // assign overwrites every element, so a ring that shrinks and grows again holds no
    // stale samples the running sum does not know of.
    samples.assign ((size_t) std::max (1, windowSamples), 0.0f);
    writePos = 0;
    filled = 0;
    sumSquares = 0.0;
}

void SlidingRms::reset (int windowSamples)
{
    resetKeepingLevel (windowSamples);
    levelDb.store (initialLevelDb);
}

void SlidingRms::push (const float* data, int count) noexcept
{
    if (samples.empty() || data == nullptr || count <= 0)
        return;

    const auto n = (int32_t) samples.size();
    float* ring = samples.data();
    for (int i = 0; i < count; ++i)
    {
        const float x = data[i];
        const float old = ring[writePos];
        sumSquares = ((double) x * (double) x - (double) old * (double) old) + sumSquares;
        ring[writePos] = x;
        if (++writePos == n)
        {
            // Once per window the sum starts afresh from the ring, so rounding never
            // builds up: a window of digital silence reads exactly as silence.
            writePos = 0;
            double exact = 0.0;
            for (int32_t j = 0; j < n; ++j)
                exact += (double) ring[j] * (double) ring[j];
            sumSquares = exact;
        }
    }

    filled = (int32_t) std::min ((int64_t) filled + count, (int64_t) n);

    // The running sum drifts; a slightly negative one after loud input and silence is 0.
    const double mean = std::max (sumSquares, 0.0) / (double) std::max (filled, (int32_t) 1);
    levelDb.store ((float) (20.0 * std::log10 (std::sqrt (mean) + 1e-10)));
}

int SlidingRms::windowFor (double sampleRate, double seconds) noexcept
{
    const double n = sampleRate * seconds;
    if (! (n >= 1.0))
        return 1;
    return (int) std::min (n, 1.0e9);
}
