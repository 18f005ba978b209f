/*
 * Evaluates target curves and compares the decibels with values worked out by hand from the
 * shapes' formulas. Apart from the grid check, everything goes through one helper that asks for a
 * curve of a single frequency, so shape, tilt and band gains can be varied separately. The fixed
 * shapes are read without tilt first, then with tilt added on top, and last comes the curve made
 * from the user's band gains.
 */
#include "dsp/Biquad.h"
#include "dsp/TargetCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The fixed shapes are evaluated with this empty vector, so they must not index the gains.
    const std::vector<float> noGains;

    float at (int shape, float hz, float tilt = 0.0f, const std::vector<float>& gains = noGains)
    {
        return TargetCurves::target (shape, tilt, gains, { hz })[0];
    }
}

TEST (TargetCurves, GridRunsFrom20HzTo20kHzAtAHundredPointsPerDecade)
{
    // The points are 20·10^(i/100): three decades of 100 steps plus the closing point make 301,
    // and index 100 is one decade up, at 200 Hz.
    const auto& f = TargetCurves::grid();
    ASSERT_EQ (f.size(), 301u);
    EXPECT_NEAR (f.front(), 20.0f, 1.0e-4f);
    EXPECT_NEAR (f.back(), 20000.0f, 0.02f);
    EXPECT_NEAR (f[100], 200.0f, 1.0e-3f);
}

// The shapes at the frequencies that define them, from their formulas.
TEST (TargetCurves, ShapesAtTheirDefiningFrequencies)
{
    using namespace TargetCurves;
    struct Case { int shape; float hz; float db; };
    // 9.9658 is 3 dB times log2(10), the 3.32 octaves from 200 Hz down to 20 Hz or from 2 kHz up
    // to 20 kHz. The -1.125 lies on a line straight in Hz, not in log f: from 0 dB at 2 kHz to -3
    // at 10 kHz, 5 kHz is 3/8 of the way.
    const Case cases[] = {
        { harmanInCar, 20.0f, 3.0f * std::log10 (3.0f) + 2.0f },  // +3.43
        { harmanInCar, 60.0f, 2.0f }, { harmanInCar, 200.0f, 0.0f }, { harmanInCar, 2000.0f, 0.0f },
        { harmanInCar, 10000.0f, -3.0f }, { harmanInCar, 20000.0f, -9.0f },
        { harman2015, 80.0f, 2.0f }, { harman2015, 8000.0f, -4.0f },
        { harman2018, 100.0f, 2.5f }, { harman2018, 12000.0f, -4.0f }, { harman2018, 20000.0f, -12.0f },
        { flat, 37.0f, 0.0f },
        { houseCurve, 500.0f, 0.0f }, { houseCurve, 2000.0f, -2.0f },
        { bassBoost, 20.0f, 3.0f * std::log10 (3.0f) + 2.0f + 9.9658f }, { bassBoost, 200.0f, 0.0f },
        { bassBoost, 5000.0f, -1.125f },
        { smile, 150.0f, 5.0f }, { smile, 800.0f, 0.0f }, { smile, 3000.0f, -2.0f }, { smile, 16000.0f, 5.0f },
        { bruelKjaer, 50.0f, 3.0f }, { bruelKjaer, 1000.0f, 0.0f }, { bruelKjaer, 20000.0f, -10.0f },
        { diffuseField, 3000.0f, 7.0f }, { diffuseField, 8000.0f, 0.0f }, { diffuseField, 16000.0f, -3.0f },
        { xCurve, 2000.0f, 0.0f }, { xCurve, 8000.0f, -6.0f }, { xCurve, 20000.0f, -9.9658f },
        { 12, 1000.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (at (c.shape, c.hz), c.db, 2.0e-3f) << "shape " << c.shape << " at " << c.hz;
}

// Every shape is continuous: no step where its pieces meet.
TEST (TargetCurves, ShapesHaveNoSteps)
{
    // The two readings are only about 0.0003 octave apart, so even a slope of 10 dB per octave
    // moves them 0.003 dB; a difference above 0.01 means a jump.
    for (int shape = 1; shape <= 10; ++shape)
        for (float edge : { 60.0f, 80.0f, 100.0f, 150.0f, 200.0f, 250.0f, 300.0f, 500.0f, 800.0f, 1000.0f,
                            2000.0f, 3000.0f, 8000.0f, 10000.0f, 12000.0f })
            EXPECT_NEAR (at (shape, edge * 0.9999f), at (shape, edge * 1.0001f), 0.01f) << shape << " at " << edge;
}

// The tilt pivots at 1 kHz for every shape and is never clamped.
TEST (TargetCurves, TiltPivotsAtOneKilohertz)
{
    using namespace TargetCurves;
    // Tilt is in dB per octave away from 1 kHz: 100 Hz is log2(10) = 3.3219 octaves below, so a
    // tilt of -1 raises it by that much.
    EXPECT_NEAR (at (flat, 100.0f, -1.0f), 3.3219f, 1.0e-3f);
    EXPECT_NEAR (at (flat, 1000.0f, -1.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (at (flat, 20000.0f, -1.0f), -4.3219f, 1.0e-3f);
    // 20 Hz is 5.6439 octaves below the pivot, which adds 16.93 dB to the shape's own 13.40; a
    // limit anywhere below 30.33 dB would show here.
    EXPECT_NEAR (at (bassBoost, 20.0f, -3.0f), 3.0f * std::log10 (3.0f) + 2.0f + 9.9658f + 3.0f * 5.6439f, 2.0e-3f);
}

// The user curve joins its 31 gains linearly in ln f and holds its end values.
TEST (TargetCurves, UserCurveInterpolatesTheBandGains)
{
    std::vector<float> gains (31, 0.0f);
    EXPECT_NEAR (at (TargetCurves::user, 1000.0f, 0.5f, gains), 0.0f, 1.0e-6f);
    // Tilt applies to the user curve too: two octaves above 1 kHz at 0.5 dB each.
    EXPECT_NEAR (at (TargetCurves::user, 4000.0f, 0.5f, gains), 1.0f, 1.0e-5f);

    gains[17] = 6.0f;  // 1 kHz
    gains[0] = -4.0f;
    gains[30] = 2.0f;
    EXPECT_NEAR (at (TargetCurves::user, 1000.0f, 0.0f, gains), 6.0f, 1.0e-5f);
    EXPECT_NEAR (at (TargetCurves::user, 800.0f, 0.0f, gains), 0.0f, 1.0e-5f);
    EXPECT_NEAR (at (TargetCurves::user, 1250.0f, 0.0f, gains), 0.0f, 1.0e-5f);
    // The geometric mean, about 1118 Hz, is the midpoint in ln f. Joining the gains linearly in Hz
    // would give about 3.17 dB there and fail.
    const float halfway = std::sqrt (1000.0f * 1250.0f);
    EXPECT_NEAR (at (TargetCurves::user, halfway, 0.0f, gains), 3.0f, 1.0e-3f);
    EXPECT_NEAR (at (TargetCurves::user, 10.0f, 0.0f, gains), -4.0f, 1.0e-6f);
    EXPECT_NEAR (at (TargetCurves::user, 22000.0f, 0.0f, gains), 2.0f, 1.0e-6f);
}
