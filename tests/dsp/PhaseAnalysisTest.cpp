/*
 * Holds the phase analysis to inputs whose answer is known in closed form: filter sections, pure
 * delays, flat magnitudes and a phase with one bend. Sections are sampled into magnitude and
 * wrapped phase, and the analysis must split that phase into the part the magnitude implies and
 * the excess left over. Angles are compared modulo a whole turn, so where a wrap falls does not
 * count as an error. The tests share no state and can run in any order.
 */
#include "dsp/PhaseAnalysis.h"
#include "dsp/RbjCookbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using RbjCookbook::pi;
using RbjCookbook::Section;
using RbjCookbook::peaking;
using RbjCookbook::lowShelf;

double wrapped (double deg)
{
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by a turn: -190
    // gives -10, then 350, then 170.
    double r = std::fmod (deg + 180.0, 360.0);
    return (r < 0.0 ? r + 360.0 : r) - 180.0;
}

// The difference is wrapped before its size is taken: 179 and -179 degrees are 2 apart, not 358.
double angleBetween (double a, double b) { return std::abs (wrapped (a - b)); }

struct Measured
{
    std::vector<float> magDb, phaseDeg;
};

// The section's response on the FFT-bin grid, optionally behind a pure delay.
Measured measure (const Section& s, int bins, double fs, double delaySec = 0.0)
{
    Measured m;
    for (int k = 0; k < bins; ++k)
    {
        // The bins span 0 Hz to fs / 2 inclusive, hence bins - 1 steps: 8193 bins at 48 kHz lie
        // 2.93 Hz apart.
        const double hz = k * fs * 0.5 / (bins - 1);
        const auto h = s.at (hz, fs);
        m.magDb.push_back ((float) (20.0 * std::log10 (std::abs (h))));
        // A delay turns the phase by 360 degrees times frequency times time, so 1 ms at 1 kHz is
        // one whole turn. It leaves the magnitude as it was.
        m.phaseDeg.push_back ((float) wrapped (std::arg (h) * 180.0 / pi - 360.0 * hz * delaySec));
    }
    return m;
}
} // namespace

TEST (PhaseAnalysis, WrapDegreesKeepsMinus180AndDropsPlus180)
{
    // The range is half open, so the two names of the same angle, +180 and -180, come out as one.
    EXPECT_FLOAT_EQ (wrapDegrees (180.0f), -180.0f);
    EXPECT_FLOAT_EQ (wrapDegrees (-180.0f), -180.0f);
    EXPECT_FLOAT_EQ (wrapDegrees (540.0f), -180.0f);
    EXPECT_FLOAT_EQ (wrapDegrees (179.5f), 179.5f);
    EXPECT_FLOAT_EQ (wrapDegrees (-190.0f), 170.0f);

    // Just below -180 the remainder rounds up to a whole turn: still inside [-180, 180).
    for (float degrees : { -180.00001f, -540.00001f, 179.99999f, -1.0e-6f - 180.0f })
    {
        const float w = wrapDegrees (degrees);
        EXPECT_GE (w, -180.0f) << degrees;
        EXPECT_LT (w, 180.0f) << degrees;
    }
}

TEST (PhaseAnalysis, MinimumPhaseOfMinimumPhaseSectionsIsTheirPhase)
{
    const double fs = 48000.0;
    const struct { const char* name; Section s; } cases[] = {
        { "peak +9 dB 1 kHz", peaking (1000.0, 9.0, 1.0, fs) },
        { "dip -12 dB 250 Hz", peaking (250.0, -12.0, 2.0, fs) },
        { "low shelf +6 dB 120 Hz", lowShelf (120.0, 6.0, fs) },
    };

    for (const auto& c : cases)
        for (int bins : { 8193, 1025 })
        {
            const auto m = measure (c.s, bins, fs);
            const auto r = computeExcessPhase (m.magDb, m.phaseDeg, fs);
            ASSERT_TRUE (r.valid) << c.name;
            ASSERT_EQ (r.minPhaseDeg.size(), (size_t) bins);

            double worst = 0.0, largest = 0.0;
            for (int k = 0; k < bins; ++k)
            {
                worst = std::max (worst, angleBetween (r.minPhaseDeg[(size_t) k], m.phaseDeg[(size_t) k]));
                largest = std::max (largest, std::abs ((double) m.phaseDeg[(size_t) k]));
            }
            // A short cepstrum aliases the long tail of a narrow section a little.
            EXPECT_LT (worst, bins > 4096 ? 0.05 : 0.5) << c.name << ", " << bins << " bins";
            EXPECT_GT (largest, 10.0) << c.name; // the case has phase worth recovering

            // Nothing but the section itself: no excess delay.
            EXPECT_NEAR (r.medianExcessDelayMs, 0.0, 1.0e-3) << c.name;
        }
}

TEST (PhaseAnalysis, ExcessPhaseOfADelayedSectionIsTheDelay)
{
    const double fs = 48000.0;
    const int bins = 8193;
    for (double delayMs : { 1.0, 2.5, 0.125 })
    {
        // The delay shows in the phase alone, so the minimum phase stays the section's and the
        // whole delay must land in the excess.
        const auto m = measure (peaking (1000.0, 9.0, 1.0, fs), bins, fs, delayMs / 1000.0);
        const auto r = computeExcessPhase (m.magDb, m.phaseDeg, fs);
        ASSERT_TRUE (r.valid);

        EXPECT_NEAR (r.medianExcessDelayMs, delayMs, 1.0e-3);
        // Keeps 20 bins off either end, more than the 16 bins the group delay's difference reaches
        // to each side at this size.
        for (int k = 20; k < bins - 20; k += 97)
        {
            EXPECT_NEAR (r.excessGroupDelayMs[(size_t) k], delayMs, 2.0e-3) << "bin " << k;
            const double hz = k * fs * 0.5 / (bins - 1);
            // The expected phase is not wrapped and runs through many turns; angleBetween takes
            // them off.
            EXPECT_LT (angleBetween (r.excessPhaseDeg[(size_t) k], -360.0 * hz * delayMs / 1000.0), 0.05) << "bin " << k;
        }
    }
}

TEST (PhaseAnalysis, FlatMagnitudeLeavesTheMeasuredPhaseAsExcess)
{
    std::vector<float> mag (1025, -3.0f), phase (1025);
    // The ramp runs from -400 to about 7075 degrees, so the input is not wrapped and the excess
    // need only match it modulo a turn.
    for (size_t k = 0; k < phase.size(); ++k)
        phase[k] = (float) k * 7.3f - 400.0f;

    const auto r = computeExcessPhase (mag, phase, 44100.0);
    ASSERT_TRUE (r.valid);
    for (size_t k = 0; k < phase.size(); ++k)
    {
        EXPECT_NEAR (r.minPhaseDeg[k], 0.0f, 1.0e-4f);
        EXPECT_LT (angleBetween (r.excessPhaseDeg[k], phase[k]), 1.0e-3);
    }
}

TEST (PhaseAnalysis, DeepNullsAreHeld320DbBelowThePeak)
{
    // A bin at -inf and one at -1000 dB must both read as the -320 dB floor.
    std::vector<float> a (513, 0.0f), b (513, 0.0f);
    // The peak is 0 dB in both curves, so the floor lies at -320 dB and the two inputs become the
    // same curve.
    a[100] = -std::numeric_limits<float>::infinity();
    b[100] = -1000.0f;
    int countA = 0, countB = 0;
    const auto pa = minimumPhaseFromMagnitude (a, countA);
    const auto pb = minimumPhaseFromMagnitude (b, countB);
    ASSERT_EQ (countA, 513);
    ASSERT_EQ (countB, 513);
    for (size_t k = 0; k < pa.size(); ++k)
        ASSERT_FLOAT_EQ (pa[k], pb[k]) << k;
}

TEST (PhaseAnalysis, RejectsWhatItCannotAnalyse)
{
    // Eight bins are accepted at the end of this test, so seven fails for its length alone, and
    // eight against nine for the mismatch.
    const std::vector<float> seven (7, 0.0f), eight (8, 0.0f), nine (9, 0.0f);
    const std::vector<float> dead (64, -std::numeric_limits<float>::infinity());
    const std::vector<float> nan (64, std::numeric_limits<float>::quiet_NaN());
    const std::vector<float> zeros64 (64, 0.0f);

    const struct { const std::vector<float>& mag; const std::vector<float>& phase; double fs; } cases[] = {
        { seven, seven, 48000.0 }, { eight, nine, 48000.0 }, { eight, eight, 0.0 },
        { dead, zeros64, 48000.0 }, { nan, zeros64, 48000.0 },
        { zeros64, zeros64, std::numeric_limits<double>::infinity() }, { zeros64, zeros64, std::nan ("") },
    };
    for (const auto& c : cases)
    {
        const auto r = computeExcessPhase (c.mag, c.phase, c.fs);
        EXPECT_FALSE (r.valid);
        EXPECT_TRUE (r.minPhaseDeg.empty() && r.excessPhaseDeg.empty() && r.excessGroupDelayMs.empty());
    }

    // Starts at a value no result here would give, so the zero below must have been written by the
    // call.
    int count = 99;
    EXPECT_TRUE (minimumPhaseFromMagnitude ({ 0.0f, 0.0f, 0.0f }, count).empty());
    EXPECT_EQ (count, 0);
    EXPECT_TRUE (computeExcessPhase (eight, eight, 48000.0).valid);
}

TEST (PhaseAnalysis, GroupDelaySpansSixteenBinsAt8193AndTwoAt1025)
{
    // Flat magnitude; the phase is flat up to bin `knee` and falls as a delay of tau
    // above it. A centred difference over +-h bins reads a delay of tau * (k + h - knee) / 2h
    // within h bins of the knee, so the bins around it show the span.
    const double tau = 0.002;
    // Both spans are the same width in frequency: 16 bins of 2.93 Hz and 2 bins of 23.4 Hz are
    // each 46.9 Hz.
    for (const auto& c : { std::pair<int, int> { 8193, 16 }, std::pair<int, int> { 1025, 2 } })
    {
        const int bins = c.first, h = c.second, knee = bins / 2;
        const double fs = 48000.0, df = fs * 0.5 / (bins - 1);
        std::vector<float> mag ((size_t) bins, 0.0f), phase ((size_t) bins, 0.0f);
        // The phase starts from 0 at the knee, so it bends without a jump. It falls 2.1 degrees a
        // bin at 8193 bins and 16.9 at 1025, far below the half turn at which unwrapping becomes
        // ambiguous.
        for (int k = knee; k < bins; ++k)
            phase[(size_t) k] = (float) wrapped (-360.0 * (k - knee) * df * tau);

        const auto r = computeExcessPhase (mag, phase, fs);
        ASSERT_TRUE (r.valid);
        // Two bins past each end of the ramp must already read 0 or the full 2 ms, which a longer
        // span would not give.
        for (int k = knee - h - 2; k <= knee + h + 2; ++k)
        {
            // At the knee itself half the span lies on the slope, so the reading is 1 ms, half of
            // tau.
            const double expected = tau * 1000.0 * std::clamp ((double) (k + h - knee) / (2.0 * h), 0.0, 1.0);
            EXPECT_NEAR (r.excessGroupDelayMs[(size_t) k], expected, 1.0e-4) << bins << " bins, bin " << k;
        }
    }
}
