/*
 * Works out the numbers behind a live equaliser: decibel spectra go in, and out come display
 * curves, levels and small changes to a set of band gains. Bins are assumed to run evenly from 0
 * Hz to half the sample rate, and averages are taken over powers, with decibels restored at the
 * end. Both correction steps reduce a spectrum to third-octave levels, take the deviations from
 * the target's shape and pass limited corrections through one gain limiter. One step weights them
 * by coherence; the other leaves out bands that do not stand clear of a running background, which
 * has to be fed beforehand. Apart from that background and the short history of source frames,
 * results depend on the arguments alone.
 */
#include "panels/live/LiveEqAnalysis.h"

#include "dsp/CurveFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace LiveEqAnalysis
{
const std::vector<float>& bandCentres()
{
    static const std::vector<float> centres = frequencyGrid (numBands);
    return centres;
}

const std::vector<float>& displayGrid()
{
    static const std::vector<float> grid = frequencyGrid (100);
    return grid;
}

namespace
{
    // ln(10) / 10, so that exp (dB * tenthOfLn10) equals 10^(dB / 10).
    constexpr double tenthOfLn10 = 0.23025850929940458;

    /** The bins of each display-grid point's own log cell, lowest and highest. */
    std::vector<std::pair<int, int>> displayCells (int n, double sampleRate)
    {
        const auto& grid = displayGrid();
        const int points = (int) grid.size();
        // n bins have n - 1 gaps between 0 Hz and half the sample rate; the max keeps a single bin
        // from dividing by zero.
        const double df = sampleRate * 0.5 / std::max (n - 1, 1);
        const auto binOf = [&] (float hz)
        {
            // Clamping happens while the value is still a double, so a very large quotient cannot
            // overflow the conversion to int.
            const double k = df > 0.0 ? std::trunc (hz / df) : 0.0;
            return (int) std::clamp (k, 0.0, (double) (n - 1));
        };

        std::vector<std::pair<int, int>> cells ((size_t) points);
        for (int i = 0; i < points; ++i)
        {
            const float l = std::log (grid[(size_t) i]);
            // Inner edges are the geometric mean of two neighbouring points. The two ends have one
            // neighbour only, so their outer edge lies a whole log step away: with points at 20
            // and 22 Hz the first cell would run from 18.2 to 21.0 Hz.
            const float lower = i > 0 ? std::exp ((std::log (grid[(size_t) i - 1]) + l) / 2.0f)
                                      : std::exp (2.0f * l - std::log (grid[1]));
            const float upper = i + 1 < points ? std::exp ((l + std::log (grid[(size_t) i + 1])) / 2.0f)
                                               : std::exp (2.0f * l - std::log (grid[(size_t) i - 1]));
            // Both ends are inclusive. At 48 kHz with 2049 bins (11.72 Hz apart) a cell from 980
            // to 1050 Hz takes bins 83 to 89. A cell narrower than a bin usually gives lo == hi,
            // and neighbouring cells may share a bin.
            int lo = binOf (lower), hi = binOf (upper);
            if (hi < lo)
                std::swap (lo, hi);
            cells[(size_t) i] = { lo, hi };
        }
        return cells;
    }

    /** The bins of the third octave around centreHz: floor(0.8909 fc / df) to
        ceil(1.1225 fc / df), within the spectrum. */
    std::pair<int, int> thirdOctaveBins (int n, double binHz, float centreHz)
    {
        // Needs n >= 1 and a positive binHz, which the callers check first. With bins 11.72 Hz
        // apart, 1 kHz gives bins 76 to 96.
        const auto clampBin = [n] (double k) { return (int) std::clamp (k, 0.0, (double) (n - 1)); };
        return { clampBin (std::floor (centreHz * 0.8909 / binHz)), clampBin (std::ceil (centreHz * 1.1225 / binHz)) };
    }
}

std::vector<float> resampleToDisplayGrid (const std::vector<float>& x, double sampleRate)
{
    const int n = (int) x.size();
    std::vector<float> out (displayGrid().size(), -200.0f);
    if (n == 0)
        return out;

    const auto cells = displayCells (n, sampleRate);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto [lo, hi] = cells[i];
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += std::pow (10.0, x[(size_t) k] / 10.0);
        // The mean is of powers, so peaks dominate: bins at 0 and -20 dB give about -3 dB, not
        // -10. The 1e-20 holds a silent cell at -200 dB, the same value an empty spectrum gets.
        out[i] = (float) (10.0 * std::log10 (sum / (hi - lo + 1) + 1e-20));
    }
    return out;
}

void binPowers (const std::vector<float>& x, std::vector<double>& power)
{
    power.resize (x.size());
    for (size_t k = 0; k < x.size(); ++k)
        power[k] = std::exp ((double) x[k] * tenthOfLn10);
}

// Gives each display point an upper bound for the curve smoothed over widthOctaves, using running
// sums instead of the smoothing itself. The bound must never fall below the drawn value, so each
// allowance here rounds upwards; the 2e-20 near the end, for instance, puts silence at about -197
// dB, above the -200 dB of resampleToDisplayGrid.
std::vector<float> displayGridCeilings (const std::vector<double>& power, double sampleRate, float widthOctaves)
{
    const int n = (int) power.size();
    std::vector<float> out (displayGrid().size(), -200.0f);
    if (n == 0)
        return out;

    // prefix[k] = power of bins 0 … k-1; below() counts the bin holding a position pro
    // rata, as the band-power spectrum does, and never falls as the position rises.
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + power[(size_t) k];
    const auto below = [&] (double position)
    {
        // Bin k covers k - 0.5 to k + 0.5, so position 3 counts bins 0 to 2 whole and half of bin
        // 3. At the upper clamp the last bin counts in full.
        const double edge = std::clamp (position + 0.5, 0.0, (double) n);
        const int bin = std::min ((int) edge, n - 1);
        return prefix[(size_t) bin] + (edge - bin) * (prefix[(size_t) bin + 1] - prefix[(size_t) bin]);
    };

    const bool bands = widthOctaves > 0.0f && n >= 4;
    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    // Band powers are differences of running sums, each off by a few roundings of the
    // whole sum; the ceiling allows for that in the band powers and in its own.
    const double roundings = 16.0 * std::numeric_limits<double>::epsilon() * prefix[(size_t) n];
    const auto cells = displayCells (n, sampleRate);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto [lo, hi] = cells[i];
        // A point is a mean over its cell, so never above the cell's largest value: each
        // band of a bin from 1 on lies within the span from the lowest band's lower edge
        // to the highest band's upper edge; bin 0 keeps its own power. Without bands the
        // cell's own sum bounds its bins.
        double ceiling = 0.0;
        if (bands)
        {
            // Scaling bin 0 by a or b leaves it at 0, so it has no band and is added separately.
            // For a third octave, a cell of bins 83 to 89 is bounded by the power between
            // positions 73.9 and 99.9.
            const int first = std::max (lo, 1);
            ceiling = (hi >= first ? std::max (0.0, below (b * hi) - below (a * first)) : 0.0)
                      + (lo == 0 ? power[0] : 0.0) + roundings;
        }
        else
        {
            for (int k = lo; k <= hi; ++k)
                ceiling += power[(size_t) k];
        }
        // The drawn levels are rounded to float twice on the way; 0.001 dB covers that.
        out[i] = (float) (10.0 * std::log10 (ceiling + 2.0e-20) + 0.001);
    }
    return out;
}

float Target::at (float hz) const
{
    if (held())
        return interpolateCurve (freqs, db, hz);
    if (hz <= 0.0f)
        return 0.0f;
    // Without a held curve the target is 0 dB up to 2 kHz and then falls 3 dB per octave, reaching
    // -6 dB at 8 kHz.
    return -3.0f * std::log2 (std::max (hz, 2000.0f) / 2000.0f);
}

// Averages the power per bin instead of summing it, so a band does not read higher merely because
// it holds more bins.
float thirdOctaveLevel (const std::vector<float>& x, double binHz, float centreHz)
{
    const int n = (int) x.size();
    if (n == 0 || ! (binHz > 0.0))
        return -200.0f;

    const auto [lo, hi] = thirdOctaveBins (n, binHz, centreHz);
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += std::pow (10.0, x[(size_t) k] / 10.0);
    return (float) (10.0 * std::log10 (sum / std::max (1, hi - lo + 1) + 1e-30));
}

// Compares shape, not loudness: the mean difference over 100 Hz to 10 kHz is subtracted, so with a
// mean of -40 dB a band at -37 dB deviates by +3. The flags choose which bands form that mean;
// every band still gets a deviation. Unusable input returns zeros, which the correction steps
// treat as nothing to do.
Gains bandDeviations (const std::vector<float>& x, double binHz, const Target& target,
                      const std::array<bool, numBands>* flags)
{
    Gains d {};
    if (x.size() < 4 || ! (binHz > 0.0))
        return d;

    const auto& fc = bandCentres();
    Gains diff {};
    for (int i = 0; i < numBands; ++i)
        diff[(size_t) i] = thirdOctaveLevel (x, binHz, fc[(size_t) i]) - target.at (fc[(size_t) i]);

    const auto referenceMean = [&] (bool useFlags)
    {
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < numBands; ++i)
        {
            const bool inRange = fc[(size_t) i] >= 100.0f && fc[(size_t) i] <= 10000.0f;
            if (inRange && (! useFlags || (*flags)[(size_t) i]))
            {
                sum += diff[(size_t) i];
                ++count;
            }
        }
        return std::make_pair (count, count > 0 ? sum / count : 0.0);
    };

    auto [count, mean] = referenceMean (flags != nullptr);
    // With no flagged band in range the mean falls back to all bands in range, so the deviations
    // never keep the raw level difference.
    if (count == 0)
        mean = referenceMean (false).second;

    for (int i = 0; i < numBands; ++i)
        d[(size_t) i] = (float) (diff[(size_t) i] - mean);
    return d;
}

// The same reference mean as bandDeviations takes without flags, so a target shifted by it lies
// where those deviations are zero.
float targetOffsetDb (const std::vector<float>& x, double binHz, const Target& target)
{
    if (x.size() < 4 || ! (binHz > 0.0))
        return 0.0f;

    double sum = 0.0;
    int count = 0;
    for (float fc : bandCentres())
        if (fc >= 100.0f && fc <= 10000.0f)
        {
            sum += thirdOctaveLevel (x, binHz, fc) - target.at (fc);
            ++count;
        }
    return (float) (sum / std::max (count, 1));
}

std::vector<float> placeTarget (const std::vector<float>& x, double binHz, const Target& target)
{
    // Shifts only the stored curve points; a target whose db is empty gives an empty result.
    auto placed = target.db;
    const float offset = targetOffsetDb (x, binHz, target);
    for (auto& v : placed)
        v += offset;
    return placed;
}

float micLevelDb (const std::vector<float>& x, double sampleRate)
{
    std::vector<double> power;
    binPowers (x, power);
    return micLevelDbOfPowers (power, sampleRate);
}

// Sums the power between 100 Hz and 10 kHz rather than averaging it, so ten bins at -60 dB read
// -50 dB. An empty spectrum gives -120 dB, while bins without power go down to -200 dB.
float micLevelDbOfPowers (const std::vector<double>& power, double sampleRate)
{
    const int n = (int) power.size();
    if (n == 0)
        return -120.0f;

    const double df = n > 1 ? sampleRate / (2.0 * (n - 1)) : 0.0;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double f = k * df;
        if (f >= 100.0 && f <= 10000.0)
            sum += power[(size_t) k];
    }
    return (float) (10.0 * std::log10 (sum + 1e-20));
}

void Background::add (const std::vector<float>& mic)
{
    std::vector<double> micPower;
    binPowers (mic, micPower);
    addPowers (micPower);
}

void Background::addPowers (const std::vector<double>& micPower)
{
    // The first frame, or one with another bin count, restarts the average, because old bins would
    // no longer match the new ones.
    if (power.size() != micPower.size())
    {
        power = micPower;
        frames = 1;
        return;
    }
    // An exponential average of powers: after ten frames the first still weighs 0.9^9, about 0.39.
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = 0.9 * power[k] + 0.1 * micPower[k];
    ++frames;
}

float Background::levelDb (size_t bin) const
{
    return bin < power.size() ? (float) (10.0 * std::log10 (power[bin])) : -200.0f;
}

bool Background::bandAbove (const std::vector<float>& averagedMic, double binHz, float centreHz) const
{
    // Until ten frames are in, or when the bin counts differ, there is no usable background and
    // the band passes.
    if (frames < 10 || power.size() != averagedMic.size())
        return true;

    float backgroundDb = -200.0f;
    if (! power.empty() && binHz > 0.0)
    {
        const auto [lo, hi] = thirdOctaveBins ((int) power.size(), binHz, centreHz);
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += power[(size_t) k];
        backgroundDb = (float) (10.0 * std::log10 (sum / std::max (1, hi - lo + 1) + 1e-30));
    }
    // The microphone must be at least 10 dB above the background: -60 against -72 dB passes, -65
    // does not.
    return thirdOctaveLevel (averagedMic, binHz, centreHz) - backgroundDb >= 10.0f;
}

// Cuts may reach -12 dB, but a rise stops at +3 dB: 2.5 plus 1 gives 3. A gain already above 3,
// say 5, is not raised further, nor is it pulled down to 3.
float stepBandGain (float gain, float change)
{
    const float v = std::clamp (gain + change, -12.0f, 12.0f);
    return change > 0.0f ? std::min (std::max (gain, 3.0f), v) : v;
}

// Deviations under 0.8 dB are left alone so that the gains can settle. Otherwise 70 % is
// corrected, by at most 1.5 dB a step: +2 dB gives -1.4, +5 dB gives -1.5.
float correctionFor (float deviationDb)
{
    if (std::abs (deviationDb) < 0.8f)
        return 0.0f;
    return std::clamp (-0.7f * deviationDb, -1.5f, 1.5f);
}

// Changes gains in place and returns whether any band really moved; one held at its limit does not
// count. Both mag and the target are in decibels.
bool transferFunctionStep (Gains& gains, const std::vector<float>& mag, const std::vector<float>& coherence,
                           double sampleRate, const Target& target)
{
    const int n = (int) mag.size();
    const int last = n - 1;
    const double df = sampleRate * 0.5 / std::max (last, 1);
    const auto d = bandDeviations (mag, df, target);
    const auto& fc = bandCentres();

    bool changed = false;
    for (int i = 0; i < numBands; ++i)
    {
        // This also protects the division by df below: a rate of zero or fewer than four bins
        // makes all deviations zero, so every band is skipped here.
        if (std::abs (d[(size_t) i]) < 0.8f)
            continue;

        const int k = (int) (fc[(size_t) i] / df);
        const int centre = k < 1 ? 1 : std::min (k, last);
        // Coherence is averaged over about 8 % of the centre bin to either side: bin 85 reads 79
        // to 91. A band beyond the end of a shorter coherence array is skipped.
        const int m = std::max (1, (int) ((float) centre * 0.08f));
        const int lo = std::max (0, centre - m);
        const int hi = std::min ({ centre + m, last, (int) coherence.size() - 1 });
        if (hi < lo)
            continue;

        double sum = 0.0;
        for (int b = lo; b <= hi; ++b)
            sum += coherence[(size_t) b];
        const float coh = (float) (sum / (hi - lo + 1));

        // Coherence up to 0.3 gives no correction and from 0.7 the full one. At 0.5, a deviation
        // of +2 dB moves the gain by -0.7 instead of -1.4.
        const float w = std::clamp ((coh - 0.3f) / 0.4f, 0.0f, 1.0f);
        if (w <= 0.0f)
            continue;

        const float next = stepBandGain (gains[(size_t) i], w * correctionFor (d[(size_t) i]));
        changed = changed || next != gains[(size_t) i];
        gains[(size_t) i] = next;
    }
    return changed;
}

// Corrects from the difference between a, the spectrum tested against the background, and b, the
// reference. gains is written only when true is returned.
bool spectrumStep (Gains& gains, const std::vector<float>& a, const std::vector<float>& b, double binHz,
                   const Target& target, const Background& background)
{
    // With no bin of b above -80 dB there is no signal to compare with, so the gains stay as they
    // are.
    if (b.empty() || *std::max_element (b.begin(), b.end()) <= -80.0f)
        return false;

    const size_t n = a.size();
    std::vector<float> diff (n);
    for (size_t k = 0; k < n; ++k)
        diff[k] = a[k] - (k < b.size() ? b[k] : 0.0f);

    const auto& fc = bandCentres();
    std::array<bool, numBands> ok {};
    for (int i = 0; i < numBands; ++i)
        ok[(size_t) i] = background.bandAbove (a, binHz, fc[(size_t) i]);

    // Passing the flags keeps bands near the background from shifting the mean against which the
    // others are judged.
    const auto d = bandDeviations (diff, binHz, target, &ok);
    Gains g = gains;
    bool changed = false;
    for (int i = 0; i < numBands; ++i)
    {
        if (! ok[(size_t) i] || std::abs (d[(size_t) i]) < 0.8f)
            continue;
        const float next = stepBandGain (g[(size_t) i], correctionFor (d[(size_t) i]));
        changed = changed || next != g[(size_t) i];
        g[(size_t) i] = next;
    }
    // Stopping here also skips the neighbour pull; repeated on settled gains, it would flatten
    // them a little more each time.
    if (! changed)
        return false;

    // Each pulled band reads its neighbours before any of them was pulled.
    Gains pulled = g;
    // Moves each usable inner band 15 % towards its neighbours' mean: -3 dB between two zeros
    // becomes -2.55. The first and last bands lack a neighbour and keep their gain.
    for (int j = 1; j < numBands - 1; ++j)
        if (ok[(size_t) j])
            pulled[(size_t) j] = g[(size_t) j] + 0.15f * ((g[(size_t) j - 1] + g[(size_t) j + 1]) / 2.0f - g[(size_t) j]);
    gains = pulled;
    return true;
}

// Returns a reference into the stored frames, valid only until a later call drops that frame.
const std::vector<float>& SourceHistory::addAndPick (std::int64_t now, const std::vector<float>& spectrum, int delayMs)
{
    frames.push_back ({ now, spectrum });
    // Keeps 400 ms of frames, and at least the one just added, so the final return has something
    // to refer to.
    while (frames.size() > 1 && now - frames.front().timeMs > 400)
        frames.pop_front();

    // Searches from the newest back for the first frame at least delayMs old: with frames at 0,
    // 33, 66 and 99 ms and a delay of 50 at time 99, it picks 33. If none is old enough, as with a
    // delay beyond 400 ms, the newest is used.
    if (delayMs > 0)
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->timeMs <= now - delayMs)
                return it->spectrum;
    return frames.back().spectrum;
}
}
