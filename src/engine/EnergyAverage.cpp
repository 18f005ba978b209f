/*
 * Sums squared samples on the audio thread and publishes their running mean through a sequence
 * counter, so read gets a matching level and duration without locking. A restart only raises a
 * number; push notices it at its next block and clears the sums.
 */
#include "engine/EnergyAverage.h"

#include <algorithm>
#include <cmath>

void EnergyAverage::prepare (int settleSamples, double sampleRate) noexcept
{
    settle = std::max (0, settleSamples);
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    begin (restart());
}

void EnergyAverage::begin (uint32_t which) noexcept
{
    running = which;
    sinceRestart = 0;
    counted = 0;
    sumSquares = 0.0;
    publish (-120.0f, 0.0);
}

void EnergyAverage::publish (float levelDb, double seconds) noexcept
{
    sequence.fetch_add (1);
    published.store (running);
    publishedDb.store (levelDb);
    publishedSeconds.store (seconds);
    sequence.fetch_add (1);
}

void EnergyAverage::push (const float* data, int count) noexcept
{
    if (data == nullptr || count <= 0)
        return;

    const auto asked = requested.load();
    if (asked != running)
        begin (asked);

    // The settling part of this block is skipped, the rest summed.
    const auto skip = (int) std::clamp<int64_t> (settle - sinceRestart, 0, count);
    // With settle at 1000 and blocks of 512, the first block is skipped whole and the second skips
    // 488, so 24 of its samples count.
    sinceRestart += count;
    if (skip == count)
        return;

    double sum = 0.0;
    for (int i = skip; i < count; ++i)
        sum += (double) data[i] * (double) data[i];
    sumSquares += sum;
    counted += count - skip;

    const double mean = sumSquares / (double) counted;
    // The tiny offset keeps the logarithm finite: digital silence gives -200 dB.
    publish ((float) (10.0 * std::log10 (mean + 1e-20)), (double) counted / rate);
}

bool EnergyAverage::read (uint32_t which, float& levelDb, double& seconds) const noexcept
{
    const auto before = sequence.load();
    // An odd number means publish is between its two increments.
    if ((before & 1u) != 0)
        return false;
    const bool ours = published.load() == which;
    const double s = publishedSeconds.load();
    const float db = publishedDb.load();
    if (! ours || sequence.load() != before)
        return false;
    seconds = s;
    levelDb = db;
    return true;
}
