/*
 * Evaluates the graphic EQ's response and measures how far a curve lies from its target. A band's
 * gain becomes a Section of constants and a frequency becomes phi and psi; sectionDb combines the
 * two, so a section can be reused across a grid and a grid point across the bands. curveDeviation
 * walks the fitting grid, smooths the measurement with bandAverage and subtracts the interpolated
 * target. No function here keeps state between calls.
 */
#include "dsp/EqFit.h"

#include "dsp/CurveFunctions.h"
#include "dsp/EqFitDetail.h"
#include "dsp/FilterDesign.h"
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace EqFit
{
namespace detail
{
    Section section (int band, float gainDb, double sampleRate)
    {
        // A gain that is not a finite number is no gain, as the live EQ plays it.
        Section s;
        // NaN fails every comparison, so without the finite test it would pass the threshold and
        // reach pow. The band test guards the table index below.
        if (! std::isfinite (gainDb) || std::abs (gainDb) < FilterDesign::identityBelowDb || band < 0 || band >= numBands)
            return s;

        // The live EQ's peaking section, in the power form above.
        const double w0 = FilterDesign::clampedOmega ((double) isoThirdOctaveCentres()[(size_t) band], sampleRate);
        // At the centre phi equals s0, so the power ratio is zeroTerm / poleTerm = a^4. For +6 dB,
        // a is 1.4125 and a^4 is 3.98, which is 6 dB again.
        const double a = std::pow (10.0, gainDb / 40.0);
        const double alpha = std::sin (w0) / (2.0 * defaultQ());
        const double sinHalf = std::sin (w0 / 2.0);
        s.flat = false;
        s.s0 = sinHalf * sinHalf;
        s.zeroTerm = alpha * a * alpha * a;
        s.poleTerm = (alpha / a) * (alpha / a);
        return s;
    }

    void evaluationPoint (double freqHz, double sampleRate, double& phi, double& psi)
    {
        const double w = 2.0 * 3.14159265358979323846 * std::min (freqHz, sampleRate / 2.0) / sampleRate;
        const double sinHalf = std::sin (w / 2.0), sinHalfW = std::sin (w) / 2.0;
        phi = sinHalf * sinHalf;
        psi = sinHalfW * sinHalfW;
    }

    double sectionDb (const Section& s, double phi, double psi)
    {
        if (s.flat)
            return 0.0;
        const double d = (s.s0 - phi) * (s.s0 - phi);
        // At 0 Hz psi is 0, so the ratio is d / d and the band leaves the level alone.
        const double h2 = (d + s.zeroTerm * psi) / (d + s.poleTerm * psi);
        return 10.0 * std::log10 (std::max (h2, 1.0e-24)); // |H| floored at 1e-12
    }

    std::vector<double> fitGrid (float lowHz, float highHz)
    {
        std::vector<double> grid;
        // The grid grows by multiplication: it needs a positive start and a finite end.
        if (! (lowHz > 0.0f) || ! std::isfinite (lowHz) || ! std::isfinite (highHz))
            return grid;

        // The slack on the end keeps a last point that rounding in the repeated multiplication
        // puts just above highHz: 100 to 200 Hz gives 25 points.
        const double step = std::pow (2.0, 1.0 / 24.0), end = highHz * 1.0001;
        for (double f = lowHz; f <= end; f *= step)
            grid.push_back (f);
        return grid;
    }

    double orderStatistic (std::vector<double> values, size_t index)
    {
        // The index must be below the size, so callers rule out an empty list first. The list is a
        // copy, as nth_element reorders it.
        const auto nth = values.begin() + (std::ptrdiff_t) index;
        std::nth_element (values.begin(), nth, values.end());
        return *nth;
    }
} // namespace detail

double defaultQ() { return 1.41; }

double bandResponseDb (int band, float gainDb, double freqHz, double sampleRate)
{
    double phi = 0.0, psi = 0.0;
    detail::evaluationPoint (freqHz, sampleRate, phi, psi);
    return detail::sectionDb (detail::section (band, gainDb, sampleRate), phi, psi);
}

double graphicEqResponseDb (const float gains[numBands], double freqHz, double sampleRate)
{
    double phi = 0.0, psi = 0.0;
    detail::evaluationPoint (freqHz, sampleRate, phi, psi);
    double total = 0.0;
    // The bands act in series: their power ratios multiply, so their dB values add.
    for (int b = 0; b < numBands; ++b)
        total += detail::sectionDb (detail::section (b, gains[b], sampleRate), phi, psi);
    return total;
}

float interpolate (const std::vector<float>& freqs, const std::vector<float>& values, float freqHz)
{
    return interpolateCurve (freqs, values, freqHz);
}

float bandAverage (const std::vector<float>& freqs, const std::vector<float>& valuesDb, float freqHz, float halfWidthOct)
{
    if (freqs.empty() || freqs.size() != valuesDb.size())
        return 0.0f;

    const double lo = freqHz * std::pow (2.0, -(double) halfWidthOct);
    const double hi = freqHz * std::pow (2.0, (double) halfWidthOct);
    const auto first = std::lower_bound (freqs.begin(), freqs.end(), lo, [] (float f, double v) { return f < v; });
    // Searching from first keeps the count from going negative.
    const auto end = std::upper_bound (first, freqs.end(), hi, [] (double v, float f) { return v < f; });
    const auto count = end - first;
    if (count <= 1)
        return interpolate (freqs, valuesDb, freqHz);

    double sum = 0.0;
    // Averaging power favours the louder points: 0 dB and 10 dB give 7.4 dB, not 5.
    for (auto i = first - freqs.begin(); i < end - freqs.begin(); ++i)
        sum += std::pow (10.0, valuesDb[(size_t) i] / 10.0);
    return (float) (10.0 * std::log10 (std::max (sum / (double) count, 1.0e-30)));
}

double rmsError (const std::vector<double>& weights, const std::vector<double>& errors)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < std::min (weights.size(), errors.size()); ++i)
        if (weights[i] > 0.0)
        {
            // Weights only select points; their size does not scale the error, so uneven fit
            // weights leave this figure unskewed.
            sum += errors[i] * errors[i];
            ++count;
        }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

Deviation curveDeviation (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                          const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                          float lowHz, float highHz)
{
    if (measuredFreqs.size() < 4 || measuredFreqs.size() != measuredDb.size())
        return {};

    const auto grid = detail::fitGrid (lowHz, highHz);
    std::vector<double> diffs, midBand;
    for (double f : grid)
    {
        const double d = (double) bandAverage (measuredFreqs, measuredDb, (float) f, 1.0f / 12.0f)
                       - interpolate (targetFreqs, targetDb, (float) f);
        // One non-finite point gives up the whole result, since NaN would also break the ordering
        // the median needs.
        if (! std::isfinite (d))
            return {};
        diffs.push_back (d);
        if (f >= 200.0 && f <= 4000.0)
            midBand.push_back (d);
    }
    if (diffs.empty())
        return {};

    // The midrange sets the level when the grid reaches it, but the RMS covers the full range.
    // Differences of 2, 3 and 10 dB from one pool give offset 3 and RMS sqrt(50 / 3) = 4.08.
    const auto& pool = midBand.empty() ? diffs : midBand;
    const double offset = detail::orderStatistic (pool, pool.size() / 2);
    double sum = 0.0;
    for (double d : diffs)
        sum += (d - offset) * (d - offset);
    return { (float) std::sqrt (sum / (double) diffs.size()), (float) offset };
}
} // namespace EqFit
