/*
 * Checks the A, C and Z weighting filters in two ways: the response computed from the designed
 * coefficients, and the gain measured by running a sine through the filter sample by sample. The
 * computed response is held against a table of nominal values and tolerances, and the measured one
 * against a few points of the same curves. The remaining tests cover the filter's state and
 * structure: how many sections a design yields, when samples pass unchanged, and that designing
 * again starts from silence.
 */
#include "dsp/WeightingFilter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // IEC 61672-1 nominal A and C weightings (dB) at the exact base-10 third-octave
    // frequencies 1000·10^(n/10), with the class-1 acceptance limits of its 2013 edition.
    struct WeightingRow { int n; double a, c, upper, lower; };
    // Rows without a lower tolerance use minus infinity, so the same comparison works for them and
    // passes however far the response falls.
    constexpr double noLimit = -std::numeric_limits<double>::infinity();
    const WeightingRow iec61672[] = {
        { -20, -70.4, -14.3, 3.0, noLimit }, { -19, -63.4, -11.2, 2.5, noLimit },
        { -18, -56.7, -8.5, 2.0, -4.0 },     { -17, -50.5, -6.2, 2.0, -2.0 },
        { -16, -44.7, -4.4, 2.0, -1.5 },     { -15, -39.4, -3.0, 1.5, -1.5 },
        { -14, -34.6, -2.0, 1.0, -1.0 },     { -13, -30.2, -1.3, 1.0, -1.0 },
        { -12, -26.2, -0.8, 1.0, -1.0 },     { -11, -22.5, -0.5, 1.0, -1.0 },
        { -10, -19.1, -0.3, 1.0, -1.0 },     { -9, -16.1, -0.2, 1.0, -1.0 },
        { -8, -13.4, -0.1, 1.0, -1.0 },      { -7, -10.9, 0.0, 1.0, -1.0 },
        { -6, -8.6, 0.0, 1.0, -1.0 },        { -5, -6.6, 0.0, 1.0, -1.0 },
        { -4, -4.8, 0.0, 1.0, -1.0 },        { -3, -3.2, 0.0, 1.0, -1.0 },
        { -2, -1.9, 0.0, 1.0, -1.0 },        { -1, -0.8, 0.0, 1.0, -1.0 },
        { 0, 0.0, 0.0, 0.7, -0.7 },          { 1, 0.6, 0.0, 1.0, -1.0 },
        { 2, 1.0, -0.1, 1.0, -1.0 },         { 3, 1.2, -0.2, 1.0, -1.0 },
        { 4, 1.3, -0.3, 1.0, -1.0 },         { 5, 1.2, -0.5, 1.0, -1.0 },
        { 6, 1.0, -0.8, 1.0, -1.0 },         { 7, 0.5, -1.3, 1.5, -1.5 },
        { 8, -0.1, -2.0, 1.5, -2.0 },        { 9, -1.1, -3.0, 1.5, -2.5 },
        { 10, -2.5, -4.4, 2.0, -3.0 },       { 11, -4.3, -6.2, 2.0, -5.0 },
        { 12, -6.6, -8.5, 2.5, -16.0 },      { 13, -9.3, -11.2, 3.0, noLimit },
    };

    // Dividing by 10.0 keeps the fraction that integer division would drop: n = 1 gives 1258.9 Hz,
    // n = -20 gives 10 Hz. The nominal names, such as 1250 Hz, would shift the readings slightly
    // on the steep parts.
    double rowHz (const WeightingRow& row) { return 1000.0 * std::pow (10.0, row.n / 10.0); }

    /** Gain of the running float filter for a steady sine, from the RMS after settling. */
    double measuredGainDb (WeightingFilter filter, double hz, double fs)
    {
        // One second lets the start-up transient die away before anything is summed. The second
        // that follows holds a whole number of cycles for any whole frequency in Hz, so no partial
        // cycle biases the sums.
        const int settle = (int) fs, length = (int) fs;
        double in = 0.0, out = 0.0;
        for (int i = 0; i < settle + length; ++i)
        {
            const float x = (float) std::sin (2.0 * 3.14159265358979323846 * hz * i / fs);
            const float y = filter.process (x);
            if (i >= settle)
            {
                in += (double) x * x;
                out += (double) y * y;
            }
        }
        // Both sums cover the same samples, so their ratio is already the ratio of mean squares;
        // being power, it takes 10·log10, and the sine's own level cancels.
        return 10.0 * std::log10 (out / in);
    }
}

TEST (WeightingFilter, AAndCMeetClassOneAndTheNominalCurveAtCommonRates)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int type : { WeightingFilter::A, WeightingFilter::C })
        {
            WeightingFilter filter;
            filter.design (type, fs);
            for (const auto& row : iec61672)
            {
                const double hz = rowHz (row);
                // The response is only meaningful below half the sample rate. The top row, 19953
                // Hz, is under that limit at all three rates here, so the guard matters only if a
                // lower rate is added.
                if (hz >= 0.5 * fs)
                    continue;
                const double nominal = type == WeightingFilter::A ? row.a : row.c;
                const double got = filter.magnitudeDb (hz, fs);
                SCOPED_TRACE (testing::Message() << "fs " << fs << " type " << type << " at " << hz << " Hz: " << got);
                // The limits are deviations from the nominal value, not absolute levels: at 1 kHz
                // the reading may be at most 0.7 dB off either way.
                EXPECT_LE (got - nominal, row.upper);
                EXPECT_GE (got - nominal, row.lower);
                // Within 0.1 dB of the nominal values (given to 0.1 dB) over the range that matters most.
                if (hz > 19.0 && hz < 5100.0)
                {
                    EXPECT_NEAR (got, nominal, 0.1);
                }
            }
        }
}

TEST (WeightingFilter, RunningFilterReadsZeroAtOneKilohertzAndFollowsTheCurve)
{
    // The higher the rate, the closer the poles for the bass lie to z = 1, where float rounding
    // does the most harm, so 192 kHz is the hardest case for the measured gain.
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int type : { WeightingFilter::A, WeightingFilter::C })
        {
            WeightingFilter filter;
            filter.design (type, fs);
            SCOPED_TRACE (testing::Message() << "fs " << fs << " type " << type);
            // Nothing has been processed yet: this reads the design alone, which must be scaled to
            // 0 dB at 1 kHz, while the next check runs actual samples.
            EXPECT_NEAR (filter.magnitudeDb (1000.0, fs), 0.0, 1e-6);
            EXPECT_NEAR (measuredGainDb (filter, 1000.0, fs), 0.0, 0.01);
            // The float sections play what the design says, down to the bass.
            EXPECT_NEAR (measuredGainDb (filter, 100.0, fs), type == WeightingFilter::A ? -19.1 : -0.3, 0.1);
        }
}

TEST (WeightingFilter, SectionCountsAndPassThrough)
{
    WeightingFilter fresh;
    EXPECT_EQ (fresh.getNumSections(), 0);
    // Without sections the input must come back bit for bit, hence the exact comparison of floats.
    EXPECT_EQ (fresh.process (0.37f), 0.37f);

    WeightingFilter a, c, z, noRate;
    a.design (WeightingFilter::A, 48000.0);
    c.design (WeightingFilter::C, 48000.0);
    z.design (WeightingFilter::Z, 48000.0);
    noRate.design (WeightingFilter::A, 0.0);
    // A has six poles and C four, at two poles to a section; Z is flat and needs none.
    EXPECT_EQ (a.getNumSections(), 3);
    EXPECT_EQ (c.getNumSections(), 2);
    EXPECT_EQ (z.getNumSections(), 0);
    EXPECT_EQ (noRate.getNumSections(), 0);
    // A sample rate of zero yields no sections, yet the requested type is still remembered.
    EXPECT_EQ (noRate.getType(), WeightingFilter::A);
    for (float x : { 1.0f, -0.5f, 0.0f, 0.25f })
    {
        EXPECT_EQ (z.process (x), x);
        EXPECT_EQ (noRate.process (x), x);
    }

    // A fifth section, or one with a0 of zero, is refused.
    WeightingFilter manual;
    // The fourth argument is a0, by which the other coefficients are divided, so zero cannot be
    // normalised.
    manual.addSection (1, 0, 0, 0.0, 0, 0);
    EXPECT_EQ (manual.getNumSections(), 0);
    for (int i = 0; i < 5; ++i)
        manual.addSection (2, 0, 0, 2, 0, 0);
    EXPECT_EQ (manual.getNumSections(), 4);
    // The stored coefficient is b0 / a0 = 2 / 2.
    EXPECT_FLOAT_EQ (manual.getSection (0).b0, 1.0f);
}

TEST (WeightingFilter, RedesignClearsTheState)
{
    WeightingFilter filter;
    filter.design (WeightingFilter::A, 48000.0);
    // A hundred samples of a constant fill the filter's memory, so there is something for the
    // second design to clear.
    for (int i = 0; i < 100; ++i)
        filter.process (1.0f);
    filter.design (WeightingFilter::A, 48000.0);
    WeightingFilter fresh;
    fresh.design (WeightingFilter::A, 48000.0);
    // Both filters get a single unit impulse. With equal coefficients and empty memory the outputs
    // are identical to the last bit; any remainder of the earlier input would add to the first
    // filter's output.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (filter.process (i == 0 ? 1.0f : 0.0f), fresh.process (i == 0 ? 1.0f : 0.0f));
}
