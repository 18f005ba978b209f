#pragma once

#include <cmath>

/** Whether a smoothing width in octaves is one the smoothing functions (smoothSpectrum,
    smoothPhase) take: finite, from a thousandth of an octave to 32 octaves. Any other width
    (NaN included) leaves the curve as it is; a grid sized from a width near 0 or infinity
    would not fit in an int. */
inline bool isSmoothingWidth (float octaves)
{
    return std::isfinite (octaves) && octaves >= 1.0e-3f && octaves <= 32.0f;
}
