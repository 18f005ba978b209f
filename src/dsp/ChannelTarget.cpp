#include "dsp/ChannelTarget.h"

#include "model/ChannelCatalogue.h"

#include "dsp/CurveFunctions.h"
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ChannelTarget
{
namespace
{
    constexpr float thirdOctave = 1.259921f; // 2^(1/3)

    // The narrowest band a driver plays and a score can be given: an octave and a third
    // between its -3 dB points (a subwoofer behind 25 and 80 Hz fourth-order crossovers
    // plays some 1.4), which leaves an octave to score a sixth of an octave clear of each
    // corner (scoringRange). Narrower is a hump in the response, not a driver's band.
    const float minBandRatio = std::pow (2.0f, 4.0f / 3.0f);

    // The lowest corner a measurement from 20 Hz can place: the lower edge of the third of
    // an octave around 20 Hz, whose slope it is read from.
    const float lowestCornerHz = 20.0f / std::pow (2.0f, 1.0f / 6.0f);

    // The corrections are sorted largest first: those past maxCorrections wait in further.
    void keepLargest (Score& score)
    {
        auto& list = score.corrections;
        if (list.size() > maxCorrections)
        {
            score.further.assign (list.begin() + (std::ptrdiff_t) maxCorrections, list.end());
            list.resize (maxCorrections);
        }
    }
}

// A sweep covers 20 Hz .. 20 kHz and no more: beyond its ends its response holds what the
// inverse filter leaves, not the driver, so a band reaching past an end read low (the 20 kHz
// third-octave of a flat tweeter 3.5 dB under what live pink noise reads), and the two
// sources advised different cuts there.
float audioBandLevelDb (const std::vector<float>& responseDb, double binHz, float centreHz, float widthOctaves)
{
    const float half = std::pow (2.0f, widthOctaves / 2.0f);
    // Cut at 20 Hz, the band starts at the first bin above it (just past, as the band's edge
    // is truncated to a bin).
    const float lowest = binHz > 0.0 ? (float) ((std::ceil (20.0 / binHz) + 0.01) * binHz) : 20.0f;
    const float lo = centreHz / half < 20.0f ? lowest : centreHz / half;
    const float hi = std::min (centreHz * half, 20000.0f);
    if (! (hi > lo))
        return bandLevelDb (responseDb, binHz, centreHz, widthOctaves);
    return bandLevelDb (responseDb, binHz, std::sqrt (lo * hi), std::log2 (hi / lo));
}

Band defaultBandForDriverType (int driverType)
{
    static constexpr float corners[][2] = { { 2500.0f, 0.0f }, { 300.0f, 5000.0f }, { 70.0f, 3000.0f },
                                            { 50.0f, 2000.0f }, { 0.0f, 80.0f } };
    Band band;
    if (driverType >= 0 && driverType < 5)
    {
        band.hpHz = corners[driverType][0];
        band.lpHz = corners[driverType][1];
    }
    return band;
}

Band defaultBand (const juce::String& channelId)
{
    if (const auto* def = ChannelCatalogue::instance().find (channelId))
        return defaultBandForDriverType (def->driverType);
    return Band();
}

namespace
{
    // A driver's corner as the crossover screen would enter it: its -3 dB point, judged
    // against the level of the pass band next to it, not of the band as a whole (a target's
    // bass rise or treble fall, or a second-order slope's long knee, moved a median of the
    // whole band by a dB or more and a 12 dB/octave corner at 80 Hz read at 108 Hz).
    struct Reading
    {
        std::vector<float> freqs, levels;
        float hpHz = 0.0f, lpHz = 0.0f;
    };

    int gridIndex (const std::vector<float>& freqs, float hz)
    {
        const auto it = std::lower_bound (freqs.begin(), freqs.end(), hz);
        return (int) std::clamp<std::ptrdiff_t> (it - freqs.begin(), 0, (std::ptrdiff_t) freqs.size() - 1);
    }

    bool readCorners (const std::vector<float>& magnitudeDb, double sampleRate, Reading& r)
    {
        const int n = (int) magnitudeDb.size();
        if (n < 16 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return false;

        // Third-octave levels: wide enough that reflections and a narrow resonance do not
        // decide where the driver's band ends.
        const double df = (sampleRate / 2.0) / std::max (n - 1, 1);
        r.freqs = frequencyGrid (160);
        r.levels.assign (r.freqs.size(), 0.0f);
        for (size_t i = 0; i < r.freqs.size(); ++i)
            r.levels[i] = audioBandLevelDb (magnitudeDb, df, r.freqs[i], 1.0f / 3.0f);
        const auto& freqs = r.freqs;
        const auto& levels = r.levels;

        const int last = (int) levels.size() - 1;
        const int peak = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
        const auto median = [] (std::vector<float> values)
        {
            const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
            std::nth_element (values.begin(), middle, values.end());
            return *middle;
        };

        // A first guess from the band's level as a whole: the median of what lies within
        // 6 dB of the loudest point, so a resonance standing above the plateau does not set it.
        std::vector<float> top;
        for (const auto l : levels)
            if (l >= levels[(size_t) peak] - 6.0f)
                top.push_back (l);
        if (top.empty())   // no finite level: a damaged curve
            return false;
        const float bandLevel = median (top);

        // A corner is where the level falls 3 dB below the pass band and stays below for the
        // next half octave outward, so a dip inside the band is not taken for its end.
        const double step = std::log2 (1000.0) / 159.0;
        const int reach = std::max (1, (int) std::lround (0.5 / step));
        const auto staysBelow = [&] (int from, int direction, float edge) {
            for (int k = 0; k <= reach; ++k)
            {
                const int j = from + direction * k;
                if (j < 0 || j > last)
                    break;
                if (levels[(size_t) j] >= edge)
                    return false;
            }
            return true;
        };
        // The crossing between two grid points, on the log-frequency axis. A band cut at
        // 20 Hz reads the level of what is left of it, above its nominal centre: placed at
        // the nominal centre, a corner just above 20 Hz read a third of a semitone low.
        const auto placed = [&] (int j) {
            const float f = freqs[(size_t) j], half = std::pow (2.0f, 1.0f / 6.0f);
            return f / half < 20.0f ? std::sqrt (20.0f * f * half) : f;
        };
        const auto crossing = [&] (int inside, int outside, float edge) {
            const float a = levels[(size_t) inside], b = levels[(size_t) outside];
            const double t = a > b ? std::clamp ((double) (a - edge) / (double) (a - b), 0.0, 1.0) : 1.0;
            return (float) (placed (inside) * std::pow ((double) placed (outside) / placed (inside), t));
        };
        const auto search = [&] (int from, int direction, float reference) {
            const float edge = reference - 3.0f;
            for (int j = from; j >= 0 && j <= last; j += direction)
                if (levels[(size_t) j] < edge && staysBelow (j, direction, edge))
                {
                    // A stretch below the edge that the level comes back from, for half an
                    // octave within 3 dB of the pass band, is a dip inside the band (a broad
                    // cancellation), not where the driver ends: look on past it.
                    int run = 0, k = j;
                    for (; k >= 0 && k <= last && run <= reach; k += direction)
                        run = levels[(size_t) k] >= edge ? run + 1 : 0;
                    if (run > reach)
                    {
                        j = k - direction;
                        continue;
                    }
                    return crossing (j - direction, j, edge);
                }
            // The lowest band, cut at 20 Hz, spans 20 to 22.4 Hz: where it lies above the
            // edge but falls towards it, the slope of the bottom third of an octave places the
            // corner, if no further out than the third of an octave around 20 Hz; beyond,
            // the driver plays to the end of what is measured.
            if (direction < 0 && levels[0] >= edge)
            {
                const int up = gridIndex (freqs, placed (0) * thirdOctave);
                const double rise = levels[(size_t) up] - levels[0], octaves = std::log2 (placed (up) / placed (0));
                if (up > 0 && rise > 0.0 && octaves > 0.0)
                    if (const double hz = placed (0) * std::pow (2.0, -(levels[0] - edge) / (rise / octaves)); hz >= lowestCornerHz)
                        return (float) hz;
            }
            return 0.0f;
        };

        r.hpHz = search (peak - 1, -1, bandLevel);
        r.lpHz = search (peak + 1, 1, bandLevel);

        // Then each corner against the pass band beside it: the octave from two thirds of an
        // octave inside the corner, no further than the band's middle. Twice, as the first
        // guess moves the stretch it is judged against.
        const auto stretch = [&] (float fromHz, float toHz, std::vector<float>& values) {
            values.clear();
            const int a = gridIndex (freqs, std::min (fromHz, toHz)), b = gridIndex (freqs, std::max (fromHz, toHz));
            for (int j = a; j <= b; ++j)
                values.push_back (levels[(size_t) j]);
        };
        const float inside = std::pow (2.0f, 2.0f / 3.0f);
        std::vector<float> values;
        for (int pass = 0; pass < 2; ++pass)
        {
            const float middle = r.hpHz > 0.0f && r.lpHz > 0.0f ? std::sqrt (r.hpHz * r.lpHz) : 0.0f;
            // A bottom the first guess found open is judged against the pass band beside the
            // audio band's end too: a subwoofer rolling off by itself at 22 Hz lies 3 dB
            // under the octave above, but not under a band level its low-pass pulls down.
            const bool open = ! (r.hpHz > 0.0f);
            if (const float corner = open ? freqs.front() : r.hpHz; ! open || corner * inside < freqs[(size_t) peak])
            {
                const float from = corner * inside;
                stretch (from, open ? std::min (2.0f * from, freqs[(size_t) peak])
                                    : middle > 0.0f ? std::clamp (2.0f * from, corner, middle) : 2.0f * from, values);
                const int start = gridIndex (freqs, from);
                if (const float hz = search (std::min (start, peak), -1, median (values)); hz > 0.0f)
                    r.hpHz = hz;
            }
            if (r.lpHz > 0.0f)
            {
                const float from = r.lpHz / inside;
                stretch (middle > 0.0f ? std::clamp (0.5f * from, middle, r.lpHz) : 0.5f * from, from, values);
                const int start = gridIndex (freqs, r.lpHz / inside);
                if (const float hz = search (std::max (start, peak), 1, median (values)); hz > 0.0f)
                    r.lpHz = hz;
            }
        }

        return true;
    }

    // A corner beyond the audio band's top is the measurement's edge, not the driver's (the
    // bottom is read true to 20 Hz, and a corner there is placed from its slope); a
    // band too narrow to leave an octave to score once a third of an octave is kept clear of
    // each corner is a hump in the response, not a driver's band.
    bool finish (Band& out)
    {
        if (out.hpHz < lowestCornerHz)
            out.hpHz = 0.0f;
        if (out.lpHz > 19000.0f)
            out.lpHz = 0.0f;
        return ! (out.hpHz > 0.0f && out.lpHz > 0.0f && out.lpHz < minBandRatio * out.hpHz);
    }
}

namespace
{
    // A corner read at the -3 dB point alone is moved by whatever else shapes the curve
    // beside it: a second-order flank's long knee, a target's bass rise or treble fall. Fitted
    // as a whole, a driver's roll-off is told from a target's tilt by its shape: the level a
    // plateau holds and flanks that steepen outward to 6 to 24 dB/octave. The flanks are the
    // roll-offs of drivers and crossovers: Butterworth of order 1 to 4, Linkwitz-Riley of
    // order 2 and 4, by their power response.
    constexpr int flankShapes = 6;
    // Positions on a log-frequency axis from 20 Hz, in sixteenths of a step of the 160-point
    // grid (a 256th of an octave); corners are placed at a quarter of a step.
    constexpr int fine = 16, cornerStep = 4, maxOffset = 400 * fine;
    const double fineOctaves = std::log2 (1000.0) / 159.0 / fine;

    int positionOf (double hz) { return (int) std::lround (std::log2 (hz / 20.0) / fineOctaves); }

    double flankShapeDb (int shape, double octavesOutside)
    {
        const double r2 = std::pow (2.0, 2.0 * octavesOutside);
        switch (shape)
        {
            case 0:  return -10.0 * std::log10 (1.0 + r2);
            case 1:  return -10.0 * std::log10 (1.0 + r2 * r2);
            case 2:  return -10.0 * std::log10 (1.0 + r2 * r2 * r2);
            case 3:  return -10.0 * std::log10 (1.0 + r2 * r2 * r2 * r2);
            case 4:  return -20.0 * std::log10 (1.0 + r2);
            default: return -20.0 * std::log10 (1.0 + r2 * r2);
        }
    }

    int flankSlope (int shape) { return shape == 2 || shape == 3 || shape == 5 ? 24 : 12; }

    // A flank's level at a distance outside its corner (negative: inside).
    const std::vector<double>& flankTable()
    {
        static const std::vector<double> table = []
        {
            std::vector<double> t ((size_t) ((flankShapes + 1) * (2 * maxOffset + 1)));   // and a row of 0 dB: no flank
            for (int s = 0; s < flankShapes; ++s)
                for (int k = -maxOffset; k <= maxOffset; ++k)
                    t[(size_t) (s * (2 * maxOffset + 1) + k + maxOffset)] = flankShapeDb (s, k * fineOctaves);
            return t;
        }();
        return table;
    }

    double flankDb (int shape, int offset)
    {
        return flankTable()[(size_t) (shape * (2 * maxOffset + 1) + std::clamp (offset, -maxOffset, maxOffset) + maxOffset)];
    }

    struct FlankFit
    {
        int hpShape = -1, lpShape = -1;   // -1: that side is open
        int hpAt = 0, lpAt = 0;           // corner positions
        double meanSquare = std::numeric_limits<double>::max();
    };

    double modelDb (const FlankFit& m, int at)
    {
        return (m.hpShape >= 0 ? flankDb (m.hpShape, m.hpAt - at) : 0.0) + (m.lpShape >= 0 ? flankDb (m.lpShape, at - m.lpAt) : 0.0);
    }

    // The least-squares fit of a plateau and its flanks to levels at the positions given:
    // each side searched over the whole audio band first (a resonance the direct reading took
    // for the band does not hold the fit), then near where it settled, side by side and both
    // corners together (a narrow band's flanks overlap, and its level moves with both), until
    // nothing moves.
    FlankFit fitFlanks (const std::vector<double>& levels, const std::vector<int>& at)
    {
        const int reach = 24 * fine, top = 159 * fine, near = 8 * fine;
        const double n = (double) levels.size();
        std::vector<double> rest (levels.size());
        const auto meanSquareOf = [&] (int shape, int corner, bool high)
        {
            double sum = 0.0, squares = 0.0;
            for (size_t p = 0; p < rest.size(); ++p)
            {
                const double r = rest[p] - (shape >= 0 ? flankDb (shape, high ? corner - at[p] : at[p] - corner) : 0.0);
                sum += r;
                squares += r * r;
            }
            return (squares - sum * sum / n) / n;
        };
        const auto leave = [&] (const FlankFit& m, bool high)   // what the other side leaves
        {
            FlankFit other = m;
            (high ? other.hpShape : other.lpShape) = -1;
            for (size_t p = 0; p < rest.size(); ++p)
                rest[p] = levels[p] - modelDb (other, at[p]);
        };
        const auto& table = flankTable();
        const auto meanSquare = [&] (const FlankFit& m)
        {
            const auto row = [&table] (int shape) { return table.data() + (shape >= 0 ? shape : flankShapes) * (2 * maxOffset + 1) + maxOffset; };
            const double *hp = row (m.hpShape), *lp = row (m.lpShape);
            double sum = 0.0, squares = 0.0;
            for (size_t p = 0; p < levels.size(); ++p)
            {
                const double r = levels[p] - hp[std::clamp (m.hpAt - at[p], -maxOffset, maxOffset)]
                                           - lp[std::clamp (at[p] - m.lpAt, -maxOffset, maxOffset)];
                sum += r;
                squares += r * r;
            }
            return (squares - sum * sum / n) / n;
        };

        FlankFit best;
        best.meanSquare = meanSquare (best);
        for (int round = 0; round < 8; ++round)
        {
            const auto before = best;
            for (const bool high : { true, false })
            {
                leave (best, high);
                const int current = high ? best.hpAt : best.lpAt;
                const bool wide = round == 0 || (high ? best.hpShape : best.lpShape) < 0;
                // A high-pass stays below the low-pass, and the other way round.
                const int otherShape = high ? best.lpShape : best.hpShape;
                const int otherCorner = otherShape >= 0 ? (high ? best.lpAt : best.hpAt) : (high ? top + reach : -reach);
                int from = wide ? -reach : current - near, to = wide ? top + reach : current + near;
                if (high)
                    to = std::min (to, otherCorner - cornerStep);
                else
                    from = std::max (from, otherCorner + cornerStep);
                const int coarse = wide ? 2 * fine : fine;

                int bestShape = -1, bestAt = current;
                const double none = meanSquareOf (-1, 0, high);
                double flank = std::numeric_limits<double>::max();
                for (int shape = 0; shape < flankShapes; ++shape)
                {
                    int corner = current;
                    double e = std::numeric_limits<double>::max();
                    for (int c = from; c <= to; c += coarse)
                        if (const double t = meanSquareOf (shape, c, high); t < e)
                        {
                            e = t;
                            corner = c;
                        }
                    for (int c = std::max (from, corner - coarse + cornerStep); c < std::min (to + 1, corner + coarse); c += cornerStep)
                        if (const double t = meanSquareOf (shape, c, high); t < e)
                        {
                            e = t;
                            corner = c;
                        }
                    if (e < flank)
                    {
                        flank = e;
                        bestShape = shape;
                        bestAt = corner;
                    }
                }
                // A flank is kept where it explains the curve clearly better than none.
                if (! (flank < 0.8 * none))
                    bestShape = -1;
                (high ? best.hpShape : best.lpShape) = bestShape;
                (high ? best.hpAt : best.lpAt) = bestAt;
                best.meanSquare = bestShape >= 0 ? flank : none;
            }

            if (best.hpShape == before.hpShape && best.lpShape == before.lpShape && best.hpAt == before.hpAt && best.lpAt == before.lpAt)
                break;
        }
        // Where the flanks overlap (corners under three octaves apart), both corners moved
        // together, in steps halving from a quarter of an octave, for every pair of flanks:
        // one side's flank changed alone leaves the other's corner where the first one's knee
        // put it.
        if (best.hpShape >= 0 && best.lpShape >= 0 && (best.lpAt - best.hpAt) * fineOctaves < 3.0)
        {
            const auto start = best;
            for (int hpShape = 0; hpShape < flankShapes; ++hpShape)
                for (int lpShape = 0; lpShape < flankShapes; ++lpShape)
                {
                    auto pair = start;
                    pair.hpShape = hpShape;
                    pair.lpShape = lpShape;
                    pair.meanSquare = meanSquare (pair);
                    for (int d = 4 * fine; d >= cornerStep;)
                    {
                        bool moved = false;
                        for (const int dh : { -d, 0, d })
                            for (const int dl : { -d, 0, d })
                            {
                                auto trial = pair;
                                trial.hpAt += dh;
                                trial.lpAt += dl;
                                if ((dh == 0 && dl == 0) || trial.hpAt >= trial.lpAt)
                                    continue;
                                if (const double e = meanSquare (trial); e < pair.meanSquare)
                                {
                                    trial.meanSquare = e;
                                    pair = trial;
                                    moved = true;
                                }
                            }
                        if (! moved)
                            d /= 2;
                    }
                    if (pair.meanSquare < best.meanSquare)
                        best = pair;
                }
        }
        return best;
    }

    // The fitted roll-off's -3 dB points against its own top (a narrow band's flanks overlap
    // and hold its top under the plateau), 0 for an open side.
    void fittedCorners (const FlankFit& m, float& hpHz, float& lpHz)
    {
        const int first = -24 * fine, last = 183 * fine;
        int peak = first;
        for (int k = first; k <= last; ++k)
            if (modelDb (m, k) > modelDb (m, peak))
                peak = k;
        const double edge = modelDb (m, peak) - 3.0;
        const auto crossing = [&] (int direction)
        {
            for (int k = peak; k + direction >= first && k + direction <= last; k += direction)
                if (const double a = modelDb (m, k), b = modelDb (m, k + direction); b < edge)
                    return (float) (20.0 * std::pow (2.0, (k + direction * (a - edge) / (a - b)) * fineOctaves));
            return 0.0f;
        };
        hpHz = m.hpShape >= 0 ? crossing (-1) : 0.0f;
        lpHz = m.lpShape >= 0 ? crossing (1) : 0.0f;
    }
}

namespace
{
    // The curve less the target as scoring sees it (the default curve when there is none).
    std::vector<float> againstTarget (const std::vector<float>& magnitudeDb, double sampleRate,
                                      const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
    {
        std::vector<float> freqs, levels;
        simulateDriver (targetFreqs, targetDb, Band(), {}, sampleRate, freqs, levels);
        auto relative = magnitudeDb;
        if (relative.size() > 1 && sampleRate > 0.0 && std::isfinite (sampleRate))
        {
            const double df = (sampleRate / 2.0) / (double) (relative.size() - 1);
            for (size_t k = 1; k < relative.size(); ++k)
                relative[k] -= interpolateCurve (freqs, levels, (float) std::clamp (k * df, 20.0, 20000.0));
        }
        return relative;
    }
}

bool readBand (const std::vector<float>& magnitudeDb, double sampleRate, const std::vector<float>& targetFreqs,
               const std::vector<float>& targetDb, Band& out)
{
    out = Band();

    // The curve is the driver alone, or the driver already brought to the target: read both
    // ways, the driver is the reading its roll-offs explain the better; a target's tilt
    // left in the other is a shape no driver's plateau and flanks take. Each corner is the
    // -3 dB point of the roll-offs fitted, entered as a Butterworth flank of their slope,
    // which puts -3 dB there.
    const int n = (int) magnitudeDb.size();
    if (n < 16 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    const auto relativeDb = againstTarget (magnitudeDb, sampleRate, targetFreqs, targetDb);

    // Where bins lie further apart than the grid's points (below some 60 Hz in a sweep of
    // 8193 bins), each bin is a point at its own frequency: a grid point's band there holds a
    // bin or two off its centre, a twelfth of an octave out on a flank as steep as 24
    // dB/octave. Above, sixth-octave levels: a third of an octave rounds a narrow band's top
    // and fills its steep flanks by more than the fit can tell from a corner's move.
    const double df = (sampleRate / 2.0) / std::max (n - 1, 1);
    const double gridRatio = std::pow (1000.0, 1.0 / 159.0);
    std::vector<double> own, relative;
    std::vector<int> at;
    for (int k = std::max (1, (int) std::ceil (20.0 / df)); k < n && k * df * (gridRatio - 1.0) < df; ++k)
    {
        own.push_back (magnitudeDb[(size_t) k]);
        relative.push_back (relativeDb[(size_t) k]);
        at.push_back (positionOf (k * df));
    }
    const float from = (float) (at.empty() ? 20.0 : 20.0 * std::pow (2.0, (at.back() + 1) * fineOctaves));
    for (const float hz : frequencyGrid (160))
        if (hz >= from)
        {
            own.push_back (audioBandLevelDb (magnitudeDb, df, hz, 1.0f / 6.0f));
            relative.push_back (audioBandLevelDb (relativeDb, df, hz, 1.0f / 6.0f));
            at.push_back (positionOf (hz));
        }

    // Both judged over the same points: where both lie within 30 dB of their tops, above
    // what a measurement's noise and a deep stop band leave.
    const double ownTop = *std::max_element (own.begin(), own.end()), relativeTop = *std::max_element (relative.begin(), relative.end());
    if (! std::isfinite (ownTop) || ! std::isfinite (relativeTop))
        return false;
    std::vector<double> ownKept, relativeKept;
    std::vector<int> atKept;
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i] >= ownTop - 30.0 && relative[i] >= relativeTop - 30.0)
        {
            ownKept.push_back (own[i]);
            relativeKept.push_back (relative[i]);
            atKept.push_back (at[i]);
        }
    if (atKept.size() < 8)
        return false;

    const auto a = fitFlanks (ownKept, atKept);
    const auto b = fitFlanks (relativeKept, atKept);
    // The reading that explains the curve clearly better is the driver's. Where the two fit
    // alike (a target's bass rise over a narrow band-pass is near enough to the shape of a
    // flank, and a treble fall to a low-pass's), the one with fewer edges: a side one reading
    // sees flat, the other sees fall with the target. Else the curve as measured. Where even
    // that one leaves more than a third of a dB unexplained (a cabin's ripple, an EQ's bands
    // entered to follow the target), a side is an edge only where both readings fall away.
    // A reading that leaves no band a driver plays gives way to the other.
    const auto bandOf = [] (FlankFit fit, const FlankFit& other, Band& band)
    {
        if (fit.meanSquare > 0.1)
        {
            if (other.hpShape < 0)
                fit.hpShape = -1;
            if (other.lpShape < 0)
                fit.lpShape = -1;
        }
        band = Band();
        fittedCorners (fit, band.hpHz, band.lpHz);
        if (band.hpHz > 0.0f)
        {
            band.hpSlope = flankSlope (fit.hpShape);
            band.hpType = 1;
        }
        if (band.lpHz > 0.0f)
        {
            band.lpSlope = flankSlope (fit.lpShape);
            band.lpType = 1;
        }
        return finish (band);
    };
    const auto edges = [] (const FlankFit& fit) { return (fit.hpShape >= 0 ? 1 : 0) + (fit.lpShape >= 0 ? 1 : 0); };
    const bool relativeFirst = b.meanSquare < 0.8 * a.meanSquare
                            || (! (a.meanSquare < 0.8 * b.meanSquare) && edges (b) < edges (a));
    if (bandOf (relativeFirst ? b : a, relativeFirst ? a : b, out) || bandOf (relativeFirst ? a : b, relativeFirst ? b : a, out))
        return true;
    out = Band();
    return false;
}

Band channelBand (const juce::String& channelId, const Band* crossover, const std::vector<float>* magnitudeDb,
                  double sampleRate, const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, int& source)
{
    const bool curve = magnitudeDb != nullptr && ! magnitudeDb->empty();
    if (crossover != nullptr)
    {
        source = 0;
        auto band = *crossover;
        if (curve)
            fillOpenSides (band, *magnitudeDb, sampleRate, targetFreqs, targetDb);
        return band;
    }
    if (Band band; curve && readBand (*magnitudeDb, sampleRate, targetFreqs, targetDb, band))
    {
        source = 1;
        return band;
    }
    source = 2;
    return defaultBand (channelId);
}

void fillOpenSides (Band& band, const std::vector<float>& magnitudeDb, double sampleRate,
                    const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
{
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
        return;
    Band read;
    if (! readBand (magnitudeDb, sampleRate, targetFreqs, targetDb, read))
        return;
    if (! (band.hpHz > 0.0f) && read.hpHz > 0.0f && (! (band.lpHz > 0.0f) || read.hpHz < band.lpHz))
    {
        band.hpHz = read.hpHz;
        band.hpSlope = read.hpSlope;
        band.hpType = read.hpType;
    }
    if (! (band.lpHz > 0.0f) && read.lpHz > 0.0f && (! (band.hpHz > 0.0f) || read.lpHz > band.hpHz))
    {
        band.lpHz = read.lpHz;
        band.lpSlope = read.lpSlope;
        band.lpType = read.lpType;
    }
}

float thirdOctaveQ (float hz, double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! (hz > 0.0f))
        return 4.32f;
    // The bilinear peaking band's width in octaves, as the cookbook gives it, solved for Q.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * std::min ((double) hz, 0.49 * sampleRate) / sampleRate;
    const double q = 1.0 / (2.0 * std::sinh (std::log (2.0) / 6.0 * w0 / std::sin (w0)));
    // Where the usual Q keeps the band within 5 % of its width, it stays the one to enter.
    return q > 0.95 * 4.32 ? 4.32f : (float) (std::round (q * 100.0) / 100.0);
}

bool atBandEdge (const Score& score, float hz)
{
    return score.hiHz > score.loHz && score.loHz > 0.0f
        && (hz < score.loHz * thirdOctave * 1.01f || hz > score.hiHz / thirdOctave / 1.01f
            || (score.boostHiHz > score.boostLoHz && (hz < score.boostLoHz * 0.99f || hz > score.boostHiHz * 1.01f)));
}

bool detectPassband (const std::vector<float>& magnitudeDb, double sampleRate, Band& out)
{
    out = Band();
    Reading r;
    if (! readCorners (magnitudeDb, sampleRate, r))
        return false;
    out.hpHz = r.hpHz;
    out.lpHz = r.lpHz;
    return finish (out);
}

void scoringRange (const Band& band, float& loHz, float& hiHz)
{
    // A third of an octave clear of each corner. A band too narrow to leave an octave so (a
    // subwoofer's band-pass of 25 to 80 Hz) is scored over the octave in its middle, while
    // that keeps a sixth of an octave clear of each corner.
    float clear = thirdOctave;
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
        if (const float octaves = std::log2 (band.lpHz / band.hpHz); octaves < 5.0f / 3.0f && octaves >= 4.0f / 3.0f)
            clear = std::pow (2.0f, (octaves - 1.0f) / 2.0f);
    loHz = std::clamp (band.hpHz > 0.0f ? band.hpHz * clear : 20.0f, 20.0f, 20000.0f);
    hiHz = std::clamp (band.lpHz > 0.0f ? band.lpHz / clear : 20000.0f, 20.0f, 20000.0f);
}

void boostRange (const Band& band, double sampleRate, float& loHz, float& hiHz)
{
    scoringRange (band, loHz, hiHz);
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;
    // Where the filter is 3 dB down, by bisection between a quarter and four times its corner.
    const auto threeDbDown = [sampleRate] (float corner, int slope, int type, bool highPass)
    {
        double lo = corner / 4.0, hi = std::min (corner * 4.0, 0.49 * sampleRate);
        for (int i = 0; i < 40; ++i)
        {
            const double mid = std::sqrt (lo * hi);
            const bool down = filterMagnitudeDb (mid, sampleRate, corner, slope, type, highPass) < -3.0103;
            (down == highPass ? lo : hi) = mid;
        }
        return (float) std::sqrt (lo * hi);
    };
    if (band.hpHz > 0.0f)
        loHz = std::clamp (std::max (loHz, threeDbDown (band.hpHz, band.hpSlope, band.hpType, true) * thirdOctave), 20.0f, 20000.0f);
    if (band.lpHz > 0.0f)
        hiHz = std::clamp (std::min (hiHz, threeDbDown (band.lpHz, band.lpSlope, band.lpType, false) / thirdOctave), 20.0f, 20000.0f);
}

std::vector<bool> trustedPlacementPoints (const std::vector<float>& doubtDb)
{
    // The points the noise moves least, if they are enough to stand for the range; else every
    // point the noise leaves measurable; else all of them, as a measurement without its noise.
    const size_t quarter = (doubtDb.size() + 3) / 4;
    for (const float limit : { trustedDoubtDb, notMeasurableDb })
    {
        std::vector<bool> trusted (doubtDb.size(), false);
        size_t count = 0;
        for (size_t i = 0; i < doubtDb.size(); ++i)
            if (doubtDb[i] < limit)
            {
                trusted[i] = true;
                ++count;
            }
        if (count >= quarter && count > 0)
            return trusted;
    }
    return std::vector<bool> (doubtDb.size(), true);
}

float placementDb (const std::vector<float>& responseDb, double sampleRate,
                   const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, const Band& band,
                   const std::function<float (float hz)>& noiseDb)
{
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0f;

    float lo = 0.0f, hi = 0.0f;
    scoringRange (band, lo, hi);
    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    std::vector<float> deviations, doubts;
    for (int i = 0; i <= 48; ++i)
    {
        const auto hz = (float) (lo * std::pow ((double) hi / lo, i / 48.0));
        const float d = audioBandLevelDb (responseDb, df, hz, 1.0f / 6.0f) - interpolateCurve (targetFreqs, targetDb, hz);
        if (std::isfinite (d))
        {
            deviations.push_back (d);
            doubts.push_back (noiseDb ? noiseDb (hz) : 0.0f);
        }
    }
    if (deviations.empty())
        return 0.0f;
    if (noiseDb)
    {
        const auto trusted = trustedPlacementPoints (doubts);
        std::vector<float> kept;
        for (size_t i = 0; i < deviations.size(); ++i)
            if (trusted[i])
                kept.push_back (deviations[i]);
        deviations.swap (kept);
    }

    // The median, so that one peak or dip being corrected does not move the rest.
    const auto middle = deviations.begin() + (std::ptrdiff_t) (deviations.size() / 2);
    std::nth_element (deviations.begin(), middle, deviations.end());
    return *middle;
}

Score scoreAgainstTarget (const std::vector<float>& responseDb, double sampleRate,
                          const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                          const Band& band, float levelDb, const std::function<float (float hz)>& noiseDb)
{
    Score result;
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    scoringRange (band, result.loHz, result.hiHz);
    if (result.hiHz < 2.0f * result.loHz)
        return result;

    // A sweep's absolute level depends only on output and microphone gain: the target sits
    // at the measurement's own level, so only the shape is judged.
    result.targetOffsetDb = placementDb (responseDb, sampleRate, targetFreqs, targetDb, band, noiseDb) + levelDb;

    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    const auto deviation = [&] (float hz, float widthOct) {
        return audioBandLevelDb (responseDb, df, hz, widthOct) - interpolateCurve (targetFreqs, targetDb, hz) - result.targetOffsetDb;
    };

    double sumSquares = 0.0;
    for (int i = 0; i <= 48; ++i)
    {
        const auto hz = (float) (result.loHz * std::pow ((double) result.hiHz / result.loHz, i / 48.0));
        const double d = deviation (hz, 1.0f / 6.0f);
        sumSquares += d * d;
    }
    if (! std::isfinite (sumSquares)) // a level that is not a number gives no score
        return result;
    result.rmsDb = (float) std::sqrt (sumSquares / 49.0);
    result.score = std::clamp (100.0f - 8.333333f * result.rmsDb, 0.0f, 100.0f);

    for (float centre : isoThirdOctaveCentres())
    {
        if (centre < result.loHz || centre > result.hiHz)
            continue;
        const float dev = deviation (centre, 1.0f / 3.0f);
        if (! (std::abs (dev) >= minCorrectionDb)) // also keeps a NaN out of the sort
            continue;
        const Correction c { centre, std::max (std::round (-2.0f * dev) * 0.5f, -maxCutDb), dev, thirdOctaveQ (centre, sampleRate) };
        // A shortfall deeper than a boost should fill is a cancellation or a placement
        // problem: it is named, never advised as EQ.
        if (c.gainDb > maxBoostDb)
            result.shortfalls.push_back (c);
        // The top band reaches past 20 kHz, where nothing is measured: a band entered there
        // moves half of it, and its skirt, broad so close to half the sample rate, the band
        // below; advised, it was advised again and again, or undid the band below.
        else if (centre * std::sqrt (thirdOctave) <= 20000.0f * 1.01f)
            result.corrections.push_back (c);
    }
    const auto byDeviation = [] (const Correction& a, const Correction& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); };
    std::sort (result.corrections.begin(), result.corrections.end(), byDeviation);
    std::sort (result.shortfalls.begin(), result.shortfalls.end(), byDeviation);

    // Shortfalls beyond the driver's own corner, with the crossover set further out, are the
    // crossover's place to mend: the corner a person can enter is the third-octave centre
    // nearest to where the driver was read to stop.
    if (! result.shortfalls.empty())
    {
        Band read;
        const auto nearestCentre = [] (float hz)
        {
            float best = hz, distance = std::numeric_limits<float>::max();
            for (float centre : isoThirdOctaveCentres())
                if (const float d = std::abs (std::log2 (centre / hz)); d < distance)
                {
                    best = centre;
                    distance = d;
                }
            return best;
        };
        const auto anyShortfall = [&result] (auto beyond)
        {
            return std::any_of (result.shortfalls.begin(), result.shortfalls.end(), [&] (const Correction& c) { return beyond (c.hz); });
        };
        // A driver's own edge falls away clearly: 5 dB or more in the octave beyond it (more
        // than the 3 dB a short sweep's first moments lose at 20 Hz). A response that only
        // tilts, or a driver level under a target rising into the bass, is short of the
        // target, not of its own band.
        const auto level = [&] (float hz) { return audioBandLevelDb (responseDb, df, hz, 1.0f / 3.0f); };
        const auto fallsAway = [&] (float hz) { return level (hz) < level (2.0f * hz) - 5.0f; };
        const auto fallsAwayAbove = [&] (float hz) { return level (hz) < level (0.5f * hz) - 5.0f; };
        if (detectPassband (responseDb, sampleRate, read))
        {
            if (band.hpHz > 0.0f && read.hpHz > band.hpHz * thirdOctave && anyShortfall ([&] (float hz) { return hz < read.hpHz; })
                && fallsAway (0.5f * read.hpHz))
                result.driverHighPassHz = nearestCentre (read.hpHz);
            if (band.lpHz > 0.0f && read.lpHz > 0.0f && read.lpHz < band.lpHz / thirdOctave
                && anyShortfall ([&] (float hz) { return hz > read.lpHz; }) && fallsAwayAbove (2.0f * read.lpHz))
                result.driverLowPassHz = nearestCentre (read.lpHz);
        }

        // A bottom left open, where the driver's corner lies too close to the end of the
        // hearing range to be read (a subwoofer rolling off at 22 Hz), shows as shortfalls
        // from the scored range's very bottom where its level falls away: a high-pass at the
        // last of them takes out what the driver cannot play (a subsonic filter). An open top
        // is the target's own fall. A driver at its corner there is some 3 dB down on the
        // octave above (a second-order roll-off at 22 Hz reads 3.1 dB from 20 to 40 Hz).
        const auto isShortfall = [&result] (float centre)
        {
            return std::any_of (result.shortfalls.begin(), result.shortfalls.end(), [centre] (const Correction& c) { return c.hz == centre; });
        };
        std::vector<float> scored;
        for (float centre : isoThirdOctaveCentres())
            if (centre >= result.loHz && centre <= result.hiHz)
                scored.push_back (centre);
        if (! (band.hpHz > 0.0f) && result.driverHighPassHz == 0.0f && ! scored.empty() && isShortfall (scored.front())
            && level (scored.front()) < level (2.0f * scored.front()) - 2.5f)
        {
            size_t k = 0;
            while (k + 1 < scored.size() && isShortfall (scored[k + 1]))
                ++k;
            result.driverHighPassHz = scored[k];
        }
    }

    // Once the crossover sits at the driver's corner the channel is scored from a third of
    // an octave inside it: EQ advised nearer the corner (a boost at the very roll-off) would
    // be undone by the move it is advised beside.
    result.corrections.erase (std::remove_if (result.corrections.begin(), result.corrections.end(), [&] (const Correction& c)
                                              {
                                                  return (result.driverHighPassHz > 0.0f && c.hz < result.driverHighPassHz * thirdOctave * 0.99f)
                                                      || (result.driverLowPassHz > 0.0f && c.hz > result.driverLowPassHz / thirdOctave * 1.01f);
                                              }),
                              result.corrections.end());

    // A boost within a third of an octave of where a filter is 3 dB down (a Linkwitz-Riley
    // corner is 6 dB down, its -3 dB point further in) stands on the crossover's slope: the
    // crossover sets that edge, so the shortfall is named for it, not filled. Listed after the
    // corner checks above, which judge only what no boost may fill.
    boostRange (band, sampleRate, result.boostLoHz, result.boostHiHz);
    // A corner read from a measurement is good to a fraction of an octave, and two filters in
    // series (the DSP's and the driver's own) round it off: within an octave of a corner, a
    // band whose level keeps falling towards it, a dB or more over the next third of an
    // octave and further beyond, is on the roll-off too.
    const auto bandLevel = [&] (float hz) { return audioBandLevelDb (responseDb, df, hz, 1.0f / 3.0f); };
    const auto fallsTowards = [&] (float hz, float step)
    {
        const float here = bandLevel (hz), next = bandLevel (hz * step), beyond = bandLevel (hz * step * step);
        return next <= here - 1.0f && beyond < next;
    };
    const auto onRollOff = [&] (float hz)
    {
        return (band.lpHz > 0.0f && hz > 0.5f * band.lpHz && hz * thirdOctave < 20000.0f && fallsTowards (hz, thirdOctave))
            || (band.hpHz > 0.0f && hz < 2.0f * band.hpHz && hz / thirdOctave > 20.0f && fallsTowards (hz, 1.0f / thirdOctave));
    };
    const auto onSlope = [&] (float hz) { return hz < result.boostLoHz * 0.99f || hz > result.boostHiHz * 1.01f || onRollOff (hz); };
    for (auto c = result.corrections.begin(); c != result.corrections.end();)
    {
        if (c->gainDb > 0.0f && onSlope (c->hz))
        {
            result.shortfalls.push_back (*c);
            c = result.corrections.erase (c);
        }
        else
            ++c;
    }
    std::sort (result.shortfalls.begin(), result.shortfalls.end(), byDeviation);
    keepLargest (result);

    result.valid = true;
    return result;
}

float noiseDoubtDb (float hz, const std::vector<float>& noiseDoubt)
{
    const auto& centres = isoThirdOctaveCentres();
    for (size_t i = 0; i < centres.size() && i < noiseDoubt.size(); ++i)
        if (std::abs (std::log2 (hz / centres[i])) < 1.0f / 12.0f)
            return std::isfinite (noiseDoubt[i]) ? std::max (0.0f, noiseDoubt[i]) : 0.0f;
    return 0.0f;
}

float noiseDoubtInBandDb (float hz, const std::vector<float>& noiseDoubt)
{
    const auto& centres = isoThirdOctaveCentres();
    if (! (hz > 0.0f) || centres.empty())
        return 0.0f;
    size_t nearest = 0;
    for (size_t i = 1; i < centres.size(); ++i)
        if (std::abs (std::log2 (hz / centres[i])) < std::abs (std::log2 (hz / centres[nearest])))
            nearest = i;
    return noiseDoubtDb (centres[nearest], noiseDoubt);
}

float sweepDoubtDb (float hz, const std::vector<float>& noiseDoubt)
{
    return (hz < sweepBottomHz ? sweepBottomDoubtDb : 0.0f) + noiseDoubtDb (hz, noiseDoubt);
}

void dropDoubtful (Score& score, const std::function<float (float hz)>& doubtDb, const std::function<float (float hz)>& noiseDb)
{
    const auto doubtful = [&] (const Correction& c)
    {
        const float allowance = minCorrectionDb + doubtDb (c.hz);
        if (std::abs (c.deviationDb) >= allowance)
            return false;
        if (noiseDb && std::abs (c.deviationDb) >= allowance - noiseDb (c.hz))
            score.heldForNoise.push_back (c);
        return true;
    };
    auto& list = score.corrections;
    list.insert (list.end(), score.further.begin(), score.further.end());
    score.further.clear();
    list.erase (std::remove_if (list.begin(), list.end(), doubtful), list.end());
    keepLargest (score);
    // A shortfall is named to be checked, not entered; one the noise alone could have made
    // would send the installer looking for a cancellation that is not there.
    if (noiseDb)
        score.shortfalls.erase (std::remove_if (score.shortfalls.begin(), score.shortfalls.end(), doubtful), score.shortfalls.end());
    std::sort (score.heldForNoise.begin(), score.heldForNoise.end(), [] (const Correction& a, const Correction& b) { return a.hz < b.hz; });
}

void dropSweepDoubtful (Score& score, const std::vector<float>& noiseDoubt)
{
    dropDoubtful (score, [&noiseDoubt] (float hz) { return sweepDoubtDb (hz, noiseDoubt); },
                  [&noiseDoubt] (float hz) { return noiseDoubtDb (hz, noiseDoubt); });
}
} // namespace ChannelTarget
