#include "dsp/NarrowBandFlanks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace NarrowBandFlanks
{
    namespace
    {
        constexpr double maxModeQ = 8.0, maxModeDb = 12.0;
        // Beside a typed crossover a mode as wide as the live EQ's own bands (Q 1.4) is read
        // as it stands: held at Q 2 it read a +6 dB one 4.5 dB high and the flanks took the
        // rest. With the crossover free its corners trade with so wide a mode along a valley
        // the measurement's ripple decides (a +6 dB mode of Q 1.4 read as 9 dB of Q 1.1
        // beside corners moved out), so there the mode is held to Q 2 and over.
        constexpr double minModeQTyped = 1.0, minModeQ = 2.0;

        // A second-order Butterworth roll-off is ReadRollOffs' shape 1.
        constexpr int ownShape = 1;

        // A mode the screens cut (EqRecommend::NarrowBandReading::holds), dB.
        constexpr double modeBothRead = 3.0;

        double sideDb (const Side& s, double hz, bool high)
        {
            const auto outside = [&] (double corner) { return high ? std::log2 (corner / hz) : std::log2 (hz / corner); };
            return (s.shape >= 0 && s.cornerHz > 0.0 ? ChannelTarget::ReadRollOffs::shapeDb (s.shape, outside (s.cornerHz)) : 0.0)
                 + (s.ownHz > 0.0 ? ChannelTarget::ReadRollOffs::shapeDb (ownShape, outside (s.ownHz)) : 0.0);
        }

        // The free parameters, on scales where one step means alike: octaves for frequencies
        // and Q, dB for the mode's height.
        enum { hpCorner, hpOwn, lpCorner, lpOwn, modeAt, modeHeight, modeWidth, numParams };

        struct State
        {
            std::array<double, numParams> x {};
            int hpShape = 0, lpShape = 0;
            bool hpOwnOn = false, lpOwnOn = false;
            double error = std::numeric_limits<double>::max();

            Reading reading() const
            {
                Reading r;
                r.hp = { hpShape, std::exp2 (x[hpCorner]), hpOwnOn ? std::exp2 (x[hpOwn]) : 0.0 };
                r.lp = { lpShape, std::exp2 (x[lpCorner]), lpOwnOn ? std::exp2 (x[lpOwn]) : 0.0 };
                r.modeHz = std::exp2 (x[modeAt]);
                r.modeDb = x[modeHeight];
                r.modeQ = std::exp2 (x[modeWidth]);
                return r;
            }
        };

        /** One part of the model (a flank or the mode) at every point, and what it was
            worked out from. */
        struct Part
        {
            std::vector<double> db;
            int shape = -1;
            double at = std::numeric_limits<double>::quiet_NaN();
        };

        struct Parts
        {
            Part hp, lp, hpOwn, lpOwn, mode;
            double modeAt = std::numeric_limits<double>::quiet_NaN(), modeHeight = modeAt, modeWidth = modeAt;
        };
    }

    double Reading::flanksDb (double hz) const
    {
        return sideDb (hp, hz, true) + sideDb (lp, hz, false);
    }

    double Reading::modeDbAt (double hz) const
    {
        if (! (modeHz > 0.0) || modeDb == 0.0)
            return 0.0;
        // The analogue peaking section's power response, |H|^2 = (x + a^2 y) / (x + y / a^2)
        // with x = (1 - r^2)^2 and y = (r / Q)^2, r = f / f0.
        const double r = hz / modeHz, x = (1.0 - r * r) * (1.0 - r * r), y = (r / modeQ) * (r / modeQ);
        const double a2 = std::pow (10.0, modeDb / 20.0);
        return 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
    }

    Reading read (const std::vector<double>& hz, const std::vector<double>& db, const std::vector<double>& weight,
                  const ChannelTarget::ReadRollOffs& start, bool holdCrossover)
    {
        const size_t n = std::min ({ hz.size(), db.size(), weight.size() });
        size_t weighted = 0;
        double weights = 0.0;
        for (size_t p = 0; p < n; ++p)
            if (weight[p] > 0.0)
            {
                ++weighted;
                weights += weight[p];
            }
        if (weighted < 12 || start.hpShape < 0 || start.lpShape < 0 || ! (start.hpHz > 0.0f) || ! (start.lpHz > start.hpHz))
            return {};

        const double lowCorner = std::log2 (start.hpHz), highCorner = std::log2 (start.lpHz);
        // Where each parameter may go: the corners within an octave of the reader's, the
        // driver's own roll-offs on the far side of them (up to two octaves), the mode between
        // the corners.
        const auto clampState = [&] (State& s)
        {
            const double cornerReach = holdCrossover ? 0.0 : 1.0;   // a typed crossover stays where it is
            s.x[hpCorner] = std::clamp (s.x[hpCorner], lowCorner - cornerReach, lowCorner + cornerReach);
            s.x[lpCorner] = std::clamp (s.x[lpCorner], highCorner - cornerReach, highCorner + cornerReach);
            s.x[hpOwn] = std::clamp (s.x[hpOwn], s.x[hpCorner] - 2.0, s.x[hpCorner] + 1.0);
            s.x[lpOwn] = std::clamp (s.x[lpOwn], s.x[lpCorner] - 1.0, s.x[lpCorner] + 2.0);
            // A mode nearer a corner than a third of an octave trades with that flank's knee:
            // a softer knee and a mode on it pass for a sharp one (behind an eighth-order
            // Butterworth at 80 Hz a sub without a mode was read with a 48 dB/oct
            // Linkwitz-Riley and a +3 to 4 dB mode at 79 Hz, and cut 1.3-2 dB at 63 Hz).
            const double inside = std::min (1.0 / 3.0, 0.5 * (s.x[lpCorner] - s.x[hpCorner]));
            s.x[modeAt] = std::clamp (s.x[modeAt], s.x[hpCorner] + inside, s.x[lpCorner] - inside);
            s.x[modeHeight] = std::clamp (s.x[modeHeight], 0.0, maxModeDb);
            s.x[modeWidth] = std::clamp (s.x[modeWidth], std::log2 (holdCrossover ? minModeQTyped : minModeQ), std::log2 (maxModeQ));
        };
        // The level-free residuals, each point's scaled by the root of its weight.
        std::vector<double> rootWeight (n);
        for (size_t p = 0; p < n; ++p)
            rootWeight[p] = std::sqrt (std::max (0.0, weight[p]));
        std::vector<double> octave (n);
        for (size_t p = 0; p < n; ++p)
            octave[p] = std::log2 (hz[p]);
        // Each part of the model at every point, kept with what it was worked out from: a
        // step of the fit's derivatives moves one parameter, and only the parts that parameter
        // (or a bound it moves) enters are worked out again. The settles tried for every pair
        // of shapes spend nearly all their time on these logarithms and powers.
        const auto residuals = [&] (State& s, Parts& parts, std::vector<double>& r)
        {
            clampState (s);
            const auto flank = [&] (Part& part, int shape, double at, bool high)
            {
                if (part.shape == shape && part.at == at && part.db.size() == n)
                    return;
                part.shape = shape;
                part.at = at;
                part.db.assign (n, 0.0);
                for (size_t p = 0; p < n; ++p)
                    if (weight[p] > 0.0)
                        part.db[p] = ChannelTarget::ReadRollOffs::shapeDb (shape, high ? at - octave[p] : octave[p] - at);
            };
            flank (parts.hp, s.hpShape, s.x[hpCorner], true);
            flank (parts.lp, s.lpShape, s.x[lpCorner], false);
            if (s.hpOwnOn)
                flank (parts.hpOwn, ownShape, s.x[hpOwn], true);
            if (s.lpOwnOn)
                flank (parts.lpOwn, ownShape, s.x[lpOwn], false);
            const bool withMode = s.x[modeHeight] != 0.0;
            if (withMode
                && ! (parts.mode.db.size() == n && parts.modeAt == s.x[modeAt] && parts.modeHeight == s.x[modeHeight]
                      && parts.modeWidth == s.x[modeWidth]))
            {
                parts.modeAt = s.x[modeAt];
                parts.modeHeight = s.x[modeHeight];
                parts.modeWidth = s.x[modeWidth];
                const double a2 = std::pow (10.0, s.x[modeHeight] / 20.0), q = std::exp2 (s.x[modeWidth]), f0 = std::exp2 (s.x[modeAt]);
                parts.mode.db.assign (n, 0.0);
                for (size_t p = 0; p < n; ++p)
                    if (weight[p] > 0.0)
                    {
                        const double ratio = hz[p] / f0, x = (1.0 - ratio * ratio) * (1.0 - ratio * ratio), y = (ratio / q) * (ratio / q);
                        parts.mode.db[p] = 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
                    }
            }
            r.assign (n, 0.0);
            double sum = 0.0;
            for (size_t p = 0; p < n; ++p)
                if (weight[p] > 0.0)
                {
                    double model = parts.hp.db[p] + parts.lp.db[p];
                    if (s.hpOwnOn)
                        model += parts.hpOwn.db[p];
                    if (s.lpOwnOn)
                        model += parts.lpOwn.db[p];
                    if (withMode)
                        model += parts.mode.db[p];
                    r[p] = db[p] - model;
                    sum += weight[p] * r[p];
                }
            const double level = sum / weights;
            double squares = 0.0;
            for (size_t p = 0; p < n; ++p)
            {
                r[p] = (r[p] - level) * rootWeight[p];
                squares += r[p] * r[p];
            }
            return s.error = squares;
        };

        // Damped Gauss-Newton (Levenberg-Marquardt) over the continuous parameters, within
        // their bounds, for one choice of each side's crossover shape.
        const auto settle = [&] (State s)
        {
            std::vector<double> r, trialR;
            Parts parts, trialParts;
            residuals (s, parts, r);
            double lambda = 1.0e-3;
            std::array<std::vector<double>, numParams> jacobian;
            // The normal equations at s, worked out again only once a step has moved it: a
            // step refused only damps them more.
            std::array<std::array<double, numParams + 1>, numParams> normal {};
            bool moved = true;
            for (int iteration = 0; iteration < 40 && lambda < 1.0e6; ++iteration)
            {
                if (moved)
                {
                    for (int i = 0; i < numParams; ++i)
                    {
                        auto t = s;
                        const double h = i == modeHeight ? 1.0e-3 : 1.0e-4;
                        t.x[(size_t) i] += h;
                        clampState (t);
                        const double step = t.x[(size_t) i] - s.x[(size_t) i];   // the bound may hold it
                        jacobian[(size_t) i].assign (n, 0.0);
                        if (step == 0.0)
                            continue;
                        trialParts = parts;
                        if (residuals (t, trialParts, trialR) >= 0.0)
                            for (size_t p = 0; p < n; ++p)
                                jacobian[(size_t) i][p] = (trialR[p] - r[p]) / step;
                    }
                    for (int i = 0; i < numParams; ++i)
                    {
                        for (int j = 0; j < numParams; ++j)
                        {
                            double sum = 0.0;
                            for (size_t p = 0; p < n; ++p)
                                sum += jacobian[(size_t) i][p] * jacobian[(size_t) j][p];
                            normal[(size_t) i][(size_t) j] = sum;
                        }
                        double g = 0.0;
                        for (size_t p = 0; p < n; ++p)
                            g += jacobian[(size_t) i][p] * r[p];
                        normal[(size_t) i][numParams] = -g;
                    }
                    moved = false;
                }
                auto a = normal;
                for (int i = 0; i < numParams; ++i)
                    a[(size_t) i][(size_t) i] += lambda * (a[(size_t) i][(size_t) i] + 1.0e-9);
                // Gaussian elimination with partial pivoting.
                bool solved = true;
                for (int c = 0; c < numParams && solved; ++c)
                {
                    int pivot = c;
                    for (int row = c + 1; row < numParams; ++row)
                        if (std::abs (a[(size_t) row][(size_t) c]) > std::abs (a[(size_t) pivot][(size_t) c]))
                            pivot = row;
                    std::swap (a[(size_t) c], a[(size_t) pivot]);
                    if (! (std::abs (a[(size_t) c][(size_t) c]) > 1.0e-300))
                        solved = false;
                    for (int row = c + 1; row < numParams && solved; ++row)
                    {
                        const double factor = a[(size_t) row][(size_t) c] / a[(size_t) c][(size_t) c];
                        for (int k = c; k <= numParams; ++k)
                            a[(size_t) row][(size_t) k] -= factor * a[(size_t) c][(size_t) k];
                    }
                }
                std::array<double, numParams> delta {};
                for (int i = numParams - 1; i >= 0 && solved; --i)
                {
                    double sum = a[(size_t) i][numParams];
                    for (int k = i + 1; k < numParams; ++k)
                        sum -= a[(size_t) i][(size_t) k] * delta[(size_t) k];
                    delta[(size_t) i] = sum / a[(size_t) i][(size_t) i];
                    solved = std::isfinite (delta[(size_t) i]);
                }
                if (! solved)
                {
                    lambda *= 10.0;
                    continue;
                }
                auto t = s;
                for (int i = 0; i < numParams; ++i)
                    t.x[(size_t) i] += delta[(size_t) i];
                trialParts = parts;
                if (residuals (t, trialParts, trialR) < s.error)
                {
                    const bool small = s.error - t.error < 1.0e-6 * s.error;
                    s = t;
                    r.swap (trialR);
                    std::swap (parts, trialParts);
                    moved = true;
                    lambda = std::max (1.0e-7, lambda / 3.0);
                    if (small)
                        break;
                }
                else
                    lambda *= 4.0;
            }
            return s;
        };

        // The crossover's shapes of second order or steeper, the driver's own roll-offs always
        // there (one far outside its crossover's corner takes next to nothing off), from where
        // the band reader put the corners, shapes and the mode.
        State first;
        first.hpOwnOn = first.lpOwnOn = true;
        first.x[hpCorner] = lowCorner;
        first.x[lpCorner] = highCorner;
        first.x[hpOwn] = lowCorner - 1.0;
        first.x[lpOwn] = highCorner + 1.0;
        first.x[modeAt] = start.modeDb > 0.0f ? std::log2 (start.modeHz) : 0.5 * (lowCorner + highCorner);
        first.x[modeHeight] = std::max (0.0f, start.modeDb);
        first.x[modeWidth] = 1.0;
        first.hpShape = start.hpShape;
        first.lpShape = start.lpShape;
        auto best = settle (first);
        // A typed crossover costs one settle where a free one costs the pair search below:
        // the mode is sought again from a few heights and widths, and taken where the reader's
        // start missed it outright (beside a 48 dB/oct crossover, a +6 dB mode the reader saw
        // none of settled with none, its driver's roll-offs pulled in over it, at 60 times the
        // error). A start that only does somewhat better reads a dip's skirts or the noise as
        // a mode.
        if (holdCrossover)
        {
            auto sought = best;
            for (const double height : { 3.0, 6.0 })
                for (const double width : { 0.5, 1.0, 2.0 })
                {
                    auto t = first;
                    t.x[modeHeight] = height;
                    t.x[modeWidth] = width;
                    if (const auto settled = settle (t); settled.error < sought.error)
                        sought = settled;
                }
            if (sought.error < 0.25 * best.error)
                best = sought;
        }
        // From every pair of crossover shapes, each settled from the reader's corners and
        // mode: from the reader's own shapes alone the fit can settle where the skirts a cut
        // pulled down read as the plateau (a sub measured again with its first round's cuts
        // in read a 5.4 dB mode over a level 4 dB low, where Linkwitz-Riley flanks leave a
        // third of the error and the level near the car's). A typed crossover is held.
        // A side the reader found 48 dB/octave steep may be a car DSP's 48 dB/oct
        // Linkwitz-Riley, four second-order sections with a knee softer than any one filter's
        // (read as an eighth-order one, its soft knee left a mode of 3 to 4.5 dB
        // where the sub had none, and it was cut): that shape is tried there too.
        const auto shapesEnd = [&start] (bool high)
        {
            const int read = high ? start.hpShape : start.lpShape;
            return ChannelTarget::ReadRollOffs::readShapes + (read >= 0 && ChannelTarget::ReadRollOffs::slopeOf (read) == 48 ? 1 : 0);
        };
        if (! holdCrossover)
            for (int hs = 1; hs < shapesEnd (true); ++hs)
                for (int ls = 1; ls < shapesEnd (false); ++ls)
                    if (hs != first.hpShape || ls != first.lpShape)
                    {
                        auto t = first;
                        t.hpShape = hs;
                        t.lpShape = ls;
                        if (const auto settled = settle (t); settled.error < best.error)
                            best = settled;
                    }
        // Then each side's shape in turn, from where the other side settled.
        for (int pass = 0; pass < 2 && ! holdCrossover; ++pass)
        {
            const auto before = best;
            for (const bool high : { true, false })
            {
                const auto from = best;
                for (int shape = 1; shape < shapesEnd (high); ++shape)
                    if (shape != (high ? from.hpShape : from.lpShape))
                    {
                        auto t = from;
                        (high ? t.hpShape : t.lpShape) = shape;
                        if (const auto settled = settle (t); settled.error < best.error)
                            best = settled;
                    }
            }
            if (best.hpShape == before.hpShape && best.lpShape == before.lpShape)
                break;
        }
        // Taken only where it explains the curve clearly better than the reader's own flanks
        // (their shapes, no roll-off of the driver's, corners and mode settled alike): where
        // those fit, the freedom of a second roll-off per side only trades with the mode.
        // That is half their error, but where the crossover is free and the reader read a
        // side as a 48 dB/oct Linkwitz-Riley's four sections: a corner with so soft a knee,
        // moved in to take the driver's own roll-off, takes the middle of a narrow band with
        // it, and the mode's skirts. A +6 dB (Q 2) mode at 45 Hz behind one read 4.2-5.1 dB of
        // Q 2.1-2.4 and was cut 3.6-4.8 dB (1 dB where the reader saw none), while the
        // driver's roll-offs beside it read 5.3-5.9 dB of Q 2 to 2.2 and left 0.56-0.82 of
        // that error at 50 dB: there 15 % less is enough. Behind a 24 dB/oct one, whose knee
        // holds the middle, the freedom only traded with the mode (cut 1.6 dB short).
        auto plain = first;
        plain.hpShape = start.hpShape;
        plain.lpShape = start.lpShape;
        plain.hpOwnOn = plain.lpOwnOn = false;
        const auto plainSettled = settle (plain);
        const double plainError = plainSettled.error;
        const int cascade = ChannelTarget::ReadRollOffs::readShapes;
        const bool softKnees = ! holdCrossover && (start.hpShape == cascade || start.lpShape == cascade);
        // Left to the band reader, a mode it missed is lost: where the reader's own flanks,
        // settled, read one too, at the same place, the two agree that it is there and the
        // driver's roll-offs beside it read its height (behind 48 dB/oct at 25/63 Hz a +6 dB
        // (Q 2) mode the reader missed read 6.3-6.5 dB beside them, 4.8 dB beside its flanks,
        // fitting no better than those, and was left uncut at 70 dB).
        const bool readerMissedAMode = ! (start.modeDb >= modeBothRead) && best.x[modeHeight] >= modeBothRead
                                       && plainSettled.x[modeHeight] >= modeBothRead
                                       && std::abs (best.x[modeAt] - plainSettled.x[modeAt]) <= 1.0 / 6.0;
        if (! (best.error < (softKnees ? 0.85 : 0.5) * plainError) && ! readerMissedAMode)
        {
            Reading none;
            none.error = std::min (best.error, plainError);
            return none;
        }
        auto reading = best.reading();
        double sum = 0.0;
        for (size_t p = 0; p < n; ++p)
            if (weight[p] > 0.0)
                sum += weight[p] * (db[p] - reading.flanksDb (hz[p]) - reading.modeDbAt (hz[p]));
        reading.levelDb = sum / weights;
        reading.error = best.error;
        reading.ok = true;
        return reading;
    }
}
