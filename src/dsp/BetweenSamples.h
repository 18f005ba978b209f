#pragma once

#include <cstddef>
#include <vector>

/** A sampled signal read between its samples: band-limited interpolation by a windowed sinc,
    so a measure of an impulse's peak or its lobes does not hang on where the true peak fell
    between two samples (a tweeter's peak, a few samples wide behind a 12 kHz low-pass, loses
    a sixth of its height half a sample off). */
namespace BetweenSamples
{
    /** Points per sample the readings below take. */
    inline constexpr int pointsPerSample = 8;

    /** The signal @p h from its sample @p from up to (not including) @p to, at
        pointsPerSample points per sample, each sample itself followed by the points between
        it and the next; samples outside @p h count as silence. Empty where the range is. */
    std::vector<double> upsampled (const std::vector<float>& h, std::size_t from, std::size_t to);
    std::vector<double> upsampled (const std::vector<double>& h, std::size_t from, std::size_t to);
}
