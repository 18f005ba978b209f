#include "dsp/NarrowBandFlanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

// A subwoofer's band as the simulated car plays it: the driver's own second-order roll-offs
// (Butterworth, 22 and 120 Hz) in series with a DSP's Linkwitz-Riley 24 dB/octave band-pass at
// 25 and 80 Hz, and a mode. The truth is analytic: what the mode and the flanks are is known.
namespace
{
    double butterworth2Db (double f, double corner, bool highPass)
    {
        const double r = highPass ? corner / f : f / corner;
        return -10.0 * std::log10 (1.0 + std::pow (r, 4.0));
    }

    double flanksDb (double f, bool ownRollOffs)
    {
        double db = 2.0 * butterworth2Db (f, 25.0, true) + 2.0 * butterworth2Db (f, 80.0, false);
        if (ownRollOffs)
            db += butterworth2Db (f, 22.0, true) + butterworth2Db (f, 120.0, false);
        return db;
    }

    double modeDb (double f, double gainDb, double q)
    {
        const double r = f / 45.0, x = (1.0 - r * r) * (1.0 - r * r), y = (r / q) * (r / q), a2 = std::pow (10.0, gainDb / 20.0);
        return 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
    }

    struct Read
    {
        NarrowBandFlanks::Reading reading;
        std::vector<double> hz;
    };

    /** The band reader's roll-offs of the curve on a sweep's bins, then the flanks read again
        from its 1/24-octave points, as the EQ recommendation reads them. */
    /** The band reader's band and roll-offs of @p curve on a sweep's bins, against a flat target
        (none where it reads no band and @p mustRead is false). */
    ChannelTarget::ReadRollOffs bandReaderStart (const std::function<double (double)>& curve, ChannelTarget::Band& band,
                                                 bool mustRead = true)
    {
        std::vector<float> bins (8193);
        for (size_t k = 0; k < bins.size(); ++k)
            bins[k] = (float) curve (std::max (1.0, k * 24000.0 / 8192.0));
        ChannelTarget::ReadRollOffs start;
        const std::vector<float> flatHz { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };
        const bool read = ChannelTarget::detectPassband (bins, 48000.0, band, flatHz, flatDb, {}, nullptr, &start);
        EXPECT_TRUE (read || ! mustRead);
        return start;
    }

    Read readCurve (bool ownRollOffs, double gainDb)
    {
        const auto curve = [&] (double f) { return flanksDb (f, ownRollOffs) + modeDb (f, gainDb, 2.0); };
        ChannelTarget::Band band;
        const auto start = bandReaderStart (curve, band);
        Read r;
        std::vector<double> db, weight;
        for (double f = std::max (20.0, 0.5 * band.hpHz); f <= 2.0 * band.lpHz; f *= std::pow (2.0, 1.0 / 24.0))
        {
            r.hz.push_back (f);
            db.push_back (curve (f));
            weight.push_back (1.0);
        }
        r.reading = NarrowBandFlanks::read (r.hz, db, weight, start);
        return r;
    }
}

// With the driver's own roll-offs the flanks are of no one order; read with them, the mode's
// height is within 0.6 dB of the true one (the band reader's flanks of one shape put a +6 dB
// mode at 6.9 dB, and at 4 or 7.5 dB from a sweep in noise) and the flanks lie within half a
// dB of the true ones across the band. The fit settles short of the exact truth (a +6 dB mode
// at 5.5 dB): the mode's skirts trade with the corners along a shallow valley.
TEST (NarrowBandFlanks, ReadsAModeBesideFlanksOfNoOneOrder)
{
    for (const double gainDb : { 6.0, 3.0 })
    {
        const auto r = readCurve (true, gainDb);
        ASSERT_TRUE (r.reading.ok) << gainDb;
        EXPECT_NEAR (r.reading.modeDb, gainDb, 0.6);
        EXPECT_NEAR (r.reading.modeHz, 45.0, 1.0);
        EXPECT_NEAR (r.reading.modeQ, 2.0, 0.25);
        const double top = flanksDb (45.0, true) - r.reading.flanksDb (45.0);
        for (double f = 25.0; f <= 90.0; f *= 1.05)
            EXPECT_NEAR (r.reading.flanksDb (f) + top, flanksDb (f, true), 0.5) << f << " Hz, mode " << gainDb;
    }
}

// A band-pass whose flanks one shape follows (a Linkwitz-Riley pair and nothing else) is left
// to the band reader: two roll-offs per side would only trade with the mode.
TEST (NarrowBandFlanks, LeavesFlanksOfOneShapeToTheBandReader)
{
    EXPECT_FALSE (readCurve (false, 6.0).reading.ok);
}

TEST (NarrowBandFlanks, TooFewPointsOrNoFlanksReadNothing)
{
    ChannelTarget::ReadRollOffs start;
    start.hpShape = start.lpShape = 5;
    start.hpHz = 25.0f;
    start.lpHz = 80.0f;
    const std::vector<double> hz { 30.0, 40.0, 50.0 }, db { 0.0, 0.0, 0.0 }, weight { 1.0, 1.0, 1.0 };
    EXPECT_FALSE (NarrowBandFlanks::read (hz, db, weight, start).ok);
    start.lpShape = -1;
    std::vector<double> many, flat, ones;
    for (double f = 15.0; f < 200.0; f *= 1.05)
    {
        many.push_back (f);
        flat.push_back (0.0);
        ones.push_back (1.0);
    }
    EXPECT_FALSE (NarrowBandFlanks::read (many, flat, ones, start).ok);
}

namespace
{
    /** A peaking band as the live EQ plays one (Q 1.41) at @p hz. */
    double liveEqBandDb (double f, double hz, double gainDb)
    {
        const double r = f / hz, x = (1.0 - r * r) * (1.0 - r * r), y = (r / 1.41) * (r / 1.41), a2 = std::pow (10.0, gainDb / 20.0);
        return 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
    }

    /** @p curve read from the start the band reader gives it, or from the crossover typed
        (the DSP's Linkwitz-Riley 25/80 Hz, of @p typedShape) where @p typed. */
    NarrowBandFlanks::Reading readWith (const std::function<double (double)>& curve, bool typed, int typedShape = 5)
    {
        // Beside a typed crossover the band reader only offers its mode, where it reads one.
        ChannelTarget::Band band;
        auto start = bandReaderStart (curve, band, ! typed);
        if (typed)
        {
            start.hpShape = start.lpShape = typedShape;
            start.hpHz = 25.0f;
            start.lpHz = 80.0f;
        }
        std::vector<double> hz, db, weight;
        for (double f = std::max (20.0, 0.5 * start.hpHz); f <= 2.0 * start.lpHz; f *= std::pow (2.0, 1.0 / 24.0))
        {
            hz.push_back (f);
            db.push_back (curve (f));
            weight.push_back (1.0);
        }
        return NarrowBandFlanks::read (hz, db, weight, start, typed);
    }
}

// The first round's cuts entered (40 and 50 Hz at Q 1.41, broader than the Q 2 mode) pull the
// band's skirts down and leave a ripple. Read again as a new car, the level stays near the
// car's and the mode near what the cuts left of it: fitted from the band reader's shapes
// alone (fourth-order Butterworth) the skirts read as the plateau, 2.5 dB low across the
// band's middle, under a mode of 4.9 dB (from a sweep, 4 dB low under 5.4 dB), and a fresh
// round cut 2-2.7 dB more. Started from every pair of crossover shapes the fit finds the
// Linkwitz-Riley pair; the ripple, which no mode and flanks make exactly, still holds the
// level some 1.2 dB under the car's.
TEST (NarrowBandFlanks, ReadsTheLevelUnderTheRippleACutLeaves)
{
    const auto curve = [] (double f)
    { return flanksDb (f, true) + modeDb (f, 6.0, 2.0) + liveEqBandDb (f, 40.0, -2.5) + liveEqBandDb (f, 50.0, -2.9); };
    const auto r = readWith (curve, false);
    ASSERT_TRUE (r.ok);
    for (double f = 32.0; f <= 64.0; f *= 1.05)
        EXPECT_NEAR (r.levelDb + r.flanksDb (f), flanksDb (f, true), 1.5) << f << " Hz";
    EXPECT_LT (r.modeDb, 3.5);
}

// Where the crossover is typed it is held as typed and only the driver's own roll-offs and the
// mode are read beside it: the mode within 0.6 dB and the flanks, level included, within half a
// dB. So for a mode as wide as the live EQ's bands (Q 1.4) and beside the 48 dB/oct
// Linkwitz-Riley (four second-order Butterworth sections, -12 dB at its corners). The typed
// crossover alone is no reading of its own.
TEST (NarrowBandFlanks, BesideATypedCrossoverReadsTheDriversOwnRollOffs)
{
    const struct { int sections; double q; } cases[] = { { 2, 2.0 }, { 2, 1.4 }, { 4, 2.0 }, { 4, 1.4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sections * 12) + " dB/oct, mode of Q " + std::to_string (c.q));
        const int shape = ChannelTarget::ReadRollOffs::shapeOf (c.sections * 12, 0);
        // The crossover's sections, and the driver's own roll-offs where @p own.
        const auto crossover = [&] (double f, bool own)
        {
            double db = c.sections * (butterworth2Db (f, 25.0, true) + butterworth2Db (f, 80.0, false));
            if (own)
                db += butterworth2Db (f, 22.0, true) + butterworth2Db (f, 120.0, false);
            return db;
        };
        const auto r = readWith ([&] (double f) { return crossover (f, true) + modeDb (f, 6.0, c.q); }, true, shape);
        ASSERT_TRUE (r.ok);
        EXPECT_NEAR (r.modeDb, 6.0, 0.6);
        EXPECT_NEAR (r.modeQ, c.q, 0.25);
        EXPECT_NEAR (r.hp.cornerHz, 25.0, 1e-3);
        EXPECT_NEAR (r.lp.cornerHz, 80.0, 1e-3);
        for (double f = 25.0; f <= 90.0; f *= 1.05)
            EXPECT_NEAR (r.levelDb + r.flanksDb (f), crossover (f, true), 0.5) << f << " Hz";
        EXPECT_FALSE (readWith ([&] (double f) { return crossover (f, false) + modeDb (f, 6.0, c.q); }, true, shape).ok);
    }
}
