#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** A fresh draw of a recording's own noise, of any length, from a stretch where only noise
    lies: what the same measurement might have held instead. */
namespace NoiseDraw
{
    /** @p length samples of noise like @p quiet (its level and its spectrum, to a resolution
        of the 20 ms pieces it is made of): Hann-windowed pieces of @p quiet from places drawn
        at random, each of a random sign, overlapped by half under square-root windows so the
        power stays. The same @p seed gives the same draw. Silence where @p quiet holds fewer
        than 64 samples. */
    std::vector<float> like (const std::vector<float>& quiet, std::size_t length, std::int64_t seed);
}
