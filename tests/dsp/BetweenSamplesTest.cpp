#include "dsp/BetweenSamples.h"
#include "dsp/SweepDsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Tones up to 0.4 of the sample rate, the band a sweep measures at 48 kHz and more.
    double tones (double t)
    {
        return std::cos (2.0 * pi * 0.05 * t + 0.3) + 0.7 * std::sin (2.0 * pi * 0.21 * t) - 0.5 * std::cos (2.0 * pi * 0.39 * t + 1.1);
    }
}

// Between its samples a band-limited signal reads as the signal itself does there.
TEST (BetweenSamples, ReadsABandLimitedSignalBetweenItsSamples)
{
    std::vector<float> h (400);
    for (size_t n = 0; n < h.size(); ++n)
        h[n] = (float) tones ((double) n);
    const size_t from = 100, to = 300;
    const auto points = BetweenSamples::upsampled (h, from, to);
    ASSERT_EQ (points.size(), (to - from) * (size_t) BetweenSamples::pointsPerSample);
    double worst = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
        worst = std::max (worst, std::abs (points[i] - tones ((double) from + (double) i / BetweenSamples::pointsPerSample)));
    EXPECT_LT (worst, 0.01);   // of a signal 2.2 high

    // Ranges past the end are cut; an empty one reads nothing.
    EXPECT_EQ (BetweenSamples::upsampled (h, 390, 500).size(), 10u * BetweenSamples::pointsPerSample);
    EXPECT_TRUE (BetweenSamples::upsampled (h, 300, 300).empty());
    EXPECT_TRUE (BetweenSamples::upsampled (std::vector<double>(), 0, 10).empty());
}

// How far an impulse swings to the other sign does not hang on where its peak fell between
// samples: a peak two samples wide, as a tweeter's behind a low-pass near the top of the band,
// with a broad lobe of the other sign after it (Gaussian pulses, as good as band-limited),
// reads as the continuous impulse does wherever between two samples it lies. Read on the
// samples alone, half a sample off lowered the peak by 8 % and raised the lobe's share as much.
TEST (BetweenSamples, AnImpulsesOtherLobeReadsAsTheContinuousOneWhereverItsPeakFalls)
{
    const double fs = 48000.0;
    const auto pulse = [] (double samples, double width) { return std::exp (-0.5 * samples * samples / (width * width)); };
    const auto impulse = [&] (double samples) { return pulse (samples, 1.2) - 0.4 * pulse (samples - 8.0, 5.0); };

    // The truth: the continuous impulse's largest swing back over its peak.
    double top = 0.0, back = 0.0;
    for (double t = -40.0; t < 90.0; t += 1.0 / 256.0)
    {
        top = std::max (top, impulse (t));
        back = std::max (back, -impulse (t));
    }
    const double truth = back / top;
    ASSERT_GT (truth, 0.2);

    for (const double offset : { 0.0, 0.25, 0.5, 0.75 })
    {
        std::vector<float> h (960);
        for (size_t n = 0; n < h.size(); ++n)
            h[n] = (float) impulse ((double) n - 200.0 - offset);
        int peak = 0;
        for (int n = 1; n < (int) h.size(); ++n)
            if (std::abs (h[(size_t) n]) > std::abs (h[(size_t) peak]))
                peak = n;
        EXPECT_NEAR (SweepDsp::oppositeLobe (h, peak, true, fs), truth, 0.01 * truth) << offset;
    }
}
