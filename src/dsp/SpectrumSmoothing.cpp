#include "dsp/SpectrumSmoothing.h"
#include "dsp/SmoothingWidth.h"

#include <algorithm>

void smoothSpectrum (std::vector<float>& x, float widthOctaves)
{
    if (! isSmoothingWidth (widthOctaves))
        return;
    const int n = (int) x.size();
    if (n < 4)
        return;

    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, x[(size_t) k] / 10.0);

    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    const auto clampedBin = [n] (double k) { return (int) std::clamp (k, 1.0, (double) (n - 1)); };

    for (int i = 1; i < n; ++i)
    {
        const int lo = clampedBin (a * i), hi = clampedBin (b * i);
        if (hi > lo)
            x[(size_t) i] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
}
