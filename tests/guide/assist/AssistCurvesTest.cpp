/*
 * Checks the curve helpers in Assist against results worked out by hand: resampling a measurement
 * to a logarithmic grid, smoothing it, reading between points, turning a bandwidth into Q, and
 * finding runs above or below a threshold. The tests share no state; each builds its own input,
 * flat or with few non-zero points, so the expected values follow from simple arithmetic.
 * Smoothing and run finding take no frequency spacing and rely on 48 points per octave.
 */
#include "AssistFixtures.h"

#include <cmath>

using namespace AssistTest;

TEST (AssistCurves, LogCurveGrid)
{
    auto m = curve ("x", {}, -6.0, 48000.0, 4096);

    const auto c = Assist::logCurve (m, 30.0, 16000.0);
    ASSERT_GE (c.freqs.size(), 64u);
    EXPECT_EQ (c.freqs.front(), 30.0);
    EXPECT_NEAR (c.freqs[48], 60.0, 1e-9);                        // 48 points per octave
    EXPECT_LE (c.freqs.back(), 16000.0);
    // One more step would pass the limit, so the grid stops at the last point that fits.
    EXPECT_GT (c.freqs.back() * std::pow (2.0, 1.0 / 48.0), 16000.0);
    for (double db : c.db)
        EXPECT_NEAR (db, -6.0, 1e-4);

    const auto top = Assist::logCurve (m, 30.0, 30000.0);         // held to 0.45 fs
    EXPECT_LE (top.freqs.back(), 21600.0);
    EXPECT_GT (top.freqs.back() * std::pow (2.0, 1.0 / 48.0), 21600.0);

    // The bin count is one more than the last argument, so 64 bins is the least accepted.
    EXPECT_TRUE (Assist::logCurve (curve ("x", {}, 0.0, 48000.0, 62), 30.0, 16000.0).freqs.empty()); // 63 bins
    EXPECT_FALSE (Assist::logCurve (curve ("x", {}, 0.0, 48000.0, 63), 30.0, 16000.0).freqs.empty());
    m.sampleRate = 0.0;
    EXPECT_TRUE (Assist::logCurve (m, 30.0, 16000.0).freqs.empty());
}

// The smoothing is a power mean over width x 48 / 2 points each side: one loud point
// spreads over exactly 17 points at a third of an octave, at a seventeenth of its power.
TEST (AssistCurves, SmoothingWindow)
{
    std::vector<double> db (60, -200.0);
    db[30] = 0.0;
    const auto s = Assist::smoothOctave (db, 1.0 / 3.0);
    ASSERT_EQ (s.size(), db.size());
    // A third of an octave reaches 8 points each side, so indices 22 to 38 include the loud point,
    // each reading about -12.3 dB.
    EXPECT_NEAR (s[22], 10.0 * std::log10 (1.0 / 17.0), 1e-9);
    EXPECT_NEAR (s[38], 10.0 * std::log10 (1.0 / 17.0), 1e-9);
    EXPECT_LT (s[21], -150.0);
    EXPECT_LT (s[39], -150.0);
    EXPECT_NEAR (Assist::smoothOctave (db, 0.5)[42], 10.0 * std::log10 (1.0 / 25.0), 1e-9);
    // Only indices 0 to 14 exist here, so the mean divides by 15; dividing by the full 25 would
    // read about 2.2 dB low.
    EXPECT_NEAR (Assist::smoothOctave (db, 0.5)[2], -200.0, 1e-6);   // window cut at the start
    EXPECT_TRUE (Assist::smoothOctave ({}, 0.5).empty());
}

TEST (AssistCurves, InterpolationQAndMidBand)
{
    const std::vector<float> f { 100.0f, 400.0f }, v { 0.0f, 6.0f };
    EXPECT_NEAR (Assist::interpolateLogFreq (f, v, 200.0), 3.0, 1e-6);  // halfway in log frequency
    EXPECT_EQ (Assist::interpolateLogFreq (f, v, 50.0), 0.0);
    EXPECT_EQ (Assist::interpolateLogFreq (f, v, 800.0), 6.0);
    EXPECT_EQ (Assist::interpolateLogFreq ({}, {}, 800.0), 0.0);

    // One octave gives sqrt(2) / (2 - 1); the next two widths land on the limits, 4 and 0.5.
    EXPECT_NEAR (Assist::bandwidthToQ (1.0), std::sqrt (2.0), 1e-12);
    EXPECT_EQ (Assist::bandwidthToQ (0.0), 4.0);
    EXPECT_EQ (Assist::bandwidthToQ (3.0), 0.5);

    float level = 0.0f;
    EXPECT_TRUE (Assist::midBandLevel (curve ("x", {}, -20.0), level));
    EXPECT_NEAR (level, -20.0f, 1e-4f);
    auto bad = curve ("x", {}, -20.0, 48000.0, 6);
    EXPECT_FALSE (Assist::midBandLevel (bad, level));
}

TEST (AssistCurves, RunFinder)
{
    // Widths count points, not the distance between these frequencies: a lone point is 1/48 octave
    // wide.
    const std::vector<double> f { 100, 110, 120, 130, 140, 150, 160, 170 };
    struct Case
    {
        std::vector<double> deviation;
        double from, to;
        int sign;
        std::vector<Assist::PeakDip> expected;
    };
    const Case cases[] = {
        { { 0, 4, 0, 0, 0, 0, 0, 0 }, 0, 1000, 1, { { 110, 4, 1.0 / 48 } } },
        { { 0, 4, 5, 0, 6, 6, 0, 0 }, 0, 1000, 1, { { 120, 5, 2.0 / 48 }, { 140, 6, 2.0 / 48 } } },   // ties: lowest wins
        { { 0, 0, 0, 0, 0, 0, 4, 5 }, 0, 1000, 1, { { 170, 5, 2.0 / 48 } } },                        // reaches the end
        { { 0, -3, -4, -3.5, 0, 0, 0, 0 }, 0, 1000, -1, { { 120, -4, 2.0 / 48 } } },                 // -3.0 is not beyond
        { { 5, 5, 5, 5, 5, 5, 5, 5 }, 115, 145, 1, { { 120, 5, 3.0 / 48 } } },                       // cut to the range
        { { 0, 4, 0, 0, 0, 0, 0, 0 }, 0, 1000, -1, {} },
    };

    for (const auto& t : cases)
    {
        const auto runs = Assist::findPeaksDips (f, t.deviation, t.from, t.to, 3.0, t.sign);
        // A wrong count must end the test here, because the loop below indexes both lists.
        ASSERT_EQ (runs.size(), t.expected.size());
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ (runs[i].hz, t.expected[i].hz);
            EXPECT_EQ (runs[i].value, t.expected[i].value);
            EXPECT_DOUBLE_EQ (runs[i].widthOct, t.expected[i].widthOct);
        }
    }
    EXPECT_TRUE (Assist::findPeaksDips ({}, {}, 0, 1000, 3.0, 1).empty());
}
