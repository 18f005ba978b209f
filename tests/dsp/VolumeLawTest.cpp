/*
 * Checks the volume law in both directions, percent to decibels and linear gain back to percent,
 * and the text shown for a percentage, with out-of-range input for each.
 */
#include "dsp/VolumeLaw.h"

#include <gtest/gtest.h>

#include <limits>

// Gain is (percent/100) squared, hence 40·log10 instead of 20. The result is held between -100 and
// 0 dB, so the floor is reached at about 0.32 %.
TEST (VolumeLaw, PercentToDbFollowsTheSquareLaw)
{
    EXPECT_NEAR (volumePercentToDb (100.0), 0.0f, 1e-5f);
    EXPECT_NEAR (volumePercentToDb (50.0), 40.0f * std::log10 (0.5f), 1e-4f);  // about -12.04
    EXPECT_NEAR (volumePercentToDb (10.0), -40.0f, 1e-4f);
    EXPECT_NEAR (volumePercentToDb (1.0), -80.0f, 1e-4f);
    EXPECT_FLOAT_EQ (volumePercentToDb (0.0), -100.0f);
    EXPECT_FLOAT_EQ (volumePercentToDb (0.2), -100.0f);   // -108 dB is held at -100
    EXPECT_FLOAT_EQ (volumePercentToDb (-30.0), -100.0f);
    EXPECT_NEAR (volumePercentToDb (250.0), 0.0f, 1e-5f);
}

TEST (VolumeLaw, Text)
{
    EXPECT_EQ (volumeText (0.0), "0%  mute");
    EXPECT_EQ (volumeText (0.2), "0%  mute");
    EXPECT_EQ (volumeText (50.0), "50%  -12.0 dB");
    // The percentage is cut to a whole number, but the level comes from the uncut value: 10 %
    // exactly would read -40.0 dB.
    EXPECT_EQ (volumeText (10.9), "10%  -38.5 dB");
    EXPECT_EQ (volumeText (100.0), "100%  0.0 dB");
    EXPECT_EQ (volumeText (1.2), "1%  -76.8 dB");   // -76.83 dB: far from mute

    // Values no int can hold are clamped before the conversion.
    const double inf = std::numeric_limits<double>::infinity();
    // NaN fails every ordered comparison, so an ordinary clamp may let it through to the integer
    // conversion, which is undefined for it.
    EXPECT_EQ (volumeText (std::numeric_limits<double>::quiet_NaN()), "0%  mute");
    EXPECT_EQ (volumeText (inf), "2147483647%  0.0 dB");
    EXPECT_EQ (volumeText (1.0e12), "2147483647%  0.0 dB");
    EXPECT_EQ (volumeText (-inf), "-2147483648%  mute");
}

TEST (VolumeLaw, GainToPercentInvertsTheLaw)
{
    EXPECT_DOUBLE_EQ (gainToVolumePercent (0.25), 50.0);
    EXPECT_DOUBLE_EQ (gainToVolumePercent (1.0), 100.0);
    // The inverse is 100·sqrt(gain), held to 0..100: a gain of 4 would otherwise give 200 %, and a
    // negative one NaN.
    EXPECT_DOUBLE_EQ (gainToVolumePercent (4.0), 100.0);
    EXPECT_DOUBLE_EQ (gainToVolumePercent (0.0), 0.0);
    EXPECT_DOUBLE_EQ (gainToVolumePercent (-0.5), 0.0);
    for (double percent : { 3.0, 27.5, 71.0 })
        EXPECT_NEAR (gainToVolumePercent (percent * percent / 10000.0), percent, 1e-9);
}
