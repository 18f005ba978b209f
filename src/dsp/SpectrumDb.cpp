#include "dsp/SpectrumDb.h"

#include <algorithm>
#include <cmath>

// Built with -ffast-math -fopenmp-simd (see cmake/SorvexTargets.cmake) so the logarithm is
// vectorised; its error stays below 1e-4 dB, which the tests pin.
void powerSpectrumToDb (const float* interleavedReIm, float* db, int numBins, float scaleSquared,
                        float floorPower) noexcept
{
    constexpr float tenOverLn10 = 4.3429448190325175f;

#pragma omp simd
    for (int k = 0; k < numBins; ++k)
    {
        const float re = interleavedReIm[2 * k];
        const float im = interleavedReIm[2 * k + 1];
        db[k] = tenOverLn10 * std::log (std::max (floorPower, (re * re + im * im) * scaleSquared));
    }
}
