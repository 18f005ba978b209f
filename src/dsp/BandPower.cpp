#include "dsp/BandPower.h"

#include <algorithm>
#include <cmath>

void bandPowerSpectrum (std::vector<float>& x, float widthOctaves)
{
    const int n = (int) x.size();
    if (! (widthOctaves > 0.0f) || n < 4)
        return;

    // prefix[k] = power of bins 0 … k-1, i.e. below position k - 0.5.
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::exp ((double) x[(size_t) k] * 0.23025850929940458);

    // Power below a position in bins, the bin holding it counted pro rata.
    const auto below = [&] (double position)
    {
        const double edge = std::clamp (position + 0.5, 0.0, (double) n);
        const int bin = std::min ((int) edge, n - 1);
        return prefix[(size_t) bin] + (edge - bin) * (prefix[(size_t) bin + 1] - prefix[(size_t) bin]);
    };

    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    for (int i = 1; i < n; ++i)
    {
        const double power = std::max (0.0, below (b * i) - below (a * i));
        x[(size_t) i] = (float) (10.0 * std::log10 (power + 1e-20));
    }
}
