#include "dsp/EqFit.h"

#include "dsp/EqFitDetail.h"
#include "dsp/Biquad.h"
#include "dsp/ChannelTarget.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace EqFit
{
namespace
{
    // Working state of one fit: the grid, what the EQ should do on it, and the 31 bands
    // with their responses kept on the grid so a gain change redoes only that band's row.
    struct Fit
    {
        struct Band
        {
            float gain = 0.0f;
            float lower = 0.0f, upper = 0.0f;
            bool excluded = false, frozen = false;
            std::vector<double> row;
        };

        double sampleRate = 48000.0;
        std::vector<double> phi, psi;    // per grid point
        std::vector<double> weight;      // 0 or 1
        std::vector<double> desired;     // EQ response that would reach the target
        std::array<Band, numBands> bands;
        std::vector<double> total;

        size_t size() const { return weight.size(); }

        void response (int b, float gain, std::vector<double>& out) const
        {
            const auto s = detail::section (b, gain, sampleRate);
            out.resize (size());
            for (size_t i = 0; i < size(); ++i)
                out[i] = detail::sectionDb (s, phi[i], psi[i]);
        }

        void setGain (int b, float gain)
        {
            bands[(size_t) b].gain = gain;
            response (b, gain, bands[(size_t) b].row);
        }

        void sumTotal()
        {
            total.assign (size(), 0.0);
            for (const auto& band : bands)
                for (size_t i = 0; i < size(); ++i)
                    total[i] += band.row[i];
        }

        double weightedError() const
        {
            double e = 0.0;
            for (size_t i = 0; i < size(); ++i)
                e += weight[i] * (desired[i] - total[i]) * (desired[i] - total[i]);
            return e;
        }
    };

    // Solves A x = b by Gaussian elimination without pivoting. A singular system gives
    // non-finite values, which the caller's error test rejects.
    std::vector<double> solveLinear (std::vector<std::vector<double>> a, std::vector<double> b)
    {
        const size_t n = b.size();
        for (size_t k = 0; k < n; ++k)
            for (size_t r = k + 1; r < n; ++r)
            {
                const double factor = a[r][k] / a[k][k];
                for (size_t c = k; c < n; ++c)
                    a[r][c] -= factor * a[k][c];
                b[r] -= factor * b[k];
            }

        std::vector<double> x (n);
        for (size_t k = n; k-- > 0;)
        {
            double sum = b[k];
            for (size_t c = k + 1; c < n; ++c)
                sum -= a[k][c] * x[c];
            x[k] = sum / a[k][k];
        }
        return x;
    }

    float clampGain (double g, float lower, float upper)
    {
        return (float) std::min ((double) upper, std::max ((double) lower, g));
    }

    // Damped Gauss-Newton least squares within each band's limits. Bands at a limit that
    // the error gradient pushes further are frozen for that iteration.
    void solve (Fit& fit)
    {
        const size_t n = fit.size();
        const double lambda = (double) n * 1.0e-6;
        std::vector<double> up, down;

        for (int iteration = 0; iteration < 30; ++iteration)
        {
            std::vector<double> residual (n);
            for (size_t i = 0; i < n; ++i)
                residual[i] = fit.desired[i] - fit.total[i];

            std::vector<int> active;
            std::vector<std::vector<double>> jacobian;
            for (int b = 0; b < numBands; ++b)
            {
                auto& band = fit.bands[(size_t) b];
                band.frozen = false;
                if (band.excluded)
                    continue;

                fit.response (b, band.gain + 0.1f, up);
                fit.response (b, band.gain - 0.1f, down);
                std::vector<double> column (n);
                double push = 0.0;
                for (size_t i = 0; i < n; ++i)
                {
                    column[i] = (up[i] - down[i]) / 0.2;
                    push += column[i] * fit.weight[i] * residual[i];
                }

                if ((band.gain >= band.upper - 1.0e-4f && push > 0.0) || (band.gain <= band.lower + 1.0e-4f && push < 0.0))
                {
                    band.frozen = true;
                    continue;
                }
                active.push_back (b);
                jacobian.push_back (std::move (column));
            }
            if (active.empty())
                return;

            // Normal equations with a small ridge that pulls the gains towards 0 dB.
            const size_t k = active.size();
            std::vector<std::vector<double>> a (k, std::vector<double> (k, 0.0));
            std::vector<double> rhs (k, 0.0);
            for (size_t j = 0; j < k; ++j)
            {
                for (size_t c = j; c < k; ++c)
                {
                    double sum = 0.0;
                    for (size_t i = 0; i < n; ++i)
                        sum += fit.weight[i] * jacobian[j][i] * jacobian[c][i];
                    a[j][c] = a[c][j] = sum;
                }
                a[j][j] += lambda;
                double sum = 0.0;
                for (size_t i = 0; i < n; ++i)
                    sum += fit.weight[i] * jacobian[j][i] * residual[i];
                rhs[j] = sum - lambda * fit.bands[(size_t) active[j]].gain;
            }
            const auto delta = solveLinear (std::move (a), std::move (rhs));

            const double errorBefore = fit.weightedError();
            std::vector<float> savedGains (k);
            std::vector<std::vector<double>> savedRows (k);
            for (size_t j = 0; j < k; ++j)
            {
                savedGains[j] = fit.bands[(size_t) active[j]].gain;
                savedRows[j] = fit.bands[(size_t) active[j]].row;
            }

            bool accepted = false;
            double stepSize = 1.0;
            for (int attempt = 0; attempt < 6 && ! accepted; ++attempt, stepSize *= 0.5)
            {
                bool finite = true;
                for (size_t j = 0; j < k; ++j)
                {
                    const double g = savedGains[j] + stepSize * delta[j];
                    finite = finite && std::isfinite (g);
                    auto& band = fit.bands[(size_t) active[j]];
                    fit.setGain (active[j], std::isfinite (g) ? clampGain (g, band.lower, band.upper) : savedGains[j]);
                }
                fit.sumTotal();
                accepted = finite && fit.weightedError() <= errorBefore;
            }

            if (! accepted)
            {
                for (size_t j = 0; j < k; ++j)
                {
                    fit.bands[(size_t) active[j]].gain = savedGains[j];
                    fit.bands[(size_t) active[j]].row = std::move (savedRows[j]);
                }
                fit.sumTotal();
                return;
            }

            double largestChange = 0.0;
            for (size_t j = 0; j < k; ++j)
                largestChange = std::max (largestChange, (double) std::abs (fit.bands[(size_t) active[j]].gain - savedGains[j]));
            if (largestChange < 0.005)
                return;
        }
    }

    // Drops bands below the minimum correction, then the weakest while more than maxBands
    // remain, refitting after each pass. Returns the bands left. Every pass that does not
    // stop excludes a band, so this ends.
    int prune (Fit& fit, const Options& options)
    {
        for (;;)
        {
            int count = 0, smallest = -1;
            bool excludedAny = false;
            for (int b = 0; b < numBands; ++b)
            {
                auto& band = fit.bands[(size_t) b];
                const float g = std::abs (band.gain);
                if (band.excluded || g < 0.05f)
                    continue;
                if (g < options.minCorrectionDb)
                {
                    band.excluded = excludedAny = true;
                    continue;
                }
                ++count;
                if (smallest < 0 || g < std::abs (fit.bands[(size_t) smallest].gain))
                    smallest = b;
            }

            if (! excludedAny)
            {
                if (count <= options.maxBands)
                    return count;
                fit.bands[(size_t) smallest].excluded = true;
            }

            for (int b = 0; b < numBands; ++b)
                if (fit.bands[(size_t) b].excluded && fit.bands[(size_t) b].gain != 0.0f)
                    fit.setGain (b, 0.0f);
            fit.sumTotal();
            solve (fit);
        }
    }

    // Points above the threshold, with interior gaps shorter than 8 points bridged.
    std::vector<bool> withinReach (const std::vector<double>& values, double threshold)
    {
        const int n = (int) values.size();
        std::vector<bool> marked ((size_t) n);
        for (int i = 0; i < n; ++i)
            marked[(size_t) i] = values[(size_t) i] > threshold;
        for (int i = 0; i < n;)
        {
            if (marked[(size_t) i])
            {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && ! marked[(size_t) j])
                ++j;
            if (i > 0 && j < n && j - i < 8)
                std::fill (marked.begin() + i, marked.begin() + j, true);
            i = j;
        }
        return marked;
    }

    // Index of the longest run of true values (the first of equally long runs) as [start, end].
    bool longestRun (const std::vector<bool>& marked, int& start, int& end)
    {
        int bestLength = 0;
        for (int i = 0; i < (int) marked.size();)
        {
            if (! marked[(size_t) i])
            {
                ++i;
                continue;
            }
            int j = i;
            while (j < (int) marked.size() && marked[(size_t) j])
                ++j;
            if (j - i > bestLength)
            {
                bestLength = j - i;
                start = i;
                end = j - 1;
            }
            i = j;
        }
        return bestLength > 0;
    }

    // Runs of points at least 6 dB below the target that start at a weighted point, are
    // closed on both sides and narrower than a third of an octave. Each such dip and two
    // points either side lose their weight and are marked excluded.
    std::vector<NarrowDip> findNarrowDips (const std::vector<double>& freqs, const std::vector<double>& e24,
                                           std::vector<double>& weight, std::vector<bool>& excludedPoint)
    {
        std::vector<NarrowDip> dips;
        const int n = (int) freqs.size();
        for (int i = 0; i < n;)
        {
            if (! (e24[(size_t) i] <= -6.0 && weight[(size_t) i] != 0.0))
            {
                ++i;
                continue;
            }
            const int start = i;
            int end = start, deepest = start;
            while (end < n && e24[(size_t) end] <= -6.0)
            {
                if (e24[(size_t) end] < e24[(size_t) deepest])
                    deepest = end;
                ++end;
            }
            const double width = std::log2 (freqs[(size_t) end - 1] / freqs[(size_t) start]) + 1.0 / 24.0;
            if (width < 1.0 / 3.0 && start > 0 && end < n)
            {
                dips.push_back ({ (float) freqs[(size_t) deepest], (float) -e24[(size_t) deepest], (float) width });
                for (int j = std::max (0, start - 2); j < std::min (end + 2, n); ++j)
                {
                    weight[(size_t) j] = 0.0;
                    excludedPoint[(size_t) j] = true;
                }
            }
            i = end;
        }
        return dips;
    }

    bool usableOptions (const Options& o)
    {
        // A start at 0 Hz or below never lets the grid reach its end, and with a negative
        // band count the pruning never stops.
        return o.maxBands >= 0 && o.lowHz > 0.0f && std::isfinite (o.lowHz) && std::isfinite (o.highHz)
            && o.sampleRate > 0.0 && std::isfinite (o.sampleRate)
            && o.maxCutDb >= 0.0f && std::isfinite (o.maxCutDb) && o.maxBoostDb >= 0.0f && std::isfinite (o.maxBoostDb);
    }
} // namespace

Result recommend (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                  const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                  const Options& options, const float* currentGains)
{
    Result result;
    if (measuredFreqs.size() < 4 || measuredFreqs.size() != measuredDb.size() || ! usableOptions (options))
        return result;

    const auto freqs = detail::fitGrid (options.lowHz, options.highHz);
    const int n = (int) freqs.size();
    if (n < 8)
        return result;

    const float noGains[numBands] {};
    const float* startGains = currentGains != nullptr ? currentGains : noGains;

    // Levels, target and the effect of the EQ in place, on the grid.
    Fit fit;
    fit.sampleRate = options.sampleRate;
    fit.phi.resize ((size_t) n);
    fit.psi.resize ((size_t) n);
    std::vector<double> level6 ((size_t) n), level24 ((size_t) n), target ((size_t) n), current ((size_t) n), raw ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto f = (float) freqs[(size_t) i];
        level6[(size_t) i] = bandAverage (measuredFreqs, measuredDb, f, 1.0f / 12.0f);
        level24[(size_t) i] = bandAverage (measuredFreqs, measuredDb, f, 1.0f / 48.0f);
        target[(size_t) i] = interpolate (targetFreqs, targetDb, f);
        current[(size_t) i] = graphicEqResponseDb (startGains, freqs[(size_t) i], options.sampleRate);
        raw[(size_t) i] = level6[(size_t) i] - current[(size_t) i] - target[(size_t) i];
        if (! std::isfinite (raw[(size_t) i]) || ! std::isfinite (level24[(size_t) i]))
            return result;
        detail::evaluationPoint (freqs[(size_t) i], options.sampleRate, fit.phi[(size_t) i], fit.psi[(size_t) i]);
    }

    // Usable range: the longest stretch within 12 dB of the upper quartile, bridging
    // short interior gaps.
    const double quartile = detail::orderStatistic (raw, (size_t) (0.75 * (n - 1)));
    const auto marked = withinReach (raw, quartile - 12.0);
    int rs = 0, re = 0;
    if (! longestRun (marked, rs, re))
        return result;

    fit.weight.assign ((size_t) n, 0.0);
    std::fill (fit.weight.begin() + rs, fit.weight.begin() + re + 1, 1.0);

    // Level offset: median deviation of the trimmed range, preferably 200 Hz..4 kHz.
    int ts = re;
    for (int i = rs; i < re; ++i)
        if (raw[(size_t) i] >= quartile - 6.0)
        {
            ts = i;
            break;
        }
    int te = ts;
    for (int i = re; i > ts; --i)
        if (raw[(size_t) i] >= quartile - 6.0)
        {
            te = i;
            break;
        }
    std::vector<double> trimmed, trimmedMid;
    for (int i = ts; i <= te; ++i)
    {
        trimmed.push_back (raw[(size_t) i]);
        if (freqs[(size_t) i] >= 200.0 && freqs[(size_t) i] <= 4000.0)
            trimmedMid.push_back (raw[(size_t) i]);
    }
    auto& offsetPool = trimmedMid.size() >= 12 ? trimmedMid : trimmed;
    // Bands the measurement's noise lifts do not set the level: they would lift the target
    // with them, and the clean bands would read low.
    {
        const bool mid = &offsetPool == &trimmedMid;
        const std::vector<float> bandDoubt (std::begin (options.noiseDoubtDb), std::end (options.noiseDoubtDb));
        std::vector<float> doubts;
        for (int i = ts; i <= te; ++i)
            if (! mid || (freqs[(size_t) i] >= 200.0 && freqs[(size_t) i] <= 4000.0))
                doubts.push_back (ChannelTarget::noiseDoubtInBandDb ((float) freqs[(size_t) i], bandDoubt));
        if (doubts.size() == offsetPool.size())
        {
            const auto trusted = ChannelTarget::trustedPlacementPoints (doubts);
            std::vector<double> kept;
            for (size_t i = 0; i < offsetPool.size(); ++i)
                if (trusted[i])
                    kept.push_back (offsetPool[i]);
            offsetPool.swap (kept);
        }
    }
    const auto offset = std::isfinite (options.offsetDb) ? options.offsetDb
                                                         : (float) detail::orderStatistic (offsetPool, offsetPool.size() / 2);

    result.offsetDb = offset;
    result.usableLowHz = (float) freqs[(size_t) rs];
    result.usableHighHz = (float) freqs[(size_t) re];

    std::vector<double> e6 ((size_t) n), e24 ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        e6[(size_t) i] = level6[(size_t) i] - offset - target[(size_t) i];
        e24[(size_t) i] = level24[(size_t) i] - offset - target[(size_t) i];
    }

    // Narrow deep dips: an EQ cannot fill them, so leave them and their surroundings alone.
    std::vector<bool> excludedPoint ((size_t) n, false);
    result.narrowDips = findNarrowDips (freqs, e24, fit.weight, excludedPoint);

    result.rmsBeforeDb = (float) rmsError (fit.weight, e6);
    fit.desired.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        fit.desired[(size_t) i] = current[(size_t) i] - e6[(size_t) i];

    // Band limits: no boost at the edges of the trimmed range or next to a narrow dip,
    // nothing at all outside the fitted and usable ranges.
    const double third = std::pow (2.0, 1.0 / 3.0), sixth = std::pow (2.0, 1.0 / 6.0);
    for (int b = 0; b < numBands; ++b)
    {
        const double c = isoThirdOctaveCentres()[(size_t) b];
        auto& band = fit.bands[(size_t) b];
        band.lower = -options.maxCutDb;

        bool nearDip = false;
        for (int i = 0; i < n && ! nearDip; ++i)
            nearDip = excludedPoint[(size_t) i] && std::abs (std::log2 (freqs[(size_t) i] / c)) < 1.0 / 6.0;
        const bool atEdge = c < freqs[(size_t) ts] * third || c > freqs[(size_t) te] / third;
        band.upper = atEdge || nearDip || options.noBoost[b] ? 0.0f : options.maxBoostDb;

        band.excluded = c < options.lowHz / sixth || c > options.highHz * sixth
                     || c < result.usableLowHz / sixth || c > result.usableHighHz * sixth;
        // A deviation the measurement's noise could have made is no reason for a band: the
        // fit would chase the noise (a clean driver behind its crossover got seven bands of
        // up to 3 dB from a sweep with car noise 16 dB under it). Its deviation is the level-
        // aligned one over the band's own third of an octave.
        if (const float doubt = options.noiseDoubtDb[b]; ! band.excluded && doubt > 0.0f)
        {
            double sum = 0.0;
            int count = 0, inBand = 0;
            for (int i = 0; i < n; ++i)
                if (std::abs (std::log2 (freqs[(size_t) i] / c)) <= 1.0 / 6.0)
                {
                    ++inBand;
                    if (fit.weight[(size_t) i] > 0.0)
                    {
                        sum += e6[(size_t) i];
                        ++count;
                    }
                }
            const double deviation = count > 0 ? sum / count : 0.0;
            // At the fitted range's edge only part of the band is read, and scatters the more.
            const double allowed = options.minCorrectionDb + doubt * std::sqrt ((double) inBand / std::max (count, 1));
            if (count > 0 && std::abs (deviation) < allowed)
            {
                // A gain already in place stays as it is: the noise says nothing against it.
                if (std::isfinite (startGains[b]) && std::abs (startGains[b]) >= 0.05f)
                    band.lower = band.upper = clampGain (startGains[b], band.lower, band.upper);
                else
                    band.excluded = true;
                if (std::abs (deviation) >= options.minCorrectionDb)
                    result.heldForNoiseHz.push_back ((float) c);
                // What the noise could have made of its points is taken off them, or the bands
                // beside it chase their noise; the rest still counts, as it would in a quiet
                // measurement (set on target whole, a clean midwoofer's -0.6 dB at 160 Hz left
                // the 125 Hz band beside it its minimum gain, advised or pruned by chance).
                const double noisePart = allowed - options.minCorrectionDb;
                for (int i = 0; i < n; ++i)
                    if (std::abs (std::log2 (freqs[(size_t) i] / c)) <= 1.0 / 6.0)
                    {
                        const double e = e6[(size_t) i];
                        fit.desired[(size_t) i] = current[(size_t) i] - std::copysign (std::max (0.0, std::abs (e) - noisePart), e);
                    }
            }
        }
        const bool playing = ! band.excluded && std::isfinite (startGains[b]); // the live EQ plays a non-finite gain as 0 dB
        fit.setGain (b, playing ? clampGain (startGains[b], band.lower, band.upper) : 0.0f);
    }
    fit.sumTotal();

    // Fit, then prune to at most maxBands useful bands.
    solve (fit);
    if (options.evenError)
    {
        // Lawson's reweighting: each point's weight grows with how far off it is left, which
        // leads the least-squares fit towards the smallest worst deviation.
        std::vector<bool> fitted ((size_t) n);
        int count = 0;
        for (int i = 0; i < n; ++i)
            if ((fitted[(size_t) i] = fit.weight[(size_t) i] > 0.0))
                ++count;
        for (int pass = 0; pass < 12 && count > 0; ++pass)
        {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                if (fitted[(size_t) i])
                {
                    fit.weight[(size_t) i] *= std::abs (fit.desired[(size_t) i] - fit.total[(size_t) i]);
                    sum += fit.weight[(size_t) i];
                }
            if (! (sum > 0.0))
                break;
            // Kept at a mean of 1, as the ridge in the solution expects, and never quite 0.
            for (int i = 0; i < n; ++i)
                if (fitted[(size_t) i])
                    fit.weight[(size_t) i] = std::max (fit.weight[(size_t) i] * count / sum, 1.0e-3);
            solve (fit);
        }
    }
    result.activeBands = prune (fit, options);

    for (const auto& band : fit.bands)
        result.boostLimited = result.boostLimited
                           || (band.frozen && band.upper > 0.0f && band.gain >= band.upper - 0.001f);

    for (int b = 0; b < numBands; ++b)
    {
        const float rounded = std::round (10.0f * fit.bands[(size_t) b].gain) / 10.0f;
        fit.setGain (b, rounded);
        result.gains[b] = rounded;
    }
    fit.sumTotal();

    std::vector<double> after ((size_t) n);
    for (int i = 0; i < n; ++i)
        after[(size_t) i] = fit.total[(size_t) i] + e6[(size_t) i] - current[(size_t) i];
    result.rmsAfterDb = (float) rmsError (fit.weight, after);
    return result;
}
} // namespace EqFit
