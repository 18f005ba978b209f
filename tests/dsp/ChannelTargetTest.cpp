#include "dsp/Biquad.h"
#include "dsp/ChannelTarget.h"
#include "dsp/FilterDesign.h"
#include "model/ChannelCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int bins = 8193;

double binHz (int k) { return k * fs * 0.5 / (bins - 1); }

// A response on the FFT-bin grid from a function of frequency.
template <typename Fn>
std::vector<float> response (Fn level)
{
    std::vector<float> db (bins);
    for (int k = 0; k < bins; ++k)
        db[(size_t) k] = (float) level (binHz (k));
    return db;
}

const std::vector<float> flatFreqs { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };
} // namespace

TEST (ChannelTarget, DefaultBandsAndTheirScoringRanges)
{
    const struct { int type; float hp, lp, lo, hi; } cases[] = {
        { 0, 2500, 0, 3149.8f, 20000 }, { 1, 300, 5000, 378.0f, 3968.5f }, { 2, 70, 3000, 88.2f, 2381.1f },
        { 3, 50, 2000, 63.0f, 1587.4f }, { 4, 0, 80, 20, 63.5f }, { 5, 0, 0, 20, 20000 }, { -1, 0, 0, 20, 20000 },
        { 17, 0, 0, 20, 20000 },
    };
    for (const auto& c : cases)
    {
        const auto band = ChannelTarget::defaultBandForDriverType (c.type);
        EXPECT_EQ (band.hpHz, c.hp) << c.type;
        EXPECT_EQ (band.lpHz, c.lp) << c.type;
        EXPECT_EQ (band.hpSlope, 24);
        EXPECT_EQ (band.lpSlope, 24);
        EXPECT_EQ (band.hpType, 0);
        EXPECT_EQ (band.lpType, 0);

        float lo = 0, hi = 0;
        ChannelTarget::scoringRange (band, lo, hi);
        EXPECT_NEAR (lo, c.lo, 0.05f) << c.type;
        EXPECT_NEAR (hi, c.hi, 0.05f) << c.type;
    }
}

TEST (ChannelTarget, DefaultBandOfACatalogueChannel)
{
    // The default catalogue: "fl_tw" is a tweeter, "rl_wf" a woofer, "sub_c" a subwoofer.
    ChannelCatalogue::instance().load();
    const struct { const char* id; float hp, lp; } cases[] = {
        { "fl_tw", 2500, 0 }, { "rl_wf", 50, 2000 }, { "sub_c", 0, 80 }, { "no_such_channel", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto band = ChannelTarget::defaultBand (c.id);
        EXPECT_EQ (band.hpHz, c.hp) << c.id;
        EXPECT_EQ (band.lpHz, c.lp) << c.id;
    }
}

TEST (ChannelTarget, ScoreOfAResponseOnTarget)
{
    // On a flat target, and on a target that falls 3 dB per octave above 2 kHz (given in
    // 1/24-octave steps: it is read linearly in frequency between its points).
    const auto tilt = [] (double hz) { return -3.0 * std::log2 (std::max (hz, 2000.0) / 2000.0); };
    std::vector<float> tiltFreqs, tiltDb;
    for (double hz = 20.0; hz < 20500.0; hz *= std::pow (2.0, 1.0 / 24.0))
    {
        tiltFreqs.push_back ((float) hz);
        tiltDb.push_back ((float) tilt (hz));
    }
    const auto tilted = response (tilt);

    const auto flat = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, flatFreqs,
                                                         flatDb, ChannelTarget::Band());
    ASSERT_TRUE (flat.valid);
    EXPECT_FLOAT_EQ (flat.score, 100.0f);
    EXPECT_NEAR (flat.rmsDb, 0.0f, 1.0e-5f);
    EXPECT_TRUE (flat.corrections.empty());

    const auto onTilt = ChannelTarget::scoreAgainstTarget (tilted, fs, tiltFreqs, tiltDb, ChannelTarget::Band());
    ASSERT_TRUE (onTilt.valid);
    EXPECT_GT (onTilt.score, 99.5f);
    EXPECT_TRUE (onTilt.corrections.empty());
}

// A sweep from 20 Hz to 20 kHz leaves nothing beyond its ends (the bins there hold what the
// inverse filter leaves, far under the driver). A driver flat across the audio band must
// score as the same driver measured past the ends, as live pink noise measures it: the
// bands at 20 Hz and 20 kHz are not read low, and no boost or corner is found there.
TEST (ChannelTarget, NothingBeyondTheSweepsEndsIsReadIntoTheEndBands)
{
    const auto flat = response ([] (double) { return 0.0; });
    const auto asSwept = response ([] (double hz) { return hz < 20.0 || hz > 20000.0 ? -80.0 : 0.0; });
    const ChannelTarget::Band open;

    const auto whole = ChannelTarget::scoreAgainstTarget (flat, fs, flatFreqs, flatDb, open);
    const auto swept = ChannelTarget::scoreAgainstTarget (asSwept, fs, flatFreqs, flatDb, open);
    ASSERT_TRUE (whole.valid && swept.valid);
    EXPECT_FLOAT_EQ (swept.score, whole.score);
    EXPECT_TRUE (swept.corrections.empty());
    EXPECT_TRUE (swept.shortfalls.empty());
    EXPECT_FLOAT_EQ (swept.targetOffsetDb, 0.0f);

    for (const float hz : { 20.0f, 20000.0f })
        EXPECT_NEAR (ChannelTarget::audioBandLevelDb (asSwept, binHz (1), hz, 1.0f / 3.0f), 0.0f, 0.05f) << hz;

    ChannelTarget::Band read;
    ASSERT_TRUE (ChannelTarget::detectPassband (asSwept, fs, read));
    EXPECT_EQ (read.hpHz, 0.0f);
    EXPECT_EQ (read.lpHz, 0.0f);
}

TEST (ChannelTarget, ALevelAsAWholeIsNotMarkedDown)
{
    // A flat curve 11 dB above a falling target scores as the same curve on the target and
    // asks for nothing: only the shape is judged.
    std::vector<float> freqs, db;
    for (double hz = 20.0; hz < 20500.0; hz *= std::pow (2.0, 1.0 / 24.0))
    {
        freqs.push_back ((float) hz);
        db.push_back ((float) (-1.0 * std::log2 (hz / 1000.0)));
    }
    const auto band = ChannelTarget::defaultBandForDriverType (0);
    const auto on = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, freqs, db, band);
    const auto above = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 11.0; }), fs, freqs, db, band);
    ASSERT_TRUE (on.valid && above.valid);
    EXPECT_NEAR (above.score, on.score, 1.0e-3f);
    EXPECT_NEAR (above.targetOffsetDb - on.targetOffsetDb, 11.0f, 1.0e-3f);
    EXPECT_EQ (above.corrections.size(), on.corrections.size());

    const auto flat = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 11.0; }), fs, flatFreqs, flatDb, band);
    EXPECT_FLOAT_EQ (flat.score, 100.0f);
    EXPECT_TRUE (flat.corrections.empty() && flat.shortfalls.empty());
}

TEST (ChannelTarget, LevelAskedForOffsetsTheTargetFromTheMeasurement)
{
    // The target 3 dB under the measurement: 100 - 3 * 100/12 = 75, and -3 dB at five of
    // the centres in range.
    const auto band = ChannelTarget::defaultBandForDriverType (1); // 378..3968.5 Hz
    const auto s = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 8.0; }), fs, flatFreqs, flatDb, band, -3.0f);
    ASSERT_TRUE (s.valid);
    EXPECT_NEAR (s.targetOffsetDb, 5.0f, 1.0e-4f);
    EXPECT_NEAR (s.rmsDb, 3.0f, 1.0e-4f);
    EXPECT_NEAR (s.score, 75.0f, 1.0e-3f);
    ASSERT_EQ (s.corrections.size(), 5u);
    for (const auto& c : s.corrections)
    {
        EXPECT_GE (c.hz, s.loHz);
        EXPECT_LE (c.hz, s.hiHz);
        EXPECT_FLOAT_EQ (c.gainDb, -3.0f);
        EXPECT_NEAR (c.deviationDb, 3.0f, 1.0e-4f);
    }

    // 15 dB short everywhere scores 0, and so deep a shortfall is no boost: it is named.
    const auto far = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, flatFreqs, flatDb, band, 15.0f);
    EXPECT_EQ (far.score, 0.0f);
    EXPECT_TRUE (far.corrections.empty());
    EXPECT_FALSE (far.shortfalls.empty());

    // A boost up to the rule's +3 dB is advised; a cut is never deeper than the DSP takes.
    const auto three = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, flatFreqs, flatDb, band, 3.0f);
    ASSERT_FALSE (three.corrections.empty());
    EXPECT_FLOAT_EQ (three.corrections.front().gainDb, ChannelTarget::maxBoostDb);
    const auto deep = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, flatFreqs, flatDb, band, -20.0f);
    ASSERT_FALSE (deep.corrections.empty());
    EXPECT_FLOAT_EQ (deep.corrections.front().gainDb, -ChannelTarget::maxCutDb);
}

TEST (ChannelTarget, CorrectionsAreRoundedToHalfDecibelsAndSortedByDeviation)
{
    const struct { double offset; bool any; float gain; } rounding[] = {
        { 1.25, true, -1.5f }, { 0.99, false, 0.0f }, { -2.2, true, 2.0f }, { -1.0, true, 1.0f },
    };
    for (const auto& r : rounding)
    {
        const auto s = ChannelTarget::scoreAgainstTarget (response ([] (double) { return 0.0; }), fs, flatFreqs,
                                                          flatDb, ChannelTarget::defaultBandForDriverType (3), (float) -r.offset);
        ASSERT_TRUE (s.valid);
        ASSERT_EQ (s.corrections.empty(), ! r.any) << r.offset;
        if (r.any)
        {
            EXPECT_FLOAT_EQ (s.corrections.front().gainDb, r.gain) << r.offset;
        }
    }

    // A response rising 2 dB per octave, placed at its level in the middle of the woofer's
    // range (316 Hz): the largest five come first; at 100 Hz and below it is more than
    // +3 dB short, which is named instead of boosted.
    const auto rising = response ([] (double hz) { return 2.0 * std::log2 (std::max (hz, 1.0) / 100.0); });
    const auto s = ChannelTarget::scoreAgainstTarget (rising, fs, flatFreqs, flatDb, ChannelTarget::defaultBandForDriverType (3));
    ASSERT_EQ (s.corrections.size(), 5u);
    EXPECT_EQ (s.corrections[0].hz, 1250.0f);
    for (size_t i = 1; i < s.corrections.size(); ++i)
        EXPECT_GT (std::abs (s.corrections[i - 1].deviationDb), std::abs (s.corrections[i].deviationDb));
    ASSERT_EQ (s.shortfalls.size(), 3u);
    for (const auto& c : s.shortfalls)
    {
        EXPECT_LE (c.hz, 100.0f);
        EXPECT_GT (c.gainDb, ChannelTarget::maxBoostDb);
    }
}

TEST (ChannelTarget, ScoreRejects)
{
    const auto r = response ([] (double) { return 0.0; });
    // A band of an octave is scored over what a sixth of an octave clear of each corner
    // leaves; two thirds of an octave, over the third in its middle; corners that meet leave
    // nothing to score.
    const struct { float hp, lp, lo, hi; bool valid; } bands[] = {
        { 1000.0f, 2000.0f, 1122.5f, 1781.8f, true }, { 1000.0f, 1587.4f, 1122.5f, 1414.2f, true },
        { 1000.0f, 1000.0f, 1000.0f, 1000.0f, false },
    };
    for (const auto& b : bands)
    {
        ChannelTarget::Band narrow;
        narrow.hpHz = b.hp;
        narrow.lpHz = b.lp;
        const auto s = ChannelTarget::scoreAgainstTarget (r, fs, flatFreqs, flatDb, narrow);
        EXPECT_EQ (s.valid, b.valid) << b.lp;
        EXPECT_NEAR (s.loHz, b.lo, 0.1f) << b.lp;
        EXPECT_NEAR (s.hiHz, b.hi, 0.1f) << b.lp;
    }

    const std::vector<float> none, three { 1.0f, 2.0f, 3.0f };
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget ({}, fs, flatFreqs, flatDb, {}).valid);
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget (r, fs, none, none, {}).valid);
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget (r, fs, three, flatDb, {}).valid);
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget (r, 0.0, flatFreqs, flatDb, {}).valid);
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget (r, std::numeric_limits<double>::infinity(), flatFreqs, flatDb, {}).valid);
    EXPECT_FALSE (ChannelTarget::scoreAgainstTarget (r, std::nan (""), flatFreqs, flatDb, {}).valid);

    // Damaged bins around 1 kHz: no score rather than a valid score of NaN.
    auto damaged = r;
    std::fill (damaged.begin() + 300, damaged.begin() + 400, std::numeric_limits<float>::quiet_NaN());
    const auto d = ChannelTarget::scoreAgainstTarget (damaged, fs, flatFreqs, flatDb, {});
    EXPECT_FALSE (d.valid);
    EXPECT_EQ (d.score, 0.0f);
    EXPECT_TRUE (d.corrections.empty());
}

TEST (ChannelTarget, FilterMagnitudes)
{
    // At the corner: an RBJ second-order section gives exactly its Q, a bilinear
    // first-order section 1/sqrt(2).
    const double q707 = 20.0 * std::log10 (0.70710677);
    const struct { int slope, type; double atCorner; } corner[] = {
        { 24, 0, 2.0 * q707 },                                 // Linkwitz-Riley 24: -6.02 dB
        { 12, 0, q707 },                                       // Linkwitz-Riley 12
        { 48, 0, 4.0 * q707 },
        { 24, 1, 20.0 * std::log10 (1.0 / std::sqrt (2.0)) }, // Butterworth: -3.01 dB at any order
        { 18, 1, 20.0 * std::log10 (1.0 / std::sqrt (2.0)) },
        { 48, 1, 20.0 * std::log10 (1.0 / std::sqrt (2.0)) },
        { 6, 0, 20.0 * std::log10 (1.0 / std::sqrt (2.0)) },   // one first-order section
        { 0, 1, 20.0 * std::log10 (1.0 / std::sqrt (2.0)) },
        { 24, 2, 20.0 * std::log10 (0.5219 * 0.8055) },        // Bessel
        { 36, 2, 20.0 * std::log10 (0.5103 * 0.6112 * 1.0233) },
    };
    for (const auto& c : corner)
        for (bool highPass : { true, false })
        {
            EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (1000.0, fs, 1000.0f, c.slope, c.type, highPass), c.atCorner, 1.0e-4)
                << c.slope << " dB/oct type " << c.type << (highPass ? " high-pass" : " low-pass");
        }
    EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (1000.0, fs, 1000.0f, 24, 0, true), -6.02, 0.005);

    // An octave into the stop band an analogue Butterworth filter of order n is down
    // 10 log10(1 + 4^n); the bilinear transform bends that by a few hundredths of a dB.
    for (int slope : { 12, 24, 36, 48 })
    {
        const double expected = -10.0 * std::log10 (1.0 + std::pow (4.0, slope / 6));
        EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (500.0, fs, 1000.0f, slope, 1, true), expected, 0.1) << slope;
        EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (250.0, fs, 500.0f, slope, 1, true), expected, 0.1) << slope;
    }

    // Well inside the pass band nothing happens; no corner means no filter.
    EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (10000.0, fs, 100.0f, 24, 0, true), 0.0, 0.01);
    EXPECT_EQ (ChannelTarget::filterMagnitudeDb (50.0, fs, 0.0f, 24, 0, true), 0.0);
    EXPECT_EQ (ChannelTarget::filterMagnitudeDb (50.0, fs, -10.0f, 24, 0, false), 0.0);
}

// The flank shape a typed crossover stands for has that filter's response: every slope the
// crossover screen offers (6 to 48 dB/oct) of every type (Linkwitz-Riley, Butterworth, Bessel),
// checked against the crossover's own sections inside and outside its corner, high-pass and
// low-pass. (18, 30, 36 and 42 dB/oct and the Bessel had none, and the sub's own roll-offs
// went unread beside them.)
TEST (ChannelTarget, ATypedCrossoversShapeIsItsFiltersResponse)
{
    for (int type = 0; type <= 2; ++type)
        for (int slope = 6; slope <= 48; slope += 6)
        {
            const int shape = ChannelTarget::ReadRollOffs::shapeOf (slope, type);
            ASSERT_GE (shape, 0) << slope << " dB/oct type " << type;
            for (double outside : { -1.0, 0.0, 0.5, 1.0, 2.0 })
            {
                EXPECT_NEAR (ChannelTarget::ReadRollOffs::shapeDb (shape, outside),
                             ChannelTarget::filterMagnitudeDb (1000.0 * std::pow (2.0, -outside), fs, 1000.0f, slope, type, true), 0.15)
                    << slope << " dB/oct type " << type << ", " << outside << " octaves outside, high-pass";
                EXPECT_NEAR (ChannelTarget::ReadRollOffs::shapeDb (shape, outside),
                             ChannelTarget::filterMagnitudeDb (100.0 * std::pow (2.0, outside), fs, 100.0f, slope, type, false), 0.15)
                    << slope << " dB/oct type " << type << ", " << outside << " octaves outside, low-pass";
            }
        }
    // The 48 dB/oct Linkwitz-Riley is four sections of Q 0.707, -12 dB at its corner where
    // every shape of one filter is -3 or -6: a shape of its own, after those.
    EXPECT_NEAR (ChannelTarget::filterMagnitudeDb (1000.0, fs, 1000.0f, 48, 0, true), -12.04, 0.01);
    EXPECT_EQ (ChannelTarget::ReadRollOffs::shapeOf (48, 0), ChannelTarget::ReadRollOffs::readShapes);
    // No shape stands for a slope no crossover offers.
    EXPECT_EQ (ChannelTarget::ReadRollOffs::shapeOf (27, 0), -1);
    EXPECT_EQ (ChannelTarget::ReadRollOffs::shapeOf (54, 1), -1);
    EXPECT_EQ (ChannelTarget::ReadRollOffs::shapeOf (24, 3), -1);
}

TEST (ChannelTarget, SimulatedDrivers)
{
    std::vector<float> freqs, db;
    ChannelTarget::simulateDriver ({}, {}, {}, {}, fs, freqs, db);
    ASSERT_EQ (freqs.size(), 240u);
    ASSERT_EQ (db.size(), 240u);
    EXPECT_FLOAT_EQ (freqs.front(), 20.0f);
    EXPECT_NEAR (freqs.back(), 20000.0f, 0.01f);
    for (size_t i = 0; i < freqs.size(); ++i)
        EXPECT_NEAR (db[i], freqs[i] <= 2000.0f ? 0.0 : -3.0 * std::log2 (freqs[i] / 2000.0), 1.0e-4) << freqs[i];

    // A measured curve, a crossover band and a trim.
    const std::vector<float> mFreqs { 20.0f, 20000.0f }, mDb { -2.0f, -2.0f };
    ChannelTarget::Band band;
    band.hpHz = 100.0f;
    band.lpHz = 5000.0f;
    const ChannelTarget::Trim trim { 1.0f, 4.0f };
    ChannelTarget::simulateDriver (mFreqs, mDb, band, trim, 0.0 /* taken as 48 kHz */, freqs, db);
    for (size_t i = 0; i < freqs.size(); ++i)
    {
        const double expected = std::log2 (freqs[i] / 1000.0) - 2.0 + 4.0
                              + ChannelTarget::filterMagnitudeDb (freqs[i], 48000.0, 100.0f, 24, 0, true)
                              + ChannelTarget::filterMagnitudeDb (freqs[i], 48000.0, 5000.0f, 24, 0, false);
        EXPECT_NEAR (db[i], expected, 1.0e-4) << freqs[i];
    }
    // A sample rate that is not a finite number is taken as 48 kHz too.
    for (double bad : { std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        std::vector<float> badFreqs, badDb;
        ChannelTarget::simulateDriver (mFreqs, mDb, band, trim, bad, badFreqs, badDb);
        EXPECT_EQ (badDb, db) << bad;
    }

    // Two identical drivers add 3.01 dB; one band is the driver itself; none clears.
    std::vector<float> sumFreqs, sumDb, oneFreqs, oneDb;
    ChannelTarget::simulateSum (mFreqs, mDb, { band, band }, trim, fs, sumFreqs, sumDb);
    ChannelTarget::simulateSum (mFreqs, mDb, { band }, trim, fs, oneFreqs, oneDb);
    ASSERT_EQ (sumDb.size(), 240u);
    EXPECT_EQ (sumFreqs, freqs);
    EXPECT_EQ (oneDb, db);
    for (size_t i = 0; i < sumDb.size(); ++i)
        EXPECT_NEAR (sumDb[i] - db[i], 10.0 * std::log10 (2.0), 1.0e-3) << freqs[i];

    // Two complementary Linkwitz-Riley halves sum (in power) to -3 dB at their shared corner.
    ChannelTarget::Band low, high;
    low.lpHz = high.hpHz = 1000.0f;
    ChannelTarget::simulateSum ({}, {}, { low, high }, {}, fs, sumFreqs, sumDb);
    const auto at1k = (size_t) std::lround (std::log (1000.0 / 20.0) / std::log (1000.0) * 239.0);
    EXPECT_NEAR (sumDb[at1k], 10.0 * std::log10 (2.0 * std::pow (10.0, -6.02 / 10.0)), 0.1);

    sumFreqs.assign (3, 1.0f);
    sumDb.assign (3, 1.0f);
    ChannelTarget::simulateSum (mFreqs, mDb, {}, trim, fs, sumFreqs, sumDb);
    EXPECT_TRUE (sumFreqs.empty() && sumDb.empty());
}

TEST (ChannelTarget, DetectsThePassBand)
{
    ChannelTarget::Band band;
    band.hpHz = 123.0f;
    EXPECT_FALSE (ChannelTarget::detectPassband (std::vector<float> (15, 0.0f), fs, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_FALSE (ChannelTarget::detectPassband (std::vector<float> (100, 0.0f), 0.0, band));
    EXPECT_FALSE (ChannelTarget::detectPassband (std::vector<float> (100, 0.0f), std::numeric_limits<double>::infinity(), band));

    // Full range: no corners.
    ASSERT_TRUE (ChannelTarget::detectPassband (response ([] (double) { return 0.0; }), fs, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 0.0f);

    // Rising 18 dB/octave below 80 Hz, flat above.
    const auto sub = response ([] (double hz) { return 18.0 * std::log2 (std::min (std::max (hz, 1.0), 80.0) / 80.0); });
    ASSERT_TRUE (ChannelTarget::detectPassband (sub, fs, band));
    EXPECT_GE (band.hpHz, 22.0f);
    EXPECT_LE (band.hpHz, 80.0f);
    EXPECT_EQ (band.lpHz, 0.0f);

    // A mid driver between two 24 dB/octave (analogue Butterworth) flanks at 300 Hz and
    // 5 kHz: the corners land on the -3 dB points, also with a deep dip inside the band.
    const auto bandPass = [] (double hp, double lp, int order) {
        return response ([=] (double hz) {
            hz = std::max (hz, 1.0);
            return -10.0 * std::log10 (1.0 + std::pow (hp / hz, 2 * order)) - 10.0 * std::log10 (1.0 + std::pow (hz / lp, 2 * order));
        });
    };
    ASSERT_TRUE (ChannelTarget::detectPassband (bandPass (300.0, 5000.0, 4), fs, band));
    EXPECT_NEAR (std::log2 (band.hpHz / 300.0), 0.0, 0.1);
    EXPECT_NEAR (std::log2 (band.lpHz / 5000.0), 0.0, 0.1);
    auto dipped = bandPass (300.0, 5000.0, 4);
    for (int k = 0; k < bins; ++k)
        if (binHz (k) > 900.0 && binHz (k) < 1100.0)
            dipped[(size_t) k] -= 10.0f;
    ASSERT_TRUE (ChannelTarget::detectPassband (dipped, fs, band));
    EXPECT_NEAR (std::log2 (band.hpHz / 300.0), 0.0, 0.1);
    EXPECT_NEAR (std::log2 (band.lpHz / 5000.0), 0.0, 0.1);
    // Second-order flanks, as the simulated car's drivers have.
    ASSERT_TRUE (ChannelTarget::detectPassband (bandPass (1800.0, 0.0 + 1.0e9, 2), fs, band));
    EXPECT_NEAR (std::log2 (band.hpHz / 1800.0), 0.0, 0.1);
    EXPECT_EQ (band.lpHz, 0.0f);
    // Entered as a Butterworth of the slope read, which is 3 dB down at the corner read.
    EXPECT_EQ (band.hpSlope, 12);
    EXPECT_EQ (band.hpType, 1);
    EXPECT_EQ (band.lpType, 0);

    // A tweeter whose top octave an EQ lifted by 4 dB and whose highest octaves fall as a
    // house curve does: the corners stay where the driver's are, not at the lifted peak.
    const auto equalised = response ([&] (double hz) {
        hz = std::max (hz, 1.0);
        const double octaves = std::log2 (hz / 3150.0);
        return -10.0 * std::log10 (1.0 + std::pow (1800.0 / hz, 4)) + 4.0 * std::exp (-octaves * octaves / 0.1)
               - (hz > 4000.0 ? 1.2 * std::log2 (hz / 4000.0) : 0.0);
    });
    ASSERT_TRUE (ChannelTarget::detectPassband (equalised, fs, band));
    EXPECT_NEAR (std::log2 (band.hpHz / 1800.0), 0.0, 1.0 / 3.0);
    EXPECT_EQ (band.lpHz, 0.0f);

    // A band-pass whose two sides fall away as filters do is a band however narrow: eighth-
    // order flanks a third of an octave, an octave and an octave and a half apart.
    for (const double lp : { 1300.0, 2300.0, 2700.0 })
    {
        ASSERT_TRUE (ChannelTarget::detectPassband (bandPass (1000.0, lp, 8), fs, band)) << lp;
        EXPECT_NEAR (std::log2 (band.hpHz / 1000.0), 0.0, 0.1) << lp;
        EXPECT_NEAR (std::log2 (band.lpHz / lp), 0.0, 0.1) << lp;
    }
    // A hump on a full-range curve falls steeply only at first and then levels off: it is no
    // band (refused, or read as no corners at all).
    const auto humped = response ([] (double hz) {
        const double octaves = std::log2 (std::max (hz, 1.0) / 1000.0);
        return 8.0 * std::exp (-octaves * octaves / 0.5);
    });
    EXPECT_FALSE (ChannelTarget::detectPassband (humped, fs, band) && (band.hpHz > 0.0f || band.lpHz > 0.0f));
    std::vector<float> damaged (bins, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (ChannelTarget::detectPassband (damaged, fs, band));

    // A corner found next to 20 kHz is the edge of the measurement, not a low-pass.
    const auto dullTop = response ([] (double hz) { return hz > 19400.0 ? -40.0 * std::log2 (hz / 19400.0) : 0.0; });
    ASSERT_TRUE (ChannelTarget::detectPassband (dullTop, fs, band));
    EXPECT_EQ (band.lpHz, 0.0f);

    // A broad dip the response comes back from (8 dB over an octave and a half at 2 kHz) is
    // inside the band, not its end.
    const auto broadDip = response ([] (double hz) {
        const double octaves = std::log2 (std::max (hz, 1.0) / 2000.0);
        return -8.0 * std::exp (-octaves * octaves / 0.4);
    });
    ASSERT_TRUE (ChannelTarget::detectPassband (broadDip, fs, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 0.0f);

    // A subwoofer's own second-order roll-off just above 20 Hz, under a low-pass: its corner
    // is read there, though the level of the band as a whole, which the low-pass pulls down,
    // lies less than 3 dB over it; one a third of an octave under 20 Hz is beyond what is
    // measured.
    for (const auto& [corner, found] : { std::pair { 22.0, true }, std::pair { 25.0, true }, std::pair { 14.0, false } })
    {
        SCOPED_TRACE (corner);
        ASSERT_TRUE (ChannelTarget::detectPassband (bandPass (corner, 120.0, 2), fs, band));
        if (found)
            EXPECT_NEAR (std::log2 (band.hpHz / corner), 0.0, 1.0 / 6.0) << band.hpHz;
        else
            EXPECT_EQ (band.hpHz, 0.0f);
        EXPECT_NEAR (std::log2 (band.lpHz / 120.0), 0.0, 1.0 / 6.0) << band.lpHz;
    }
}

// A subwoofer behind a car DSP's 48 dB/oct Linkwitz-Riley band-pass (four second-order
// sections a side, -12 dB at each corner), its top beyond 160 Hz under the sweep's noise: the
// band is read between its -3 dB points with both flanks of that filter's shape, and a +6 dB
// (Q 2) mode at 45 Hz only where it has one. Its soft knees are no mode, and where the -3 dB
// points lie under two thirds of an octave apart (32/56 Hz, too narrow for a mode of its own),
// the band's top is not left to the noise.
TEST (ChannelTarget, ReadsACarDspsFortyEightDbLinkwitzRileyBandWithItsModeAlone)
{
    std::vector<float> doubt;
    for (const float centre : isoThirdOctaveCentres())
        doubt.push_back (centre >= 160.0f ? ChannelTarget::notMeasurableDb : 0.0f);
    const int lr48 = ChannelTarget::ReadRollOffs::shapeOf (48, 0);
    const struct { float hp, lp; double modeDb; } cases[] = { { 25.0f, 80.0f, 0.0 }, { 25.0f, 80.0f, 6.0 }, { 30.0f, 63.0f, 0.0 },
                                                              { 30.0f, 63.0f, 6.0 }, { 32.0f, 56.0f, 0.0 } };
    for (const auto& [hp, lp, modeDb] : cases)
    {
        SCOPED_TRACE (juce::String (hp) + "/" + juce::String (lp) + " Hz, mode " + juce::String (modeDb) + " dB");
        const auto curve = response ([&, hp = hp, lp = lp] (double hz) {
            const double r = hz / 45.0, x = (1.0 - r * r) * (1.0 - r * r), y = (r / 2.0) * (r / 2.0);
            const double a2 = std::pow (10.0, modeDb / 20.0);
            return ChannelTarget::filterMagnitudeDb (hz, fs, hp, 48, 0, true) + ChannelTarget::filterMagnitudeDb (hz, fs, lp, 48, 0, false)
                 + 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
        });
        ChannelTarget::Band band;
        ChannelTarget::UnreadSides unread;
        ChannelTarget::ReadRollOffs rollOffs;
        ASSERT_TRUE (ChannelTarget::detectPassband (curve, fs, band, flatFreqs, flatDb, doubt, &unread, &rollOffs));
        EXPECT_GT (band.hpHz, hp);
        EXPECT_LT (band.hpHz, 45.0f);
        EXPECT_GT (band.lpHz, 45.0f);
        EXPECT_LT (band.lpHz, lp);
        EXPECT_FALSE (unread.high);
        EXPECT_EQ (rollOffs.hpShape, lr48);
        EXPECT_EQ (rollOffs.lpShape, lr48);
        if (modeDb > 0.0)
        {
            EXPECT_NEAR (std::log2 (rollOffs.modeHz / 45.0f), 0.0, 1.0 / 12.0);
            EXPECT_GE (rollOffs.modeDb, 3.0f);
        }
        else
            EXPECT_EQ (rollOffs.modeDb, 0.0f);
    }
}

// The band read from a measured driver, with no crossover set, is the driver's roll-offs and
// not what else shapes the curve: a resonance inside the band, a cabin's ripple of a few dB,
// or a hump on a full-range curve (no corners at all).
TEST (ChannelTarget, ReadsTheDriversRollOffsNotAResonanceOrRipple)
{
    const auto flank = [] (double hz, double hp, double lp, int order)
    {
        hz = std::max (hz, 1.0);
        return -10.0 * std::log10 (1.0 + std::pow (hp / hz, 2 * order)) - (lp > 0.0 ? 10.0 * std::log10 (1.0 + std::pow (hz / lp, 2 * order)) : 0.0);
    };
    const auto near = [] (float read, double truth) { return read > 0.0f && std::abs (std::log2 (read / truth)) <= 1.0 / 3.0; };

    // A woofer behind a second-order 80 Hz high-pass with an 8 dB resonance (Q 2) at 250 Hz.
    const auto resonant = response ([&] (double hz) {
        // The analogue peaking section's magnitude: +8 dB at 250 Hz, Q 2.
        const double a = std::pow (10.0, 8.0 / 40.0), q = 2.0, w0 = 250.0, w = hz;
        const double d = (w0 * w0 - w * w) * (w0 * w0 - w * w);
        return flank (hz, 80.0, 0.0, 2) + 10.0 * std::log10 ((d + std::pow (a * w0 * w / q, 2)) / (d + std::pow (w0 * w / (a * q), 2) + 1e-30));
    });
    ChannelTarget::Band band;
    ASSERT_TRUE (ChannelTarget::detectPassband (resonant, fs, band, flatFreqs, flatDb));
    EXPECT_TRUE (near (band.hpHz, 80.0)) << band.hpHz;
    EXPECT_EQ (band.lpHz, 0.0f);

    // A midrange of fourth order from 150 Hz to 3 kHz under a ripple of +-2 dB, six to the octave.
    const auto rippled = response ([&] (double hz) { return flank (hz, 150.0, 3000.0, 4) + 2.0 * std::sin (6.0 * 2.0 * juce::MathConstants<double>::pi * std::log2 (std::max (hz, 1.0))); });
    ASSERT_TRUE (ChannelTarget::detectPassband (rippled, fs, band, flatFreqs, flatDb));
    EXPECT_TRUE (near (band.hpHz, 150.0)) << band.hpHz;
    EXPECT_TRUE (near (band.lpHz, 3000.0)) << band.lpHz;

    const auto humped = response ([] (double hz) {
        const double octaves = std::log2 (std::max (hz, 1.0) / 1000.0);
        return 8.0 * std::exp (-octaves * octaves / 0.5);
    });
    ASSERT_TRUE (ChannelTarget::detectPassband (humped, fs, band, flatFreqs, flatDb));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 0.0f);
}

// A low-pass as steep as 48 dB/octave falls the 30 dB a band is read over within a third of
// an octave past its corner, and a parked car's noise takes what lies further out: the few
// points left there, 15 dB and more under the plateau, are the roll-off, not the noise's
// shape. A sub behind an eighth-order Butterworth at 25 and 80 Hz (its own second-order
// roll-offs at 22 and 120 Hz in series), with and without a +6 dB mode at 45 Hz, is read with
// both corners and its 48 dB/octave sides.
TEST (ChannelTarget, ASteepLowPassIsReadWhereTheNoiseTakesWhatLiesPastIt)
{
    const auto& centres = isoThirdOctaveCentres();
    std::vector<float> noiseDoubt (centres.size());
    for (size_t i = 0; i < centres.size(); ++i)
        noiseDoubt[i] = centres[i] <= 100.0f ? 0.5f : ChannelTarget::notMeasurableDb;
    for (const double modeDb : { 0.0, 6.0 })
    {
        SCOPED_TRACE (modeDb);
        const auto sub = response ([&] (double hz) {
            hz = std::max (hz, 1.0);
            const double r = hz / 45.0, x = (1.0 - r * r) * (1.0 - r * r), y = (r / 2.0) * (r / 2.0), a2 = std::pow (10.0, modeDb / 20.0);
            return ChannelTarget::filterMagnitudeDb (hz, fs, 25.0f, 48, 1, true) + ChannelTarget::filterMagnitudeDb (hz, fs, 80.0f, 48, 1, false)
                 + ChannelTarget::filterMagnitudeDb (hz, fs, 22.0f, 12, 1, true) + ChannelTarget::filterMagnitudeDb (hz, fs, 120.0f, 12, 1, false)
                 + 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
        });
        ChannelTarget::Band band;
        ASSERT_TRUE (ChannelTarget::detectPassband (sub, fs, band, flatFreqs, flatDb, noiseDoubt));
        EXPECT_NEAR (std::log2 (band.hpHz / 25.0), 0.0, 1.0 / 6.0) << band.hpHz;
        EXPECT_NEAR (std::log2 (band.lpHz / 80.0), 0.0, 1.0 / 6.0) << band.lpHz;
        EXPECT_EQ (band.hpSlope, 48);
        EXPECT_EQ (band.lpSlope, 48);
    }
}

// A crossover with a high-pass alone (80 Hz on a woofer that stops by itself at 2 kHz) leaves
// the top of the band to the driver: scored up to 20 kHz, the woofer reads 0 points and its
// roll-off a row of shortfalls no EQ can fill; with that side read from the curve it scores
// as the flat driver it is. A side the crossover sets is never moved, and a side read
// inside the other corner is not taken.
TEST (ChannelTarget, AnOpenCrossoverSideIsTheDriversOwn)
{
    const auto woofer = response ([] (double hz) {
        hz = std::max (hz, 1.0);
        return -10.0 * std::log10 (1.0 + std::pow (35.0 / hz, 4)) - 10.0 * std::log10 (1.0 + std::pow (hz / 2000.0, 4));
    });
    ChannelTarget::Band declared;
    declared.hpHz = 80.0f;

    const auto scoreIn = [&] (const ChannelTarget::Band& band)
    {
        std::vector<float> f, d;
        ChannelTarget::simulateDriver (flatFreqs, flatDb, band, {}, fs, f, d);
        return ChannelTarget::scoreAgainstTarget (woofer, fs, f, d, band);
    };
    EXPECT_LT (scoreIn (declared).score, 20.0f);

    // Scored that way, its shortfalls lie at the band's top edge: its own roll-off, which
    // is named as such, while a notch in the middle of a band is not.
    const auto unfilled = scoreIn (declared);
    ASSERT_FALSE (unfilled.shortfalls.empty());
    EXPECT_GT (unfilled.shortfalls.front().hz, 12000.0f);
    EXPECT_TRUE (ChannelTarget::atBandEdge (unfilled, unfilled.shortfalls.front().hz));
    EXPECT_FALSE (ChannelTarget::atBandEdge (unfilled, 1000.0f));
    EXPECT_TRUE (ChannelTarget::atBandEdge (unfilled, unfilled.loHz));

    auto filled = declared;
    ChannelTarget::fillOpenSides (filled, woofer, fs, flatFreqs, flatDb);
    EXPECT_EQ (filled.hpHz, 80.0f);
    EXPECT_NEAR (std::log2 (filled.lpHz / 2000.0), 0.0, 0.1);
    EXPECT_GE (scoreIn (filled).score, 90.0f);

    // Both sides set: nothing moves. A read corner on the wrong side of a set one: not taken.
    auto both = declared;
    both.lpHz = 5000.0f;
    ChannelTarget::fillOpenSides (both, woofer, fs, flatFreqs, flatDb);
    EXPECT_EQ (both.lpHz, 5000.0f);
    ChannelTarget::Band lowOnly;
    lowOnly.lpHz = 30.0f;
    ChannelTarget::fillOpenSides (lowOnly, woofer, fs, flatFreqs, flatDb);
    EXPECT_EQ (lowOnly.hpHz, 0.0f);

    // A tweeter that follows a target falling 3 dB an octave above 2 kHz does not stop there.
    std::vector<float> fallingFreqs, fallingDb;
    for (double hz = 20.0; hz < 20500.0; hz *= std::pow (2.0, 1.0 / 24.0))
    {
        fallingFreqs.push_back ((float) hz);
        fallingDb.push_back ((float) (-3.0 * std::log2 (std::max (hz, 2000.0) / 2000.0)));
    }
    const auto tweeter = response ([] (double hz) {
        hz = std::max (hz, 1.0);
        return -10.0 * std::log10 (1.0 + std::pow (2500.0 / hz, 8)) - 3.0 * std::log2 (std::max (hz, 2000.0) / 2000.0);
    });
    ChannelTarget::Band highPassOnly;
    highPassOnly.hpHz = 2500.0f;
    ChannelTarget::fillOpenSides (highPassOnly, tweeter, fs, fallingFreqs, fallingDb);
    EXPECT_EQ (highPassOnly.lpHz, 0.0f);
}

// Shortfalls beyond where the driver itself stops name the crossover corner that belongs
// there, as a third-octave centre a person can enter; a crossover already at the driver's
// corner, or a dip in the middle of the band, names none.
TEST (ChannelTarget, ACrossoverPastTheDriverNamesItsCorner)
{
    const auto driver = [] (double cornerHz, double order)
    {
        return response ([=] (double hz) { return -10.0 * std::log10 (1.0 + std::pow (cornerHz / std::max (hz, 1.0), 2.0 * order)); });
    };
    // A target 8 dB up at 20 Hz, falling to 0 dB at 100 Hz, flat above.
    const std::vector<float> houseFreqs { 20.0f, 100.0f, 20000.0f }, houseDb { 8.0f, 0.0f, 0.0f };
    const auto scoreIn = [&] (const std::vector<float>& db, ChannelTarget::Band band)
    {
        std::vector<float> f, d;
        ChannelTarget::simulateDriver (houseFreqs, houseDb, band, {}, fs, f, d);
        return ChannelTarget::scoreAgainstTarget (db, fs, f, d, band);
    };
    const auto band = [] (float hp, float lp) { ChannelTarget::Band b; b.hpHz = hp; b.lpHz = lp; return b; };

    struct Case { const char* what; std::vector<float> db; ChannelTarget::Band band; float hp; };
    const Case cases[] = {
        // A midrange stopping at 250 Hz behind an 80 Hz high-pass: the high-pass belongs at 250 Hz.
        { "midrange behind 80 Hz", driver (250.0, 2.0), band (80.0f, 0.0f), 250.0f },
        // The same high-pass at the driver's corner: nothing to move.
        { "midrange behind 250 Hz", driver (250.0, 2.0), band (250.0f, 0.0f), 0.0f },
        // A subwoofer stopping at 25 Hz (24 dB/oct) with its bottom left open: a subsonic
        // filter where the shortfalls end, at its corner.
        { "subwoofer open below", driver (25.0, 4.0), band (0.0f, 80.0f), 25.0f },
        // Reaching down far enough: no shortfall, no filter.
        { "woofer open below", driver (12.0, 2.0), band (0.0f, 2000.0f), 0.0f },
        // Level to 20 Hz under a target rising into the bass: short of the target, not of its
        // own band, so no filter either.
        { "full range under a bass rise", response ([] (double) { return 0.0; }), band (0.0f, 0.0f), 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto score = scoreIn (c.db, c.band);
        ASSERT_TRUE (score.valid) << c.what;
        if (c.hp > 0.0f)
        {
            ASSERT_GT (score.driverHighPassHz, 0.0f) << c.what;
            EXPECT_LE (std::abs (std::log2 (score.driverHighPassHz / c.hp)), 1.0f / 3.0f + 0.01f) << c.what << " " << score.driverHighPassHz;
            // No EQ beside the move: nothing nearer the corner than where the channel is then scored.
            for (const auto& correction : score.corrections)
                EXPECT_GE (correction.hz, score.driverHighPassHz * std::pow (2.0f, 1.0f / 3.0f) * 0.99f) << c.what;
        }
        else
        {
            EXPECT_EQ (score.driverHighPassHz, 0.0f) << c.what;
        }
        EXPECT_EQ (score.driverLowPassHz, 0.0f) << c.what;
    }

    // A deep notch mid-band is a cancellation, not a crossover's place.
    auto notched = driver (40.0, 2.0);
    for (int k = 0; k < bins; ++k)
        if (std::abs (std::log2 (binHz (k) / 500.0)) < 0.2)
            notched[(size_t) k] -= 12.0f;
    const auto score = scoreIn (notched, band (80.0f, 5000.0f));
    ASSERT_FALSE (score.shortfalls.empty());
    EXPECT_EQ (score.driverHighPassHz, 0.0f);
    EXPECT_EQ (score.driverLowPassHz, 0.0f);
}

// A correction is read as a third-octave level and entered as one peaking band: the band
// must move that level by about its gain wherever it lies. At a fixed Q of 4.32 a 20 kHz band
// on a 48 kHz DSP is a fifth as wide, and a cut entered there left the reading (and the
// advice) where they were; at the Q the advice names it moves the band as it does at 1 kHz.
TEST (ChannelTarget, TheAdvisedQMovesTheThirdOctaveItCorrects)
{
    // The level of a -6 dB band over its third octave, read as the score reads it (the part
    // inside 20 kHz), on the bin grid of 48 kHz.
    const auto moved = [] (float hz, float q)
    {
        DoubleBiquad band;
        FilterDesign::peaking (band, hz, -6.0, q, fs);
        const auto db = response ([&] (double f) { return FilterDesign::magnitudeDb (band, std::max (f, 1.0), fs); });
        return ChannelTarget::audioBandLevelDb (db, fs * 0.5 / (bins - 1), hz, 1.0f / 3.0f);
    };

    EXPECT_FLOAT_EQ (ChannelTarget::thirdOctaveQ (1000.0f, fs), 4.32f);
    const float atOneKilohertz = moved (1000.0f, ChannelTarget::thirdOctaveQ (1000.0f, fs));
    for (const float hz : { 8000.0f, 12500.0f, 16000.0f, 20000.0f })
    {
        const float q = ChannelTarget::thirdOctaveQ (hz, fs);
        EXPECT_LT (q, 4.32f) << hz;
        EXPECT_NEAR (moved (hz, q), atOneKilohertz, 1.0f) << hz << " Hz at Q " << q;
    }
    EXPECT_GT (moved (20000.0f, 4.32f), atOneKilohertz + 2.0f);
    // At a higher sample rate the same band keeps more of its Q.
    EXPECT_GT (ChannelTarget::thirdOctaveQ (20000.0f, 96000.0), ChannelTarget::thirdOctaveQ (20000.0f, fs));
    EXPECT_FLOAT_EQ (ChannelTarget::thirdOctaveQ (1000.0f, 0.0), 4.32f);
}

// A boost is centred no nearer than a third of an octave inside where a filter is 3 dB
// down: at a Butterworth corner itself, for a fourth-order Linkwitz-Riley further in, at
// (1 + sqrt 2)^(1/4) times its corner. A dip there is the crossover's edge, listed and not
// boosted; the same dip further in is advised.
TEST (ChannelTarget, NoBoostOnACrossoversSlope)
{
    const double third = std::pow (2.0, 1.0 / 3.0), lr = 1.0 + std::sqrt (2.0);
    struct Case { int slope, type; double threeDbDown; };
    for (const auto& c : { Case { 24, 1, 1.0 }, Case { 24, 0, std::pow (lr, 0.25) } })
    {
        SCOPED_TRACE (juce::String (c.slope) + " dB/oct, type " + juce::String (c.type));
        ChannelTarget::Band band { 100.0f, 2000.0f, c.slope, c.slope, c.type, c.type };
        float lo = 0.0f, hi = 0.0f;
        ChannelTarget::boostRange (band, fs, lo, hi);
        EXPECT_NEAR (lo / (100.0 * c.threeDbDown * third), 1.0, 0.005);
        EXPECT_NEAR (hi / (2000.0 / c.threeDbDown / third), 1.0, 0.005);
    }

    // A tweeter behind a 2.5 kHz fourth-order Linkwitz-Riley high-pass, 2 dB short in one
    // third-octave band, against the target through that crossover.
    const ChannelTarget::Band tweeter { 2500.0f, 0.0f, 24, 24, 0, 0 };
    std::vector<float> tf, td;
    ChannelTarget::simulateDriver (flatFreqs, flatDb, tweeter, {}, fs, tf, td);
    for (const float dipHz : { 3150.0f, 5000.0f })
    {
        SCOPED_TRACE (dipHz);
        const auto measured = response ([&] (double hz)
        {
            // Two Butterworth sections: 20 log10 (x^4 / (1 + x^4)), x = hz / corner.
            const double lr4 = -20.0 * std::log10 (1.0 + std::pow (2500.0 / std::max (hz, 1.0), 4));
            return lr4 - (std::abs (std::log2 (hz / dipHz)) < 1.0 / 6.0 ? 2.0 : 0.0);
        });
        const auto s = ChannelTarget::scoreAgainstTarget (measured, fs, tf, td, tweeter);
        ASSERT_TRUE (s.valid);
        const auto has = [dipHz] (const std::vector<ChannelTarget::Correction>& list)
        {
            return std::any_of (list.begin(), list.end(), [dipHz] (const ChannelTarget::Correction& k) { return k.hz == dipHz; });
        };
        const bool onSlope = dipHz < 2500.0f * std::pow (lr, 0.25) * third;
        EXPECT_EQ (has (s.corrections), ! onSlope);
        EXPECT_EQ (has (s.shortfalls), onSlope);
        EXPECT_EQ (ChannelTarget::atBandEdge (s, dipHz), onSlope);
    }
}

// The noise rule runs before the list is cut to five: five bands the noise could have made
// (+2.5 dB where the noise allows 2 dB) no longer hide a sixth, smaller but clear of its
// quieter band's noise.
TEST (ChannelTarget, BandsHeldForNoiseLeaveRoomForTheNext)
{
    const std::vector<float> noisyHz { 100, 125, 160, 200, 250 };
    const auto inBand = [] (double hz, float centre) { return std::abs (std::log2 (hz / centre)) < 1.0 / 6.0; };
    const auto r = response ([&] (double hz)
    {
        for (float c : noisyHz)
            if (inBand (hz, c))
                return 2.5;
        return inBand (hz, 1000.0f) ? 1.6 : 0.0;
    });
    std::vector<float> doubt (isoThirdOctaveCentres().size(), 0.0f);
    for (size_t i = 0; i < doubt.size(); ++i)
        if (std::find (noisyHz.begin(), noisyHz.end(), isoThirdOctaveCentres()[i]) != noisyHz.end())
            doubt[i] = 2.0f;

    auto s = ChannelTarget::scoreAgainstTarget (r, fs, flatFreqs, flatDb, ChannelTarget::defaultBandForDriverType (3));
    ASSERT_TRUE (s.valid);
    ASSERT_EQ (s.corrections.size(), ChannelTarget::maxCorrections);
    for (const auto& c : s.corrections)
        EXPECT_NE (c.hz, 1000.0f);

    ChannelTarget::dropSweepDoubtful (s, doubt);
    ASSERT_EQ (s.corrections.size(), 1u);
    EXPECT_EQ (s.corrections[0].hz, 1000.0f);
    EXPECT_FLOAT_EQ (s.corrections[0].gainDb, -1.5f);
    ASSERT_EQ (s.heldForNoise.size(), noisyHz.size());
    for (size_t i = 0; i < noisyHz.size(); ++i)
        EXPECT_EQ (s.heldForNoise[i].hz, noisyHz[i]);
}

// A sweep whose noise lifts most of the range (a tweeter's top octaves under white noise) must
// not lift the target with it: the level is set by the points the noise moves least, and the
// clean band is not read low.
TEST (ChannelTarget, NoisyBandsDoNotSetTheLevel)
{
    const double fs = 48000.0;
    const size_t bins = 8193;
    const double df = fs / 2.0 / (double) (bins - 1);
    std::vector<float> response (bins, 0.0f);
    for (size_t i = 0; i < bins; ++i)
        if ((double) i * df >= 6000.0)
            response[i] = 8.0f;   // what the noise made of the top
    const std::vector<float> tHz { 20.0f, 20000.0f }, tDb { 0.0f, 0.0f };
    const ChannelTarget::Band tweeter { 2500.0f, 0.0f, 24, 24, 0, 0 };
    const auto noise = [] (float hz) { return hz >= 5300.0f ? ChannelTarget::notMeasurableDb : 0.5f; };

    EXPECT_NEAR (ChannelTarget::placementDb (response, fs, tHz, tDb, tweeter), 8.0f, 0.5f);   // without the allowance
    EXPECT_NEAR (ChannelTarget::placementDb (response, fs, tHz, tDb, tweeter, noise), 0.0f, 0.5f);
    const auto score = ChannelTarget::scoreAgainstTarget (response, fs, tHz, tDb, tweeter, 0.0f, noise);
    for (const auto& c : score.corrections)
        EXPECT_GE (c.hz, 6300.0f) << "a clean band advised";

    // Nor mark the driver down: the bands it stands clear in are on target. Without the
    // allowance the noise's 8 dB is read as the driver's.
    EXPECT_NEAR (score.score, 100.0f, 0.01f);
    EXPECT_LT (ChannelTarget::scoreAgainstTarget (response, fs, tHz, tDb, tweeter).score, 70.0f);
}

// Allowances read from a short stretch of noise wander by a dB from sweep to sweep. Where they
// straddle 3 dB, a tweeter tilted 2 dB an octave against its target scores as it does with
// every allowance alike: not over the top quarter of its band that happened to fall under
// the line (96 there against 87 over the band).
TEST (ChannelTarget, AllowancesStraddlingALineLeaveTheScore)
{
    const auto tilted = response ([] (double hz) { return 2.0 * std::log2 (std::max (hz, 20.0) / 7937.0); });
    const ChannelTarget::Band tweeter { 2500.0f, 0.0f, 24, 24, 0, 0 };
    const auto scoreWith = [&] (std::function<float (float)> noise)
    {
        const auto s = ChannelTarget::scoreAgainstTarget (tilted, fs, flatFreqs, flatDb, tweeter, 0.0f, noise);
        EXPECT_TRUE (s.valid);
        return s.score;
    };
    const float alike = scoreWith ([] (float) { return 3.0f; });
    EXPECT_NEAR (alike, 100.0f - 8.333333f * 2.0f * std::log2 (20000.0f / 3149.8f) / 2.0f / std::sqrt (3.0f), 0.5f);
    for (const float edgeHz : { 11000.0f, 12000.0f, 13000.0f })
        EXPECT_NEAR (scoreWith ([edgeHz] (float hz) { return hz >= edgeHz ? 2.9f : 3.1f; }), alike, 0.5f) << edgeHz;
}

// The points that set a level: those under 3 dB of allowance when a quarter are; else the
// measurable ones when a quarter are; else every point.
TEST (ChannelTarget, TrustedPlacementPoints)
{
    const float gone = ChannelTarget::notMeasurableDb;
    struct Case
    {
        std::vector<float> doubt;
        std::vector<bool> trusted;
    };
    const Case cases[] = { { { 0.5f, 2.9f, 3.0f, gone }, { true, true, false, false } },
                           { { 0.5f, 5.0f, 6.0f, gone, gone, gone, gone, gone }, { true, true, true, false, false, false, false, false } },
                           { { 5.0f, 6.0f, gone, gone, gone, gone, gone, gone }, { true, true, false, false, false, false, false, false } },
                           { { gone, gone, gone, gone, gone }, { true, true, true, true, true } } };
    for (const auto& c : cases)
        EXPECT_EQ (ChannelTarget::trustedPlacementPoints (c.doubt), c.trusted);
}
