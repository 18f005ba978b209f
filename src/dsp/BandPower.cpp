/*
 * Measures the power in stretches of a dB spectrum by differencing running sums. The constructor
 * turns each level into power and accumulates it once, so a band then costs two lookups however
 * wide it is. Both free functions build the sums first, scale the band edges to bin positions and
 * convert the differences back to dB.
 */
#include "dsp/BandPower.h"

#include <algorithm>
#include <cmath>

BinPowerSums::BinPowerSums (const std::vector<float>& x) : prefix (x.size() + 1, 0.0)
{
    for (size_t k = 0; k < x.size(); ++k)
        prefix[k + 1] = prefix[k] + std::exp ((double) x[k] * 0.23025850929940458);
}

double BinPowerSums::below (double position) const
{
    const int n = size();
    const double edge = std::clamp (position + 0.5, 0.0, (double) n);
    // At the top edge the last bin is used with a share of 1, which keeps bin + 1 inside prefix.
    // Position 2.25 gives edge 2.75: bins 0 and 1 whole plus 0.75 of bin 2.
    const int bin = std::min ((int) edge, n - 1);
    return prefix[(size_t) bin] + (edge - bin) * (prefix[(size_t) bin + 1] - prefix[(size_t) bin]);
}

double BinPowerSums::between (double from, double to) const
{
    if (size() < 1 || ! (to > from))
        return 0.0;
    return std::max (0.0, below (to) - below (from));
}

void bandPowerSpectrum (std::vector<float>& x, float widthOctaves)
{
    const int n = (int) x.size();
    if (! (widthOctaves > 0.0f) || n < 4)
        return;

    // Summed before the loop, which overwrites x in place.
    const BinPowerSums sums (x);
    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    for (int i = 1; i < n; ++i)
        x[(size_t) i] = (float) (10.0 * std::log10 (sums.between (a * i, b * i) + 1e-20));
}

std::vector<float> bandPowerAt (const std::vector<float>& x, double sampleRate, const std::vector<float>& frequencies,
                                float widthOctaves)
{
    const int n = (int) x.size();
    if (n < 4 || ! (sampleRate > 0.0) || ! (widthOctaves > 0.0f))
        return {};

    const BinPowerSums sums (x);
    const double binHz = sampleRate * 0.5 / (n - 1);
    const double a = std::pow (2.0, -widthOctaves / 2.0) / binHz, b = std::pow (2.0, widthOctaves / 2.0) / binHz;
    std::vector<float> out (frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
        out[i] = (float) (10.0 * std::log10 (sums.between (a * frequencies[i], b * frequencies[i]) + 1e-20));
    return out;
}
