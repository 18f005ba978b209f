#include "dsp/EqFit.h"
#include "dsp/RbjCookbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
const std::vector<float> centres { 20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800,
                                   1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };

int bandOf (float hz)
{
    for (size_t b = 0; b < centres.size(); ++b)
        if (centres[b] == hz)
            return (int) b;
    return -1;
}

struct Curve
{
    std::vector<float> hz, db;
};

// A curve on a log grid from 20 Hz to 20 kHz with `perOctave` points per octave.
Curve curve (int perOctave, const std::function<double (double)>& level)
{
    Curve c;
    for (int k = 0;; ++k)
    {
        const double f = 20.0 * std::pow (2.0, (double) k / perOctave);
        if (f > 20000.0)
            break;
        c.hz.push_back ((float) f);
        c.db.push_back ((float) level (f));
    }
    return c;
}

// The fit's own grid: 1/24 octave from lowHz.
double gridPoint (double lowHz, int k) { return lowHz * std::pow (2.0, k / 24.0); }

int nonZero (const EqFit::Result& r)
{
    int count = 0;
    for (float g : r.gains)
        count += g != 0.0f ? 1 : 0;
    return count;
}

void expectZeroResult (const EqFit::Result& r, const char* what)
{
    for (float g : r.gains)
        EXPECT_EQ (g, 0.0f) << what;
    EXPECT_TRUE (r.narrowDips.empty()) << what;
    EXPECT_EQ (r.offsetDb, 0.0f) << what;
    EXPECT_EQ (r.usableLowHz, 0.0f) << what;
    EXPECT_EQ (r.usableHighHz, 0.0f) << what;
    EXPECT_EQ (r.rmsBeforeDb, 0.0f) << what;
    EXPECT_EQ (r.rmsAfterDb, 0.0f) << what;
    EXPECT_EQ (r.activeBands, 0) << what;
    EXPECT_FALSE (r.boostLimited) << what;
}
} // namespace

TEST (EqFit, BandResponsesAreTheCookbookPeakingSections)
{
    for (int b : { 0, 7, 17, 26, 30 })
        for (float gain : { 6.0f, -4.5f, 0.05f, 12.0f })
            for (double hz : { 20.0, 97.0, 1000.0, 5123.0, 19000.0, 24000.0 })
            {
                const double expected = RbjCookbook::peaking (std::min ((double) centres[(size_t) b], 0.98 * fs / 2.0),
                                                              gain, 1.41, fs).db (hz, fs);
                EXPECT_NEAR (EqFit::bandResponseDb (b, gain, hz, fs), expected, 1.0e-9) << b << " " << gain << " " << hz;
            }

    EXPECT_EQ (EqFit::bandResponseDb (17, 0.04f, 1000.0, fs), 0.0);
    EXPECT_EQ (EqFit::bandResponseDb (17, -0.04f, 1000.0, fs), 0.0);
    EXPECT_NEAR (EqFit::bandResponseDb (17, 6.0f, 1000.0, fs), 6.0, 1.0e-9);
    // Above half the sample rate the response is read at half the sample rate.
    EXPECT_EQ (EqFit::bandResponseDb (30, 6.0f, 30000.0, fs), EqFit::bandResponseDb (30, 6.0f, 24000.0, fs));
    // The 20 kHz band sits at 0.98 of Nyquist at 32 kHz.
    EXPECT_NEAR (EqFit::bandResponseDb (30, 6.0f, 15680.0, 32000.0), 6.0, 1.0e-9);

    float gains[31] {};
    gains[5] = 3.0f;
    gains[17] = -2.0f;
    gains[26] = 0.03f;
    for (double hz : { 63.0, 700.0, 1000.0, 8000.0 })
        EXPECT_NEAR (EqFit::graphicEqResponseDb (gains, hz, fs),
                     EqFit::bandResponseDb (5, 3.0f, hz, fs) + EqFit::bandResponseDb (17, -2.0f, hz, fs), 1.0e-12);
    EXPECT_DOUBLE_EQ (EqFit::defaultQ(), 1.41);

    // A gain that is not a finite number is played as no gain, and predicted as such.
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        EXPECT_EQ (EqFit::bandResponseDb (17, bad, 1000.0, fs), 0.0) << bad;
        gains[26] = bad;
        EXPECT_NEAR (EqFit::graphicEqResponseDb (gains, 8000.0, fs),
                     EqFit::bandResponseDb (5, 3.0f, 8000.0, fs) + EqFit::bandResponseDb (17, -2.0f, 8000.0, fs), 1.0e-12) << bad;
    }
}

TEST (EqFit, UndoesKnownPeakingBands)
{
    // A flat response bent by four live-EQ bands; the fit must hand back their inverse.
    // They mirror each other about 890 Hz, so the median level of 200 Hz..4 kHz stays at 0 dB.
    const struct { float hz, gain; } applied[] = { { 100.0f, 2.0f }, { 630.0f, 2.5f }, { 1250.0f, -2.5f }, { 8000.0f, -2.0f } };
    const auto measured = curve (48, [&] (double f) {
        double db = 0.0;
        for (const auto& a : applied)
            db += RbjCookbook::peaking (a.hz, a.gain, 1.41, fs).db (f, fs);
        return db;
    });

    const auto r = EqFit::recommend (measured.hz, measured.db, {}, {}, EqFit::Options(), nullptr);

    // The fit aims at the measurement less its median level, so besides the 0.05 dB of
    // rounding each gain may carry up to that small offset.
    EXPECT_LT (std::abs (r.offsetDb), 0.1f);
    for (const auto& a : applied)
        EXPECT_NEAR (r.gains[bandOf (a.hz)], -a.gain, 0.1f + std::abs (r.offsetDb)) << a.hz;
    EXPECT_EQ (nonZero (r), 4);
    EXPECT_EQ (r.activeBands, 4);
    EXPECT_GT (r.rmsBeforeDb, 1.0f);
    EXPECT_LT (r.rmsAfterDb, 0.1f);
    EXPECT_FALSE (r.boostLimited);
    EXPECT_TRUE (r.narrowDips.empty());
    for (float g : r.gains)
        EXPECT_NEAR (g * 10.0f, std::round (g * 10.0f), 1.0e-4f); // whole tenths of a dB

    // Measured again with that correction in place: the fit takes the correction's effect
    // out again, starts from its gains and keeps them.
    const auto corrected = curve (48, [&] (double f) {
        return EqFit::interpolate (measured.hz, measured.db, (float) f) + EqFit::graphicEqResponseDb (r.gains, f, fs);
    });
    const auto again = EqFit::recommend (corrected.hz, corrected.db, {}, {}, EqFit::Options(), r.gains);
    for (int b = 0; b < 31; ++b)
        EXPECT_NEAR (again.gains[b], r.gains[b], 0.1f) << centres[(size_t) b];

    // Current gains that are not numbers (a damaged session) are in place as 0 dB: the
    // fit is the one without current gains, not a rejection nor a start at full cut.
    float damaged[31];
    for (int b = 0; b < 31; ++b)
        damaged[b] = b % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto fromDamaged = EqFit::recommend (measured.hz, measured.db, {}, {}, EqFit::Options(), damaged);
    for (int b = 0; b < 31; ++b)
        EXPECT_EQ (fromDamaged.gains[b], r.gains[b]) << centres[(size_t) b];
    EXPECT_EQ (fromDamaged.rmsAfterDb, r.rmsAfterDb);
}

TEST (EqFit, ConstantOffsetFromTheTargetNeedsNoBands)
{
    // A target falling 3 dB/octave above 2 kHz, given at 1/12 octave; the measurement is the
    // target plus 5 dB at 1/48 octave.
    const auto target = curve (12, [] (double f) { return -3.0 * std::log2 (std::max (f, 2000.0) / 2000.0); });
    const auto measured = curve (48, [&] (double f) { return EqFit::interpolate (target.hz, target.db, (float) f) + 5.0; });

    const auto r = EqFit::recommend (measured.hz, measured.db, target.hz, target.db, EqFit::Options(), nullptr);
    EXPECT_NEAR (r.offsetDb, 5.0f, 0.01f);
    EXPECT_EQ (nonZero (r), 0);
    EXPECT_EQ (r.activeBands, 0);
    EXPECT_TRUE (r.narrowDips.empty());
    EXPECT_NEAR (r.rmsBeforeDb, 0.0f, 0.03f); // smoothing a sloped curve bends it a little
    EXPECT_NEAR (r.rmsAfterDb, 0.0f, 0.03f);

    const auto d = EqFit::curveDeviation (measured.hz, measured.db, target.hz, target.db, 40.0f, 16000.0f);
    EXPECT_NEAR (d.offsetDb, 5.0f, 0.01f);
    EXPECT_NEAR (d.rmsDb, 0.0f, 0.03f);
}

TEST (EqFit, FrequencyGridSizes)
{
    const auto flat = curve (48, [] (double) { return 0.0; });

    // 40 Hz..16 kHz: 208 points, the last at 40 * 2^(207/24).
    const auto r = EqFit::recommend (flat.hz, flat.db, {}, {}, EqFit::Options(), nullptr);
    EXPECT_FLOAT_EQ (r.usableLowHz, 40.0f);
    EXPECT_NEAR (r.usableHighHz, gridPoint (40.0, 207), 0.01);

    // 1000..1200 Hz holds 7 points: rejected. Up to 1230 Hz it holds 8.
    EqFit::Options o;
    o.lowHz = 1000.0f;
    o.highHz = 1200.0f;
    expectZeroResult (EqFit::recommend (flat.hz, flat.db, {}, {}, o, nullptr), "7 points");
    o.highHz = 1230.0f;
    const auto eight = EqFit::recommend (flat.hz, flat.db, {}, {}, o, nullptr);
    EXPECT_FLOAT_EQ (eight.usableLowHz, 1000.0f);
    EXPECT_NEAR (eight.usableHighHz, gridPoint (1000.0, 7), 0.01);
}

TEST (EqFit, BadInputAndOptionsGiveTheZeroResult)
{
    const auto flat = curve (48, [] (double f) { return f > 1000.0 ? -3.0 : 3.0; });
    const std::vector<float> three { 100, 200, 300 }, ten (10, 1.0f), nine (9, 0.0f);
    expectZeroResult (EqFit::recommend (three, three, {}, {}, EqFit::Options(), nullptr), "3 points");
    expectZeroResult (EqFit::recommend (ten, nine, {}, {}, EqFit::Options(), nullptr), "10 and 9");

    // Each of these would keep the fit going for ever or fill it with NaN.
    const struct { const char* what; std::function<void (EqFit::Options&)> set; } bad[] = {
        { "low 0 Hz", [] (EqFit::Options& o) { o.lowHz = 0.0f; } },
        { "low -10 Hz", [] (EqFit::Options& o) { o.lowHz = -10.0f; } },
        { "low NaN", [] (EqFit::Options& o) { o.lowHz = std::numeric_limits<float>::quiet_NaN(); } },
        { "high infinite", [] (EqFit::Options& o) { o.highHz = std::numeric_limits<float>::infinity(); } },
        { "band count -1", [] (EqFit::Options& o) { o.maxBands = -1; } },
        { "sample rate 0", [] (EqFit::Options& o) { o.sampleRate = 0.0; } },
        { "negative cut", [] (EqFit::Options& o) { o.maxCutDb = -2.0f; } },
        { "negative boost", [] (EqFit::Options& o) { o.maxBoostDb = -1.0f; } },
    };
    for (const auto& b : bad)
    {
        EqFit::Options o;
        b.set (o);
        expectZeroResult (EqFit::recommend (flat.hz, flat.db, {}, {}, o, nullptr), b.what);
    }

    // A NaN in the measurement is refused rather than sorted.
    auto broken = flat;
    broken.db[200] = std::numeric_limits<float>::quiet_NaN();
    expectZeroResult (EqFit::recommend (broken.hz, broken.db, {}, {}, EqFit::Options(), nullptr), "NaN level");

    // No band may be kept: everything pruned, and the fit still ends.
    EqFit::Options none;
    none.maxBands = 0;
    const auto r = EqFit::recommend (flat.hz, flat.db, {}, {}, none, nullptr);
    EXPECT_EQ (nonZero (r), 0);
    EXPECT_EQ (r.activeBands, 0);
    EXPECT_GT (r.rmsBeforeDb, 1.0f);
}

TEST (EqFit, LeavesANarrowDipAlone)
{
    // Measured on the fit's own grid, flat but for three points near 1 kHz at -7, -10, -7 dB.
    Curve m;
    for (int k = 0; k < 208; ++k)
    {
        m.hz.push_back ((float) gridPoint (40.0, k));
        m.db.push_back (k == 111 ? -10.0f : (k == 110 || k == 112) ? -7.0f : 0.0f);
    }

    const auto r = EqFit::recommend (m.hz, m.db, {}, {}, EqFit::Options(), nullptr);
    ASSERT_EQ (r.narrowDips.size(), 1u);
    EXPECT_NEAR (r.narrowDips[0].hz, gridPoint (40.0, 111), 0.01);
    EXPECT_NEAR (r.narrowDips[0].depthDb, 10.0f, 1.0e-4f);
    EXPECT_NEAR (r.narrowDips[0].widthOct, 0.125f, 1.0e-5f);
    EXPECT_NEAR (r.offsetDb, 0.0f, 1.0e-4f);
    EXPECT_LE (r.gains[bandOf (1000.0f)], 0.0f); // no boost next to the dip

    // The same dip as wide as a third of an octave is an ordinary dip.
    for (int k = 107; k <= 115; ++k)
        m.db[(size_t) k] = -8.0f;
    EXPECT_TRUE (EqFit::recommend (m.hz, m.db, {}, {}, EqFit::Options(), nullptr).narrowDips.empty());
}

TEST (EqFit, BroadDipHitsTheBoostLimit)
{
    const auto measured = curve (48, [] (double f) { return f >= 500.0 && f <= 2000.0 ? -4.0 : 0.0; });
    const auto r = EqFit::recommend (measured.hz, measured.db, {}, {}, EqFit::Options(), nullptr);
    EXPECT_TRUE (r.boostLimited);
    EXPECT_FLOAT_EQ (*std::max_element (std::begin (r.gains), std::end (r.gains)), 3.0f);
    EXPECT_LT (r.rmsAfterDb, r.rmsBeforeDb);

    // With room to boost, nothing is limited.
    EqFit::Options o;
    o.maxBoostDb = 12.0f;
    const auto free = EqFit::recommend (measured.hz, measured.db, {}, {}, o, nullptr);
    EXPECT_FALSE (free.boostLimited);
    EXPECT_GT (*std::max_element (std::begin (free.gains), std::end (free.gains)), 3.0f);
}

TEST (EqFit, PrunesToTheBandCount)
{
    // A wavy response that wants many bands.
    const auto measured = curve (48, [] (double f) {
        return 3.0 * std::sin (2.7 * std::log2 (f / 40.0)) + 1.5 * std::sin (6.1 * std::log2 (f / 40.0));
    });
    for (int maxBands : { 5, 7, 10, 15, 31 })
    {
        EqFit::Options o;
        o.maxBands = maxBands;
        const auto r = EqFit::recommend (measured.hz, measured.db, {}, {}, o, nullptr);
        EXPECT_LE (nonZero (r), maxBands);
        EXPECT_EQ (r.activeBands, nonZero (r));
        EXPECT_GE (nonZero (r), std::min (maxBands, 5));
        for (float g : r.gains)
        {
            if (g != 0.0f)
            {
                EXPECT_GE (std::abs (g), o.minCorrectionDb - 0.05f) << maxBands;
            }
            EXPECT_GE (g, -o.maxCutDb);
            EXPECT_LE (g, o.maxBoostDb);
        }
        EXPECT_LT (r.rmsAfterDb, r.rmsBeforeDb);
    }
}

TEST (EqFit, BandsOutsideTheRangesStayAtZero)
{
    const auto measured = curve (48, [] (double f) { return 4.0 * std::sin (2.0 * std::log2 (f / 20.0)); });
    EqFit::Options o;
    o.lowHz = 200.0f;
    o.highHz = 2000.0f;
    o.maxBands = 31;
    const auto r = EqFit::recommend (measured.hz, measured.db, {}, {}, o, nullptr);
    EXPECT_GT (nonZero (r), 0);
    for (size_t b = 0; b < centres.size(); ++b)
        if (centres[b] < 200.0f / std::pow (2.0f, 1.0f / 6.0f) || centres[b] > 2000.0f * std::pow (2.0f, 1.0f / 6.0f))
        {
            EXPECT_EQ (r.gains[b], 0.0f) << centres[b];
        }

    // Current gains of excluded bands are dropped, not carried.
    float current[31] {};
    current[0] = 5.0f;
    current[30] = -5.0f;
    const auto withCurrent = EqFit::recommend (measured.hz, measured.db, {}, {}, o, current);
    EXPECT_EQ (withCurrent.gains[0], 0.0f);
    EXPECT_EQ (withCurrent.gains[30], 0.0f);
}

TEST (EqFit, CurveHelpers)
{
    const std::vector<float> f { 100, 200, 400, 800 }, v { 0, -10, 0, 6 };
    EXPECT_FLOAT_EQ (EqFit::interpolate (f, v, 50), 0.0f);
    EXPECT_FLOAT_EQ (EqFit::interpolate (f, v, 150), -5.0f);
    EXPECT_FLOAT_EQ (EqFit::interpolate (f, v, 900), 6.0f);
    EXPECT_FLOAT_EQ (EqFit::interpolate (f, {}, 150), 0.0f);

    // Two points in the window: their power mean; one or none: the interpolated value.
    EXPECT_NEAR (EqFit::bandAverage (f, v, 141.42f, 0.51f), 10.0 * std::log10 ((1.0 + 0.1) / 2.0), 1.0e-5);
    EXPECT_FLOAT_EQ (EqFit::bandAverage (f, v, 150.0f, 0.1f), -5.0f);
    EXPECT_FLOAT_EQ (EqFit::bandAverage (f, v, 200.0f, 0.1f), -10.0f);
    EXPECT_FLOAT_EQ (EqFit::bandAverage (f, { 1.0f }, 200.0f, 0.1f), 0.0f);

    EXPECT_NEAR (EqFit::rmsError ({ 1, 0, 1 }, { 3, 100, -4 }), std::sqrt (12.5), 1.0e-12);
    EXPECT_EQ (EqFit::rmsError ({ 0, 0 }, { 3, 4 }), 0.0);
}

TEST (EqFit, CurveDeviation)
{
    const auto target = curve (12, [] (double f) { return -3.0 * std::log2 (std::max (f, 2000.0) / 2000.0); });
    const auto above = curve (48, [&] (double f) { return EqFit::interpolate (target.hz, target.db, (float) f) + 2.0; });
    const auto d = EqFit::curveDeviation (above.hz, above.db, target.hz, target.db, 40.0f, 16000.0f);
    EXPECT_NEAR (d.offsetDb, 2.0f, 0.01f);
    EXPECT_NEAR (d.rmsDb, 0.0f, 0.03f);

    // Without points in 200 Hz..4 kHz the offset is the median of all points. 5..16 kHz
    // holds 41 points; the 17 below 8 kHz sit at +1 dB, the rest at +3 dB, so the median
    // is +3 and 15 to 17 points (the smoothing blurs the step) lie 2 dB off.
    const auto step = curve (48, [] (double f) { return f < 8000.0 ? 1.0 : 3.0; });
    const auto high = EqFit::curveDeviation (step.hz, step.db, {}, {}, 5000.0f, 16000.0f);
    EXPECT_NEAR (high.offsetDb, 3.0f, 1.0e-4f);
    EXPECT_GT (high.rmsDb, 2.0 * std::sqrt (15.0 / 41.0));
    EXPECT_LT (high.rmsDb, 2.0 * std::sqrt (17.0 / 41.0));

    const std::vector<float> three { 1, 2, 3 };
    const auto none = EqFit::curveDeviation (three, three, {}, {}, 40.0f, 16000.0f);
    EXPECT_EQ (none.rmsDb, 0.0f);
    EXPECT_EQ (none.offsetDb, 0.0f);
    const auto zeroLow = EqFit::curveDeviation (above.hz, above.db, target.hz, target.db, 0.0f, 16000.0f);
    EXPECT_EQ (zeroLow.rmsDb, 0.0f);
    EXPECT_EQ (zeroLow.offsetDb, 0.0f);
}

// A noise allowance is what the noise could have made of a band: one too small to matter
// leaves the fit as a quiet measurement's (a midwoofer's broad 1.5 dB shortfall around
// 100 Hz, tapering to nothing by 200 Hz, gets the same bands with or without it), while one
// larger than the bands' deviations holds them all.
TEST (EqFit, ANoiseAllowanceActsOnlyAsFarAsTheNoiseReaches)
{
    const std::vector<float> shapeHz { 20, 80, 100, 125, 160, 200, 20000 }, shapeDb { -1.7f, -1.67f, -1.42f, -1.05f, -0.58f, 0, 0 };
    const auto measured = curve (48, [&] (double f) { return EqFit::interpolate (shapeHz, shapeDb, (float) f); });
    const std::vector<float> flatHz { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };

    EqFit::Options quiet, faint, loud;
    std::fill (std::begin (faint.noiseDoubtDb), std::end (faint.noiseDoubtDb), 0.001f);
    std::fill (std::begin (loud.noiseDoubtDb), std::end (loud.noiseDoubtDb), 1.0f);
    const auto q = EqFit::recommend (measured.hz, measured.db, flatHz, flatDb, quiet, nullptr);
    const auto f = EqFit::recommend (measured.hz, measured.db, flatHz, flatDb, faint, nullptr);
    const auto l = EqFit::recommend (measured.hz, measured.db, flatHz, flatDb, loud, nullptr);

    ASSERT_GT (nonZero (q), 0);
    // Within one 0.1 dB step of the rounded gains.
    for (int b = 0; b < EqFit::numBands; ++b)
        EXPECT_NEAR (f.gains[b], q.gains[b], 0.15f) << centres[(size_t) b];
    EXPECT_TRUE (f.heldForNoiseHz.empty());

    EXPECT_EQ (nonZero (l), 0);
    EXPECT_EQ (l.heldForNoiseHz, (std::vector<float> { 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f }));
}
