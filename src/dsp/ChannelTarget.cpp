#include "dsp/ChannelTarget.h"

#include "model/ChannelCatalogue.h"

#include "dsp/CurveFunctions.h"
#include "dsp/Biquad.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ChannelTarget
{
namespace
{
    constexpr float thirdOctave = 1.259921f; // 2^(1/3)

    // Under an octave and a third between its -3 dB points a band is narrow: a subwoofer
    // behind 25 and 63 Hz fourth-order crossovers plays from 31 to 50 Hz, and so does a hump
    // in a response. Such a band is a driver's only where both its sides fall away as filters
    // do (narrowBandHolds).
    const float narrowBandRatio = std::pow (2.0f, 4.0f / 3.0f);

    // The lowest corner a measurement from 20 Hz can place: the lower edge of the third of
    // an octave around 20 Hz, whose slope it is read from.
    const float lowestCornerHz = 20.0f / std::pow (2.0f, 1.0f / 6.0f);

    // The highest low-pass read: half an octave under 20 kHz, too little is measured beyond
    // a corner to tell a roll-off from the far side of a bump at the top of a tweeter's band.
    const float highestCornerHz = 20000.0f / std::sqrt (2.0f);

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

    /** The 49 points a score reads over its range: each one's level against the target, read
        over scoredWidthOctaves of its noise allowance, and that allowance (0 without
        @p noiseDb). A deviation may be NaN where the response gives no level. */
    struct ScoredPoints
    {
        std::vector<float> deviationsDb, doubtsDb;
    };

    ScoredPoints scoredPoints (const std::vector<float>& responseDb, double sampleRate, const std::vector<float>& targetFreqs,
                               const std::vector<float>& targetDb, float loHz, float hiHz,
                               const std::function<float (float hz)>& noiseDb)
    {
        ScoredPoints points;
        const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
        for (int i = 0; i <= 48; ++i)
        {
            const auto hz = (float) (loHz * std::pow ((double) hiHz / loHz, i / 48.0));
            const float doubt = noiseDb ? noiseDb (hz) : 0.0f;
            points.deviationsDb.push_back (audioBandLevelDb (responseDb, df, hz, scoredWidthOctaves (doubt))
                                           - interpolateCurve (targetFreqs, targetDb, hz));
            points.doubtsDb.push_back (doubt);
        }
        return points;
    }

    /** The value below which less than half of @p weights lies and above which no more than
        half: with equal weights, the one at index size / 2 once sorted. */
    float weightedMedian (const std::vector<float>& values, const std::vector<float>& weights)
    {
        std::vector<size_t> order (values.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort (order.begin(), order.end(), [&values] (size_t a, size_t b) { return values[a] < values[b]; });
        double total = 0.0;
        for (const auto w : weights)
            total += w;
        double below = 0.0;
        for (const auto i : order)
        {
            below += weights[i];
            if (below > 0.5 * total)
                return values[i];
        }
        return order.empty() ? 0.0f : values[order.back()];
    }

    /** For each noise allowance of @p doubtDb, 1 / (1 + (its excess over @p freeDb / @p scaleDb)²),
        and 0 for one the noise leaves unmeasurable; 1 for all where it leaves none measurable,
        as in a measurement without its noise. */
    std::vector<float> doubtWeights (const std::vector<float>& doubtDb, float freeDb, float scaleDb)
    {
        std::vector<float> weights (doubtDb.size(), 0.0f);
        bool measurable = false;
        for (size_t i = 0; i < doubtDb.size(); ++i)
            if (doubtDb[i] < notMeasurableDb)
            {
                const float excess = std::max (0.0f, doubtDb[i] - freeDb) / scaleDb;
                weights[i] = 1.0f / (1.0f + excess * excess);
                measurable = true;
            }
        if (! measurable)
            std::fill (weights.begin(), weights.end(), 1.0f);
        return weights;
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
    // A corner beyond the audio band's top is the measurement's edge, not the driver's (the
    // bottom is read true to 20 Hz, and a corner there is placed from its slope); nor is a
    // low-pass above highestCornerHz.
    void dropBeyondAudioBand (Band& out)
    {
        if (out.hpHz < lowestCornerHz)
            out.hpHz = 0.0f;
        if (out.lpHz > highestCornerHz)
            out.lpHz = 0.0f;
    }
}

namespace
{
    // A corner read at the -3 dB point alone is moved by whatever else shapes the curve
    // beside it: a second-order flank's long knee, a target's bass rise or treble fall. Fitted
    // as a whole, a driver's roll-off is told from a target's tilt by its shape: the level a
    // plateau holds and flanks that steepen outward to 6 to 48 dB/octave. The flanks are the
    // roll-offs of drivers and crossovers: Butterworth of order 1 to 4 and 8, Linkwitz-Riley
    // of order 2, 4 and 8, by their power response (the crossover screen offers up to 48
    // dB/octave, and a narrow band between such flanks fitted no gentler pair), and a car DSP's
    // 48 dB/octave Linkwitz-Riley, four second-order Butterworth sections (-12 dB at its
    // corner, a knee softer than any of those). Without it a subwoofer crossed so at 25 and
    // 80 Hz read its soft knee as a 4 dB mode it did not have, and with a +6 dB mode at 45 Hz
    // as two fourth-order flanks meeting at the mode's peak, a hump with no band inside.
    constexpr int flankShapes = ChannelTarget::ReadRollOffs::readShapes + 1;
    // Positions on a log-frequency axis from 20 Hz, in sixteenths of a step of the 160-point
    // grid (a 256th of an octave); corners are placed at a quarter of a step.
    constexpr int fine = 16, cornerStep = 4, maxOffset = 400 * fine;
    const double fineOctaves = std::log2 (1000.0) / 159.0 / fine;

    int positionOf (double hz) { return (int) std::lround (std::log2 (hz / 20.0) / fineOctaves); }

    // A typed crossover no reader's shape stands for (18, 30, 36 or 42 dB/oct, a Bessel) is
    // a shape of its own, the crossover's sections as the engine builds them: beside it the
    // driver's own roll-offs went unread, and a sub typed at 30 dB/oct with no mode was cut
    // 1.4-2.9 dB at 40-63 Hz. Numbered past the readers' shapes and the table's empty row.
    constexpr int typedShapeBase = 16, typedTypes = 3;

    int typedShape (int slopeDbPerOct, int type)
    {
        return typedShapeBase + FilterDesign::cascadeOrder (slopeDbPerOct) * typedTypes + type;
    }

    /** The crossover's analogue sections, cascadeOrder and cascadeSectionQ as the engine's
        cascade takes them, octavesOutside its corner. */
    double typedCascadeDb (int shape, double octavesOutside)
    {
        const int code = shape - typedShapeBase, order = code / typedTypes, type = code % typedTypes;
        const double x = std::pow (2.0, octavesOutside), x2 = x * x;
        const int sections = std::min (order / 2, FilterDesign::maxCascadeSections);
        double db = 0.0;
        for (int i = 0; i < sections; ++i)
        {
            const double q = FilterDesign::cascadeSectionQ (type, i, order);
            db -= 10.0 * std::log10 ((1.0 - x2) * (1.0 - x2) + x2 / (q * q));
        }
        if (order % 2 == 1 && sections < FilterDesign::maxCascadeSections)
            db -= 10.0 * std::log10 (1.0 + x2);
        return db;
    }

    double flankShapeDb (int shape, double octavesOutside)
    {
        if (shape >= typedShapeBase)
            return typedCascadeDb (shape, octavesOutside);
        const double r2 = std::pow (2.0, 2.0 * octavesOutside);
        switch (shape)
        {
            case 0:  return -10.0 * std::log10 (1.0 + r2);
            case 1:  return -10.0 * std::log10 (1.0 + r2 * r2);
            case 2:  return -10.0 * std::log10 (1.0 + r2 * r2 * r2);
            case 3:  return -10.0 * std::log10 (1.0 + r2 * r2 * r2 * r2);
            case 4:  return -20.0 * std::log10 (1.0 + r2);
            case 5:  return -20.0 * std::log10 (1.0 + r2 * r2);
            case 6:  return -10.0 * std::log10 (1.0 + std::pow (r2, 8.0));
            case 7:  return -20.0 * std::log10 (1.0 + std::pow (r2, 4.0));
            default: return -40.0 * std::log10 (1.0 + r2 * r2);
        }
    }

    int flankSlope (int shape)
    {
        if (shape >= typedShapeBase)
            return 6 * ((shape - typedShapeBase) / typedTypes);
        return shape >= 6 ? 48 : shape == 2 || shape == 3 || shape == 5 ? 24 : 12;
    }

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
        double deviation = std::numeric_limits<double>::max();   // mean absolute, from the median
        double modeHz = 0.0, modeDb = 0.0;   // a mode taken out of the levels first (fitAndMeasureNarrow)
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
        std::vector<double> rest (levels.size()), residual (levels.size());
        // The mean absolute deviation from the plateau, the median level left: a bump or dip
        // inside the band is a few points off a plateau the rest lie on, which the mean square
        // let pull a corner towards it (a tweeter's 3.5 kHz high-pass read at 5.8 kHz under a
        // 4 dB bump at 6 kHz).
        const auto deviation = [&residual] ()
        {
            auto sorted = residual;
            const auto middle = sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2);
            std::nth_element (sorted.begin(), middle, sorted.end());
            double sum = 0.0;
            for (const double r : residual)
                sum += std::abs (r - *middle);
            return sum / (double) std::max<size_t> (residual.size(), 1);
        };
        const auto meanSquareOf = [&] (int shape, int corner, bool high)
        {
            for (size_t p = 0; p < rest.size(); ++p)
                residual[p] = rest[p] - (shape >= 0 ? flankDb (shape, high ? corner - at[p] : at[p] - corner) : 0.0);
            return deviation();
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
            for (size_t p = 0; p < levels.size(); ++p)
                residual[p] = levels[p] - hp[std::clamp (m.hpAt - at[p], -maxOffset, maxOffset)]
                                        - lp[std::clamp (at[p] - m.lpAt, -maxOffset, maxOffset)];
            return deviation();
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
                // A flank is kept where it explains the curve clearly better than none (a mean
                // square under 0.8 of none's).
                if (! (flank < 0.894 * none))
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

    // The fit, with the mean square of what it leaves (how clean a fit it is) and its mean
    // absolute deviation (by which two readings are compared: a bump inside the band counts
    // for the points it covers, not for the square of its height).
    FlankFit fitAndMeasure (const std::vector<double>& levels, const std::vector<int>& at)
    {
        auto fit = fitFlanks (levels, at);
        // How well the first fit explains the curve decides between the readings and how
        // clean a fit it is; the refit below moves only the corners and shapes.
        const auto measure = [&levels, &at] (FlankFit& m)
        {
            const size_t n = std::max<size_t> (levels.size(), 1);
            std::vector<double> residual (levels.size());
            double mean = 0.0, squares = 0.0, absolute = 0.0;
            for (size_t p = 0; p < levels.size(); ++p)
                mean += residual[p] = levels[p] - modelDb (m, at[p]);
            mean /= (double) n;
            for (const double r : residual)
                squares += (r - mean) * (r - mean);
            auto sorted = residual;
            const auto middle = sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2);
            std::nth_element (sorted.begin(), middle, sorted.end());
            for (const double r : residual)
                absolute += std::abs (r - *middle);
            m.meanSquare = squares / (double) n;
            m.deviation = absolute / (double) n;
        };
        measure (fit);
        const double meanSquare = fit.meanSquare, deviation = fit.deviation;
        // Then again without the points that stand out of it (a bump or dip inside the band
        // broad enough to move the plateau it is read against), twice.
        for (int round = 0; round < 2; ++round)
        {
            std::vector<double> r (levels.size());
            for (size_t p = 0; p < levels.size(); ++p)
                r[p] = levels[p] - modelDb (fit, at[p]);
            auto sorted = r;
            const auto middle = sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2);
            std::nth_element (sorted.begin(), middle, sorted.end());
            const double centre = *middle;
            for (auto& v : sorted)
                v = std::abs (v - centre);
            const auto spreadAt = sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2);
            std::nth_element (sorted.begin(), spreadAt, sorted.end());
            const double limit = 2.5 * std::max (1.4826 * *spreadAt, 0.3);
            // Only inside the band, a third of an octave clear of each corner: the flanks and
            // what lies beyond them are what the corners are read from.
            float hpHz = 0.0f, lpHz = 0.0f;
            fittedCorners (fit, hpHz, lpHz);
            const int third = (int) std::lround (1.0 / 3.0 / fineOctaves);
            const int from = hpHz > 0.0f ? positionOf (hpHz) + third : std::numeric_limits<int>::min();
            const int to = lpHz > 0.0f ? positionOf (lpHz) - third : std::numeric_limits<int>::max();
            std::vector<double> keptLevels;
            std::vector<int> keptAt;
            for (size_t p = 0; p < levels.size(); ++p)
                if (at[p] <= from || at[p] >= to || std::abs (r[p] - centre) <= limit)
                {
                    keptLevels.push_back (levels[p]);
                    keptAt.push_back (at[p]);
                }
            if (keptLevels.size() == levels.size() || keptLevels.size() < std::max<size_t> (8, levels.size() / 2))
                break;
            fit = fitFlanks (keptLevels, keptAt);
        }
        fit.meanSquare = meanSquare;
        fit.deviation = deviation;
        return fit;
    }

    // A narrow band with a mode in it (a subwoofer between 25 and 80 Hz with a resonance at
    // 45 Hz): the flanks fitted alone close in on the mode and take its skirts for the band's
    // top, so the corners read inside the true ones (27.4 / 72.8 Hz read as 32 / 62 Hz) and
    // the mode sits level with them. Read beside the flanks as a peaking section, it is taken
    // out before the corners are read.
    struct Mode
    {
        double hz = 0.0, gainDb = 0.0, q = 1.0;

        bool operator== (const Mode& o) const { return hz == o.hz && gainDb == o.gainDb && q == o.q; }

        // The analogue peaking section's power response, |H|^2 = (x + a^2 y) / (x + y / a^2)
        // with x = (1 - r^2)^2 and y = (r / Q)^2, r = f / f0.
        double db (double f) const
        {
            if (! (hz > 0.0) || gainDb == 0.0)
                return 0.0;
            const double r = f / hz, x = (1.0 - r * r) * (1.0 - r * r), y = (r / q) * (r / q);
            const double a2 = std::pow (10.0, gainDb / 20.0);
            return 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
        }
    };

    // A mode is narrower than the band it stands in: a peak of Q 2 spans some 0.7 of an
    // octave, half a subwoofer's band. A wider one trades with the flanks (a +8 dB Q 1.4 peak
    // between corners a fifth of an octave further out fits a +6 dB Q 2 mode as well, within
    // the noise of a sweep at 50 dB), and the reading could not tell them apart.
    constexpr double minModeQ = 2.0, maxModeQ = 8.0;
    // A smaller bump moves the corners by too little to be worth a shape of its own (the
    // default car's subwoofer shows one of 1.4 dB).
    constexpr double minModeDb = 2.0;

    double hzAt (int position) { return 20.0 * std::pow (2.0, position * fineOctaves); }

    struct ModeFit
    {
        FlankFit flanks;
        Mode mode;
        double error = std::numeric_limits<double>::max();   // sum of squares, the level free
    };

    // The mode and the flanks fitted together to @p levels at @p at, from the flanks alone
    // (@p first, whose corners are @p hpHz, @p lpHz): least squares with the level free. Read
    // in turn, the mode and the flanks settle on the first reading's narrow corners, which
    // have taken part of the mode for themselves, and a mode beside flanks of the wrong order
    // trades its width for their corners: every pair of corners is fitted to each mode tried.
    ModeFit fitMode (const std::vector<double>& levels, const std::vector<int>& at, const std::vector<double>& doubt,
                     const FlankFit& first, float hpHz, float lpHz)
    {
        const size_t n = levels.size();
        std::vector<double> hz (n), rest (n), weight (n);
        double weights = 0.0;
        for (size_t p = 0; p < n; ++p)
        {
            hz[p] = hzAt (at[p]);
            // Each point weighed by what the noise can make of it (a subwoofer's bottom
            // third of an octave at 20 Hz, moved by up to 3 dB, pulled the flanks and the
            // mode's width with it), beside a quarter of a dB the bins scatter by anyway.
            const double d = p < doubt.size() ? doubt[p] : 0.0;
            weights += weight[p] = 1.0 / (0.25 * 0.25 + d * d);
        }
        Mode restFor { -1.0, 0.0, 1.0 };   // the mode rest is the levels without; none yet
        const auto errorOf = [&] (ModeFit& j)
        {
            if (! (j.mode == restFor))
            {
                for (size_t p = 0; p < n; ++p)
                    rest[p] = levels[p] - j.mode.db (hz[p]);
                restFor = j.mode;
            }
            double sum = 0.0, squares = 0.0;
            for (size_t p = 0; p < n; ++p)
            {
                const double d = rest[p] - modelDb (j.flanks, at[p]);
                sum += weight[p] * d;
                squares += weight[p] * d * d;
            }
            return j.error = squares - sum * sum / weights;
        };
        // Both corners moved together, in steps halving from an eighth of an octave, each
        // within an octave of where the flanks alone put it.
        const int octave = (int) std::lround (1.0 / fineOctaves);
        const auto settleCorners = [&] (ModeFit j)
        {
            errorOf (j);
            for (int d = 2 * fine; d >= cornerStep;)
            {
                bool moved = false;
                for (const int dh : { -d, 0, d })
                    for (const int dl : { -d, 0, d })
                    {
                        auto trial = j;
                        trial.flanks.hpAt += dh;
                        trial.flanks.lpAt += dl;
                        if ((dh == 0 && dl == 0) || trial.flanks.hpAt >= trial.flanks.lpAt
                            || std::abs (trial.flanks.hpAt - first.hpAt) > octave || std::abs (trial.flanks.lpAt - first.lpAt) > octave)
                            continue;
                        if (errorOf (trial) < j.error)
                        {
                            j = trial;
                            moved = true;
                        }
                    }
                if (! moved)
                    d /= 2;
            }
            return j;
        };

        // Where the mode lies, with the flanks as first read: anywhere between their corners.
        ModeFit best;
        best.flanks = first;
        best = settleCorners (best);
        // Each mode is first judged beside the flanks as read, and only the likeliest few
        // have their corners settled: settling every one cost a band reading 30 ms.
        std::vector<ModeFit> tried;
        for (double f0 = hpHz; f0 <= lpHz; f0 *= std::pow (2.0, 1.0 / 16.0))
            for (const double q : { 2.0, 2.8, 4.0, 5.6 })
                for (double gain = 1.5; gain <= 12.0; gain += 1.5)
                {
                    ModeFit trial;
                    trial.flanks = first;
                    trial.mode = { f0, gain, q };
                    errorOf (trial);
                    tried.push_back (trial);
                }
        constexpr size_t settled = 12;
        const auto likeliest = tried.begin() + (std::ptrdiff_t) std::min (settled, tried.size());
        std::partial_sort (tried.begin(), likeliest, tried.end(), [] (const ModeFit& x, const ModeFit& y) { return x.error < y.error; });
        for (auto it = tried.begin(); it != likeliest; ++it)
            if (const auto j = settleCorners (*it); j.error < best.error)
                best = j;
        if (! (best.mode.gainDb > 0.0))
            return best;
        // How high and wide it is trades with the flanks' order: every order of second or
        // steeper, the same on both sides (as a crossover's band-pass is set), with modes of
        // that place.
        const auto placed = best;
        for (int shape = 1; shape < flankShapes; ++shape)
            for (const double q : { 2.0, 2.8, 4.0, 5.6 })
                for (double gain = 2.0; gain <= 10.0; gain += 2.0)
                {
                    ModeFit trial;
                    trial.flanks = placed.flanks;
                    trial.flanks.hpShape = trial.flanks.lpShape = shape;
                    trial.mode = { placed.mode.hz, gain, q };
                    if (const auto j = settleCorners (trial); j.error < best.error)
                        best = j;
                }
        // Then every parameter in turn, in steps halving.
        for (double step = 1.0; step >= 0.12;)
        {
            const auto start = best;
            const double ratio = std::pow (2.0, step / 24.0);
            std::vector<ModeFit> trials;
            for (const double r : { 1.0 / ratio, ratio })
            {
                auto t = start;
                t.mode.hz *= r;
                trials.push_back (t);
                t = start;
                t.mode.q = std::clamp (t.mode.q * r * r, minModeQ, maxModeQ);
                trials.push_back (t);
            }
            for (const double g : { -0.5 * step, 0.5 * step })
            {
                auto t = start;
                t.mode.gainDb = std::max (0.0, t.mode.gainDb + g);
                trials.push_back (t);
            }
            for (int shape = 1; shape < flankShapes; ++shape)
            {
                auto t = start;
                t.flanks.hpShape = t.flanks.lpShape = shape;
                trials.push_back (t);
            }
            for (auto& t : trials)
                if (const auto j = settleCorners (t); j.error < best.error)
                    best = j;
            if (! (best.error < start.error))
                step /= 2.0;
        }
        return best;
    }

    // fitAndMeasure, and for a band under two octaves with a mode in it, the flanks read with
    // the mode taken out of @p levels (which then lose it), where that explains the curve
    // clearly better: the mode minModeDb or more, a third of an octave or more inside each
    // corner then read (a boost nearer is the band's own shape), and the mean absolute
    // deviation left under 0.8 of the flanks' alone.
    FlankFit fitAndMeasureNarrow (std::vector<double>& levels, const std::vector<int>& at, const std::vector<double>& doubt)
    {
        const auto first = fitAndMeasure (levels, at);
        float hpHz = 0.0f, lpHz = 0.0f;
        fittedCorners (first, hpHz, lpHz);
        if (! (hpHz > 0.0f && lpHz > 0.0f && lpHz < 4.0f * hpHz))
            return first;

        const auto joint = fitMode (levels, at, doubt, first, hpHz, lpHz);
        const auto& mode = joint.mode;
        if (! (mode.gainDb >= minModeDb))
            return first;
        const size_t n = levels.size();
        std::vector<double> rest (n), residual (n);
        for (size_t p = 0; p < n; ++p)
            rest[p] = levels[p] - mode.db (hzAt (at[p]));
        // Measured as fitAndMeasure measures its fit.
        auto fit = joint.flanks;
        double mean = 0.0, squares = 0.0, absolute = 0.0;
        for (size_t p = 0; p < n; ++p)
            mean += residual[p] = rest[p] - modelDb (fit, at[p]);
        mean /= (double) n;
        for (const double r : residual)
            squares += (r - mean) * (r - mean);
        auto sorted = residual;
        const auto middle = sorted.begin() + (std::ptrdiff_t) (n / 2);
        std::nth_element (sorted.begin(), middle, sorted.end());
        for (const double r : residual)
            absolute += std::abs (r - *middle);
        fit.meanSquare = squares / (double) n;
        fit.deviation = absolute / (double) n;

        fittedCorners (fit, hpHz, lpHz);
        const double third = std::pow (2.0, 1.0 / 3.0);
        if (! (hpHz > 0.0f && lpHz > 0.0f && fit.deviation < 0.8 * first.deviation && mode.hz >= hpHz * third * 0.99
               && mode.hz <= lpHz / third * 1.01))
            return first;
        levels = std::move (rest);
        fit.modeHz = mode.hz;
        fit.modeDb = mode.gainDb;
        return fit;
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

namespace
{
    // The plateau of a fit: the mean of what its flanks leave of the levels.
    double plateauDb (const FlankFit& m, const std::vector<double>& levels, const std::vector<int>& at)
    {
        double offset = 0.0;
        for (size_t p = 0; p < levels.size(); ++p)
            offset += levels[p] - modelDb (m, at[p]);
        return offset / (double) std::max<size_t> (levels.size(), 1);
    }

    // Whether the curve beyond a fitted flank's -3 dB point (up to an octave out) follows
    // it, within 2 dB on average, as a filter's or a driver's roll-off does. A flank fitted to
    // the far side of a bump inside the band is not followed: the curve comes back to the
    // plateau where the flank would go on falling, so the bump is a shape, not an edge.
    bool flankFollowed (const FlankFit& m, bool high, float cornerHz, const std::vector<double>& levels, const std::vector<int>& at)
    {
        const double offset = plateauDb (m, levels, at);
        const int corner = positionOf (cornerHz), octave = (int) std::lround (1.0 / fineOctaves);
        double excess = 0.0;
        int count = 0;
        for (size_t p = 0; p < levels.size(); ++p)
            if (const int beyond = high ? corner - at[p] : at[p] - corner; beyond > 0 && beyond <= octave)
            {
                excess += levels[p] - modelDb (m, at[p]) - offset;
                ++count;
            }
        return count < 3 || excess / count < 2.0;
    }

    // Whether the points read show a low-pass read at @p lpHz as a roll-off: some inside the
    // band (from a third of an octave inside @p hpHz, if any, to a third of an octave inside
    // the corner; in a band under an octave and a third, its middle half, or a sub's 48
    // dB/oct band-pass, its corners two thirds of an octave apart, had no inside and lost its
    // top to the noise) and some beyond it (from a third of an octave to an octave past the
    // corner). Where the noise took either (@p noisyAbove: the highest point left out for
    // it), the flank was fitted to what the noise left, the target's own fall or a bump's
    // far side as readily as a roll-off (a full-range driver under an engine's noise read
    // with a low-pass at 590 Hz); with nothing left out for noise, the fit decides. A point
    // beyond that the noise leaves and that lies deepFallDb or more under the plateau shows
    // the roll-off by itself: neither a target's fall nor a bump's far side goes so deep, and
    // a flank as steep as 48 dB/octave leaves the 30 dB the points are read over within a
    // third of an octave past its corner (a sub behind an eighth-order Butterworth at 80 Hz,
    // 18 dB down at 100 Hz under a parked car's noise, was read without its low-pass).
    bool rollOffShown (const FlankFit& m, const std::vector<double>& levels, const std::vector<int>& at, float hpHz,
                       float lpHz, int noisyAbove)
    {
        constexpr double deepFallDb = 15.0;
        const int corner = positionOf (lpHz), third = (int) std::lround (1.0 / 3.0 / fineOctaves), octave = 3 * third;
        const int margin = hpHz > 0.0f ? std::min (third, (corner - positionOf (hpHz)) / 4) : third;
        const int bottom = hpHz > 0.0f ? positionOf (hpHz) + margin : std::numeric_limits<int>::min();
        const auto inside = std::count_if (at.begin(), at.end(), [&] (int p) { return p >= bottom && p <= corner - margin; });
        const auto isBeyond = [&] (int p) { return p >= corner + third && p <= corner + octave; };
        const auto beyond = std::count_if (at.begin(), at.end(), isBeyond);
        const double plateau = plateauDb (m, levels, at);
        bool deep = false;
        for (size_t p = 0; p < at.size() && p < levels.size(); ++p)
            deep = deep || (isBeyond (at[p]) && levels[p] <= plateau - deepFallDb);
        return ((beyond >= 3 || deep) && inside > 0) || ! (noisyAbove > corner);
    }

    // A narrow band is a driver's where both its sides fall away as filters do: two flanks of
    // second order or steeper that explain the curve to within 1.4 dB RMS. A hump falls as steeply
    // only at first and then levels off, which no pair of flanks follows.
    bool narrowBandHolds (const FlankFit& m)
    {
        return m.hpShape > 0 && m.lpShape > 0 && m.meanSquare <= 2.0;
    }
}

namespace
{
    // The points a band is read from: the curve as measured and less the target, on one
    // log-frequency grid, without what the noise makes (noisyBelow, noisyAbove: the lowest and
    // highest point left out for it).
    struct ReadPoints
    {
        std::vector<double> own, relative;
        std::vector<int> at;
        std::vector<double> doubt;   // what the noise can make of each point, dB
        int noisyBelow = std::numeric_limits<int>::max(), noisyAbove = std::numeric_limits<int>::min();
    };

    bool readPoints (const std::vector<float>& magnitudeDb, double sampleRate, const std::vector<float>& targetFreqs,
                     const std::vector<float>& targetDb, const std::vector<float>& noiseDoubt, ReadPoints& kept)
    {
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
        std::vector<double> own, relative, doubt;
        std::vector<int> at;
        // A point the noise lifts by bandReadDoubtDb or more is the noise's level, not the
        // driver's: a flat floor of it read as the plateau (a subwoofer under an engine's noise
        // read as a band without corners, and scored over the noise), so such points are left
        // out, and where they alone lie beyond the points kept, that side is not read.
        const auto take = [&] (float hz, double ownDb, double againstDb)
        {
            const int position = positionOf (hz);
            if (! noiseDoubt.empty() && noiseDoubtInBandDb (hz, noiseDoubt) >= bandReadDoubtDb)
            {
                kept.noisyBelow = std::min (kept.noisyBelow, position);
                kept.noisyAbove = std::max (kept.noisyAbove, position);
                return;
            }
            own.push_back (ownDb);
            relative.push_back (againstDb);
            at.push_back (position);
            doubt.push_back (noiseDoubt.empty() ? 0.0 : noiseDoubtInBandDb (hz, noiseDoubt));
        };
        int lastBin = 0;
        for (int k = std::max (1, (int) std::ceil (20.0 / df)); k < n && k * df * (gridRatio - 1.0) < df; ++k)
        {
            take ((float) (k * df), magnitudeDb[(size_t) k], relativeDb[(size_t) k]);
            lastBin = k;
        }
        const float from = (float) (lastBin == 0 ? 20.0 : 20.0 * std::pow (2.0, (positionOf (lastBin * df) + 1) * fineOctaves));
        for (const float hz : frequencyGrid (160))
            if (hz >= from)
                take (hz, audioBandLevelDb (magnitudeDb, df, hz, 1.0f / 6.0f), audioBandLevelDb (relativeDb, df, hz, 1.0f / 6.0f));
        if (at.empty())
            return false;

        // Both judged over the same points: where both lie within 30 dB of their tops, above
        // what a measurement's noise and a deep stop band leave.
        const double ownTop = *std::max_element (own.begin(), own.end()), relativeTop = *std::max_element (relative.begin(), relative.end());
        if (! std::isfinite (ownTop) || ! std::isfinite (relativeTop))
            return false;
        for (size_t i = 0; i < own.size(); ++i)
            if (own[i] >= ownTop - 30.0 && relative[i] >= relativeTop - 30.0)
            {
                kept.own.push_back (own[i]);
                kept.relative.push_back (relative[i]);
                kept.at.push_back (at[i]);
                kept.doubt.push_back (doubt[i]);
            }
        return kept.at.size() >= 8;
    }
}

bool detectPassband (const std::vector<float>& magnitudeDb, double sampleRate, Band& out,
                     const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                     const std::vector<float>& noiseDoubt, UnreadSides* unread, ReadRollOffs* rollOffs)
{
    out = Band();
    if (unread != nullptr)
        *unread = {};
    if (rollOffs != nullptr)
        *rollOffs = {};
    // The curve is the driver alone, or the driver already brought to the target: read both
    // ways, the driver is the reading its roll-offs explain the better; a target's tilt
    // left in the other is a shape no driver's plateau and flanks take. Each corner is the
    // -3 dB point of the roll-offs fitted, entered as a Butterworth flank of their slope,
    // which puts -3 dB there.
    ReadPoints points;
    if (! readPoints (magnitudeDb, sampleRate, targetFreqs, targetDb, noiseDoubt, points))
        return false;
    auto& ownKept = points.own;
    auto& relativeKept = points.relative;
    const auto& atKept = points.at;
    const int noisyBelow = points.noisyBelow, noisyAbove = points.noisyAbove;

    // Against a flat target the two are one reading, worked out once.
    const bool alike = ownKept.size() == relativeKept.size()
                    && std::memcmp (ownKept.data(), relativeKept.data(), ownKept.size() * sizeof (double)) == 0;
    const auto a = fitAndMeasureNarrow (ownKept, atKept, points.doubt);
    const auto b = alike ? a : fitAndMeasureNarrow (relativeKept, atKept, points.doubt);
    if (alike)
        relativeKept = ownKept;   // as the fit left it, the mode taken out alike
    // The reading that explains the curve clearly better (by its mean absolute deviation) is
    // the driver's. Where the two fit
    // alike (a target's bass rise over a narrow band-pass is near enough to the shape of a
    // flank, and a treble fall to a low-pass's), the one with fewer edges: a side one reading
    // sees flat, the other sees fall with the target. Else the curve as measured. Where even
    // that one leaves more than a third of a dB unexplained (a cabin's ripple, an EQ's bands
    // entered to follow the target), a side is an edge only where both readings fall away.
    // A reading that leaves no band a driver plays gives way to the other.
    const auto bandOf = [&atKept, noisyAbove, rollOffs] (FlankFit fit, const FlankFit& other, const std::vector<double>& levels, Band& band)
    {
        if (fit.meanSquare > 0.1)
        {
            // A flank the other reading fits only past the measured band (a tweeter's top,
            // read against the target, falling above 20 kHz) is no edge there: the curve
            // as measured fell with the target (the far side of a bump at 10 kHz read as a
            // low-pass at 13.5 kHz).
            float otherHp = 0.0f, otherLp = 0.0f, hp = 0.0f, lp = 0.0f;
            fittedCorners (other, otherHp, otherLp);
            fittedCorners (fit, hp, lp);
            if (other.hpShape < 0 || (otherHp < lowestCornerHz && hp >= lowestCornerHz))
                fit.hpShape = -1;
            if (other.lpShape < 0 || (otherLp > highestCornerHz && lp <= highestCornerHz))
                fit.lpShape = -1;
        }
        band = Band();
        fittedCorners (fit, band.hpHz, band.lpHz);
        // A flank the curve beyond it does not follow is a bump's side, not an edge: that side
        // stays open, and the other is read against its own top again.
        const bool hpFollowed = ! (band.hpHz > 0.0f) || flankFollowed (fit, true, band.hpHz, levels, atKept);
        const bool lpFollowed = ! (band.lpHz > 0.0f)
                             || (flankFollowed (fit, false, band.lpHz, levels, atKept) && rollOffShown (fit, levels, atKept, band.hpHz, band.lpHz, noisyAbove));
        if (! hpFollowed || ! lpFollowed)
        {
            if (! hpFollowed)
                fit.hpShape = -1;
            if (! lpFollowed)
                fit.lpShape = -1;
            fittedCorners (fit, band.hpHz, band.lpHz);
        }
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
        dropBeyondAudioBand (band);
        const bool holds = ! (band.hpHz > 0.0f && band.lpHz > 0.0f && band.lpHz < narrowBandRatio * band.hpHz) || narrowBandHolds (fit);
        if (holds && rollOffs != nullptr)
        {
            rollOffs->hpShape = band.hpHz > 0.0f ? fit.hpShape : -1;
            rollOffs->lpShape = band.lpHz > 0.0f ? fit.lpShape : -1;
            rollOffs->hpHz = rollOffs->hpShape >= 0 ? (float) hzAt (fit.hpAt) : 0.0f;
            rollOffs->lpHz = rollOffs->lpShape >= 0 ? (float) hzAt (fit.lpAt) : 0.0f;
            rollOffs->modeHz = (float) fit.modeHz;
            rollOffs->modeDb = (float) fit.modeDb;
        }
        return holds;
    };
    const auto edges = [] (const FlankFit& fit) { return (fit.hpShape >= 0 ? 1 : 0) + (fit.lpShape >= 0 ? 1 : 0); };
    const bool relativeFirst = b.deviation < 0.894 * a.deviation
                            || (! (a.deviation < 0.894 * b.deviation) && edges (b) < edges (a));
    if (relativeFirst ? bandOf (b, a, relativeKept, out) || bandOf (a, b, ownKept, out)
                      : bandOf (a, b, ownKept, out) || bandOf (b, a, relativeKept, out))
    {
        // A side read open where only the noise lies beyond the points read: the driver's
        // roll-off there, if any, is hidden in it.
        const bool lowHidden = ! (out.hpHz > 0.0f) && noisyBelow < atKept.front();
        const bool highHidden = ! (out.lpHz > 0.0f) && noisyAbove > atKept.back();
        if (unread != nullptr)
            *unread = { lowHidden, highHidden };
        return true;
    }
    out = Band();
    if (rollOffs != nullptr)
        *rollOffs = {};
    return false;
}

double ReadRollOffs::shapeDb (int shape, double octavesOutside)
{
    return flankShapeDb (shape, octavesOutside);
}

int ReadRollOffs::shapeOf (int slopeDbPerOct, int type)
{
    // flankShapeDb's order: Butterworth of order 1 to 4, Linkwitz-Riley 2 and 4, Butterworth 8,
    // Linkwitz-Riley 8, four second-order Butterworth sections.
    // The crossover's Linkwitz-Riley is a cascade of Butterworth sections of Q 0.707: at 12
    // dB/oct one such section (a second-order Butterworth, -3 dB at its corner), at 24 a true
    // Linkwitz-Riley, at 48 four sections (-12 dB at its corner).
    // Every other slope the crossover offers (6 to 48 dB/oct in steps of 6), and the Bessel,
    // is a shape of its own (typedShape).
    if (slopeDbPerOct < 6 || slopeDbPerOct > 48 || slopeDbPerOct % 6 != 0 || type < 0 || type >= typedTypes)
        return -1;
    if (slopeDbPerOct == 6)
        return 0;
    if (type == 0)
        switch (slopeDbPerOct)
        {
            case 12: return 1;
            case 24: return 5;
            case 48: return 8;
            default: break;
        }
    if (type == 1)
        switch (slopeDbPerOct)
        {
            case 12: return 1;
            case 18: return 2;
            case 24: return 3;
            case 48: return 6;
            default: break;
        }
    return typedShape (slopeDbPerOct, type);
}

int ReadRollOffs::slopeOf (int shape)
{
    return flankSlope (shape);
}

double ReadRollOffs::db (double hz) const
{
    if (! (hz > 0.0))
        return 0.0;
    return (hpShape >= 0 && hpHz > 0.0f ? flankShapeDb (hpShape, std::log2 (hpHz / hz)) : 0.0)
         + (lpShape >= 0 && lpHz > 0.0f ? flankShapeDb (lpShape, std::log2 (hz / lpHz)) : 0.0);
}

Band channelBand (const juce::String& channelId, const Band* crossover, const std::vector<float>* magnitudeDb,
                  double sampleRate, const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, int& source,
                  const std::vector<float>& noiseDoubtDb)
{
    const bool curve = magnitudeDb != nullptr && ! magnitudeDb->empty();
    if (crossover != nullptr)
    {
        source = 0;
        auto band = *crossover;
        if (curve)
            fillOpenSides (band, *magnitudeDb, sampleRate, targetFreqs, targetDb, noiseDoubtDb);
        return band;
    }
    UnreadSides unread;
    if (Band band; curve && detectPassband (*magnitudeDb, sampleRate, band, targetFreqs, targetDb, noiseDoubtDb, &unread)
                   && ! (unread.low && unread.high))
    {
        // A side the noise hid is the catalogue's, as a band not read at all is: read open, it
        // was scored into the noise, where the target was placed at the noise's level. Where
        // the catalogue's corner lies too close to the side read for a band, the side read is
        // no surer than the one hidden (a sub's high-pass read at 35-44 Hz in the noise, its top
        // hidden, was scored open to 20 kHz and cut 15 dB at 50-100 Hz): the band is the
        // catalogue's.
        const auto fallback = defaultBand (channelId);
        bool fits = true;
        if (unread.low && fallback.hpHz > 0.0f)
        {
            fits = ! (band.lpHz > 0.0f) || fallback.hpHz < band.lpHz / narrowBandRatio;
            band.hpHz = fallback.hpHz;
            band.hpSlope = fallback.hpSlope;
            band.hpType = fallback.hpType;
        }
        if (unread.high && fallback.lpHz > 0.0f)
        {
            fits = fits && (! (band.hpHz > 0.0f) || fallback.lpHz > band.hpHz * narrowBandRatio);
            band.lpHz = fallback.lpHz;
            band.lpSlope = fallback.lpSlope;
            band.lpType = fallback.lpType;
        }
        if (fits)
        {
            source = 1;
            return band;
        }
    }
    source = 2;
    return defaultBand (channelId);
}

void fillOpenSides (Band& band, const std::vector<float>& magnitudeDb, double sampleRate,
                    const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                    const std::vector<float>& noiseDoubtDb)
{
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
        return;
    Band read;
    if (! detectPassband (magnitudeDb, sampleRate, read, targetFreqs, targetDb, noiseDoubtDb))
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

bool crossoverEndsBandAt (const Score& score, float hz)
{
    const bool low = score.hiHz > score.loHz && score.loHz > 0.0f ? hz * hz < score.loHz * score.hiHz : hz < 1000.0f;
    return low ? score.crossoverLow : score.crossoverHigh;
}

void scoringRange (const Band& band, float& loHz, float& hiHz)
{
    // A third of an octave clear of each corner. A band too narrow to leave an octave so (a
    // subwoofer's band-pass of 25 to 80 Hz) is scored over the octave in its middle, while
    // that keeps a sixth of an octave clear of each corner; narrower (25 to 63 Hz, some two
    // thirds of an octave between its -3 dB points), over what a sixth of an octave clear of
    // each corner leaves, but no less than the third of an octave in its middle.
    float clear = thirdOctave;
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
    {
        const float octaves = std::log2 (band.lpHz / band.hpHz);
        if (octaves < 5.0f / 3.0f && octaves >= 4.0f / 3.0f)
            clear = std::pow (2.0f, (octaves - 1.0f) / 2.0f);
        else if (octaves < 4.0f / 3.0f && octaves >= 2.0f / 3.0f)
            clear = std::pow (2.0f, 1.0f / 6.0f);
        else if (octaves < 2.0f / 3.0f)
            clear = std::pow (2.0f, std::max (0.0f, (octaves - 1.0f / 3.0f) / 2.0f));
    }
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

bool boostOnEdge (const Band& band, const std::vector<float>& responseDb, double sampleRate, float hz)
{
    float lo = 0.0f, hi = 0.0f;
    boostRange (band, sampleRate, lo, hi);
    if (hz < lo * 0.99f || hz > hi * 1.01f)
        return true;
    if (responseDb.size() < 2 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    const double df = (sampleRate / 2.0) / (double) (responseDb.size() - 1);
    const auto level = [&] (float f) { return audioBandLevelDb (responseDb, df, f, 1.0f / 3.0f); };
    const auto fallsTowards = [&] (float f, float step)
    {
        const float here = level (f), next = level (f * step), beyond = level (f * step * step);
        return next <= here - 1.0f && beyond < next;
    };
    return (band.lpHz > 0.0f && hz > 0.5f * band.lpHz && hz * thirdOctave < 20000.0f && fallsTowards (hz, thirdOctave))
        || (band.hpHz > 0.0f && hz < 2.0f * band.hpHz && hz / thirdOctave > 20.0f && fallsTowards (hz, 1.0f / thirdOctave));
}

bool withinEdgeReach (const Band& band, double sampleRate, float hz)
{
    float lo = 0.0f, hi = 0.0f;
    boostRange (band, sampleRate, lo, hi);
    return (! (band.hpHz > 0.0f) || hz > lo / (thirdOctave * thirdOctave) * 1.01f)
        && (! (band.lpHz > 0.0f) || hz < hi * thirdOctave * thirdOctave * 0.99f);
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

std::vector<float> placementWeights (const std::vector<float>& doubtDb)
{
    // The level is a median: a few readings the noise moves do not shift it, so the points the
    // noise moves little count alike (weighed apart, a clean peak among them could set the
    // level); a point counts less the further the noise may lift it, and never all or nothing
    // by a line.
    return doubtWeights (doubtDb, halfWeightDoubtDb, halfWeightDoubtDb);
}

std::vector<float> scoreWeights (const std::vector<float>& doubtDb)
{
    // The squares take in the noise's variance: each point counts in inverse proportion to
    // its own (a third of its allowance is one standard deviation) over a floor of half a dB
    // squared, so clean points count alike. A line that let a point in or left it out whole
    // moved the score whenever an allowance crossed it, and allowances read from a fraction of
    // a second of an idling engine wander by half a dB to a dB from sweep to sweep: a tweeter
    // scored 78 over its band on one sweep and 89 over the top octave its noise happened to
    // leave under the line on the next.
    return doubtWeights (doubtDb, 0.0f, halfWeightDoubtDb);
}

float scoredWidthOctaves (float doubtDb)
{
    // A sixth of an octave holds half the values of the third an allowance is read over, and
    // its level scatters by more than that allowance says: a noisy point is read wider.
    const float share = std::isfinite (doubtDb) ? juce::jlimit (0.0f, 1.0f, doubtDb / trustedDoubtDb) : 1.0f;
    return (1.0f + share) / 6.0f;
}

float scoredRmsDb (const std::vector<float>& deviationsDb, const std::vector<float>& doubtDb)
{
    // Where the noise is most of a band, its deviation is the noise's: an idling engine's rumble
    // and roar moved a rear woofer's score by 11 points between two half-second sweeps of the
    // same car when every point counted alike.
    const auto weights = scoreWeights (doubtDb);
    double sumSquares = 0.0, sumWeights = 0.0;
    for (size_t i = 0; i < deviationsDb.size(); ++i)
    {
        if (! std::isfinite (deviationsDb[i]))
            return std::numeric_limits<float>::quiet_NaN();
        const double w = i < weights.size() ? weights[i] : 1.0;
        sumSquares += w * deviationsDb[i] * deviationsDb[i];
        sumWeights += w;
    }
    return sumWeights > 0.0 ? (float) std::sqrt (sumSquares / sumWeights) : std::numeric_limits<float>::quiet_NaN();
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
    const auto points = scoredPoints (responseDb, sampleRate, targetFreqs, targetDb, lo, hi, noiseDb);
    std::vector<float> deviations, doubts;
    for (size_t i = 0; i < points.deviationsDb.size(); ++i)
        if (std::isfinite (points.deviationsDb[i]))
        {
            deviations.push_back (points.deviationsDb[i]);
            doubts.push_back (points.doubtsDb[i]);
        }
    if (deviations.empty())
        return 0.0f;

    // The median, so that one peak or dip being corrected does not move the rest.
    return weightedMedian (deviations, placementWeights (doubts));
}

Score scoreAgainstTarget (const std::vector<float>& responseDb, double sampleRate,
                          const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                          const Band& band, float levelDb, const std::function<float (float hz)>& noiseDb, float placedDb)
{
    Score result;
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    scoringRange (band, result.loHz, result.hiHz);
    if (! (result.hiHz > result.loHz))
        return result;

    // A sweep's absolute level depends only on output and microphone gain: the target sits
    // at the measurement's own level, so only the shape is judged.
    result.targetOffsetDb = (std::isfinite (placedDb) ? placedDb : placementDb (responseDb, sampleRate, targetFreqs, targetDb, band, noiseDb))
                          + levelDb;

    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    const auto deviation = [&] (float hz, float widthOct) {
        return audioBandLevelDb (responseDb, df, hz, widthOct) - interpolateCurve (targetFreqs, targetDb, hz) - result.targetOffsetDb;
    };

    auto points = scoredPoints (responseDb, sampleRate, targetFreqs, targetDb, result.loHz, result.hiHz, noiseDb);
    for (auto& d : points.deviationsDb)
        d -= result.targetOffsetDb;
    result.rmsDb = scoredRmsDb (points.deviationsDb, points.doubtsDb);
    if (! std::isfinite (result.rmsDb)) // a level that is not a number gives no score
        return result;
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
    const auto onSlope = [&] (float hz) { return boostOnEdge (band, responseDb, sampleRate, hz); };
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
    {
        score.shortfalls.erase (std::remove_if (score.shortfalls.begin(), score.shortfalls.end(), doubtful), score.shortfalls.end());
        // A corner asked for by shortfalls the noise alone could have made is asked for by
        // the noise (a subwoofer's bottom under an engine's rumble, named for a 20 Hz subsonic).
        const auto anyShortfall = [&score] (auto beyond)
        {
            return std::any_of (score.shortfalls.begin(), score.shortfalls.end(), [&] (const Correction& c) { return beyond (c.hz); });
        };
        if (score.driverHighPassHz > 0.0f && ! anyShortfall ([&score] (float hz) { return hz <= score.driverHighPassHz * 1.01f; }))
            score.driverHighPassHz = 0.0f;
        if (score.driverLowPassHz > 0.0f && ! anyShortfall ([&score] (float hz) { return hz >= score.driverLowPassHz / 1.01f; }))
            score.driverLowPassHz = 0.0f;
    }
    std::sort (score.heldForNoise.begin(), score.heldForNoise.end(), [] (const Correction& a, const Correction& b) { return a.hz < b.hz; });
}

void dropSweepDoubtful (Score& score, const std::vector<float>& noiseDoubt)
{
    dropDoubtful (score, [&noiseDoubt] (float hz) { return sweepDoubtDb (hz, noiseDoubt); },
                  [&noiseDoubt] (float hz) { return noiseDoubtDb (hz, noiseDoubt); });
}
} // namespace ChannelTarget
