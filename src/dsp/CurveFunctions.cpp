/*
 * Builds log-spaced frequency tables and reads dB curves. A curve is read either at one frequency
 * by linear interpolation or over a band by averaging power. No state is kept, and empty input
 * gives an empty table or 0 dB instead of an error.
 */
#include "dsp/CurveFunctions.h"

#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

std::vector<float> frequencyGrid (int n)
{
    if (n == 31)
        return isoThirdOctaveCentres();
    if (n <= 0)
        return {};
    if (n == 1)
        return { 20.0f };

    std::vector<float> grid ((size_t) n);
    for (int i = 0; i < n; ++i)
        grid[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / (float) (n - 1));
    return grid;
}

float interpolateCurve (const std::vector<float>& xs, const std::vector<float>& ys, float x)
{
    if (xs.empty() || xs.size() != ys.size())
        return 0.0f;
    if (x <= xs.front())
        return ys.front();
    if (x >= xs.back())
        return ys.back();
    if (xs.size() == 1) // a single point is a constant curve, whatever x is (even NaN)
        return ys.front();

    // A NaN x passes both end checks and lower_bound then returns index 0; the minimum of 1 keeps
    // i - 1 inside the table.
    const auto i = (size_t) std::max<std::ptrdiff_t> (1, std::lower_bound (xs.begin(), xs.end(), x) - xs.begin());
    const float t = xs[i] > xs[i - 1] ? (x - xs[i - 1]) / (xs[i] - xs[i - 1]) : 0.0f;
    return ys[i - 1] + (ys[i] - ys[i - 1]) * t;
}

float bandLevelDb (const std::vector<float>& dbPerBin, double binHz, float centreHz, float widthOctaves)
{
    if (dbPerBin.empty())
        return 0.0f;

    const int n = (int) dbPerBin.size();
    const auto edge = [&] (double factor) {
        const double bin = binHz > 0.0 ? std::trunc (factor * centreHz / binHz) : 0.0;
        if (! std::isfinite (bin))
            return bin > 0 ? n - 1 : 0;
        return (int) std::clamp (bin, 0.0, (double) (n - 1));
    };

    // With 10 Hz bins, a third octave at 100 Hz spans 89.1 to 112.2 Hz, so bins 8 to 11 are
    // averaged.
    int lo = edge (std::pow (2.0, -widthOctaves / 2.0));
    int hi = edge (std::pow (2.0, widthOctaves / 2.0));
    if (hi < lo)
        std::swap (lo, hi);

    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += std::pow (10.0, dbPerBin[(size_t) k] / 10.0);

    const double mean = sum / (hi - lo + 1);
    return (float) (10.0 * std::log10 (mean + 1e-20));
}
