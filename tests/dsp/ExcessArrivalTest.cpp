#include "dsp/ExcessArrival.h"

#include "dsp/Biquad.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int lead = (int) (0.05 * fs);   // the stretch opens 50 ms before the sound

    /** The impulse of a crossover's filters (the DSP's own cascades), arriving @p lead samples
        into a 375 ms stretch, times @p sign. */
    /** A driver's own roll-offs, second-order Butterworth each, as the simulated car gives
        them (0 Hz: none). */
    struct OwnEdges { double hp = 0.0, lp = 0.0; };

    std::vector<float> filtered (double hp, double lp, int slope, int type, double sign, OwnEdges own = {})
    {
        std::array<DoubleBiquad, FilterDesign::maxCascadeSections> high {}, low {};
        std::array<DoubleBiquad, 2> driver {};
        const int nh = hp > 0.0 ? FilterDesign::cascade (high.data(), hp, slope, type, true, fs) : 0;
        const int nl = lp > 0.0 ? FilterDesign::cascade (low.data(), lp, slope, type, false, fs) : 0;
        const int nd = (own.hp > 0.0 ? FilterDesign::cascade (&driver[0], own.hp, 12, 1, true, fs) : 0)
                     + (own.lp > 0.0 ? FilterDesign::cascade (&driver[own.hp > 0.0 ? 1 : 0], own.lp, 12, 1, false, fs) : 0);
        std::vector<float> x ((size_t) (0.375 * fs), 0.0f);
        for (size_t i = (size_t) lead; i < x.size(); ++i)
        {
            double v = i == (size_t) lead ? sign : 0.0;
            for (int j = 0; j < nh; ++j)
                v = high[(size_t) j].process (v);
            for (int j = 0; j < nl; ++j)
                v = low[(size_t) j].process (v);
            for (int j = 0; j < nd; ++j)
                v = driver[(size_t) j].process (v);
            x[i] = (float) v;
        }
        return x;
    }

    int largestAt (const std::vector<float>& x)
    {
        int at = 0;
        for (int i = 1; i < (int) x.size(); ++i)
            if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) at]))
                at = i;
        return at;
    }
}

// Behind Butterworth and Linkwitz-Riley high-, low- and band-passes of 12 and 24 dB/oct, wired
// either way: the pure delay comes back where the sound started (a twentieth of a millisecond,
// the DSP values' precision; a fortieth of a period at the band's lower corner below 50 Hz),
// and its sign is the wiring's, sure, though the filters hold the peak back by up to 20 ms
// and a steep high-pass turns the largest swing over.
TEST (ExcessArrival, PureDelayAndSignBehindEveryFilter)
{
    struct Filter { double hp, lp; };
    for (const auto& f : { Filter { 3500.0, 0.0 }, Filter { 2500.0, 0.0 }, Filter { 0.0, 80.0 }, Filter { 0.0, 3500.0 },
                           Filter { 60.0, 3500.0 }, Filter { 300.0, 5000.0 }, Filter { 25.0, 63.0 }, Filter { 30.0, 63.0 } })
        for (const int slope : { 12, 24 })
            for (const int type : { 0, 1 })
                for (const double sign : { 1.0, -1.0 })
                {
                    SCOPED_TRACE (juce::String (f.hp) + "/" + juce::String (f.lp) + " Hz, " + juce::String (slope)
                                  + (type == 0 ? " LR" : " BW") + (sign < 0.0 ? ", inverted" : ""));
                    const auto x = filtered (f.hp, f.lp, slope, type, sign);
                    const auto r = ExcessArrival::read (x, largestAt (x), fs, 20.0, 20000.0, {});
                    ASSERT_TRUE (r.valid);
                    const double lowest = f.hp > 0.0 ? f.hp : 1000.0;
                    const double tolerance = std::max (0.05, 1000.0 / lowest / 40.0);
                    EXPECT_NEAR ((r.arrival - lead) * 1000.0 / fs, 0.0, tolerance);
                    EXPECT_EQ (r.positive, sign > 0.0);
                    EXPECT_GT (r.certainty, 0.5f);
                }
}

// A subwoofer's own roll-offs (22 and 120 Hz) behind a crossover whose high-pass lies at or
// below where the sweep starts: the edge below the band is carried on, not measured, and a
// 48 dB/oct high-pass on the driver's own falls faster than any one crossover. Behind
// Butterworth 48 dB/oct at 21/78 Hz no sign is shown wrong (it read 5.9 ms late and
// reversed, certainty 0.87); behind the default car's Linkwitz-Riley 24 dB/oct at 25/80 Hz
// the sign stays sure and the arrival within 0.1 ms.
TEST (ExcessArrival, SubwooferBehindAHighPassBelowTheSweep)
{
    struct Filter { double hp, lp; int slope, type; bool sure; };
    for (const auto& f : { Filter { 21.0, 78.0, 48, 1, false }, Filter { 25.0, 80.0, 24, 0, true } })
        for (const double sign : { 1.0, -1.0 })
        {
            SCOPED_TRACE (juce::String (f.hp) + "/" + juce::String (f.lp) + " Hz, " + juce::String (f.slope)
                          + (f.type == 0 ? " LR" : " BW") + (sign < 0.0 ? ", inverted" : ""));
            const auto x = filtered (f.hp, f.lp, f.slope, f.type, sign, { 22.0, 120.0 });
            const auto r = ExcessArrival::read (x, largestAt (x), fs, 20.0, 20000.0, {});
            ASSERT_TRUE (r.valid);
            EXPECT_TRUE (r.certainty <= 0.25f || r.positive == (sign > 0.0)) << r.certainty;
            if (f.sure)
            {
                EXPECT_GT (r.certainty, 0.5f);
                EXPECT_NEAR ((r.arrival - lead) * 1000.0 / fs, 0.0, 0.1);
            }
        }
}

// A woofer and a tweeter on one output, crossed over at 2 kHz (Linkwitz-Riley 24 dB/oct),
// their own roll-offs turning them apart there: the sum holds a notch and a phase no minimum
// phase explains, the tweeter's part of the band reading one sign and the woofer's the other.
// No sign is shown wrong (the tweeter's, reversed, was shown at certainty 0.44).
TEST (ExcessArrival, WooferAndTweeterTurnedApartAtTheirCrossover)
{
    for (const double sign : { 1.0, -1.0 })
    {
        auto x = filtered (0.0, 2000.0, 24, 0, sign, { 35.0, 2000.0 });
        const auto tweeter = filtered (2000.0, 0.0, 24, 0, sign, { 1800.0, 0.0 });
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += tweeter[i];
        const auto r = ExcessArrival::read (x, largestAt (x), fs, 20.0, 20000.0, {});
        ASSERT_TRUE (r.valid);
        EXPECT_TRUE (r.certainty <= 0.25f || r.positive == (sign > 0.0)) << sign << ": certainty " << r.certainty;
    }
}

// Noise alone, read against noise before it, gives no reading or none that is sure.
TEST (ExcessArrival, NoiseAloneIsUndecided)
{
    std::mt19937 random (7);
    std::normal_distribution<float> gauss;
    for (int trial = 0; trial < 3; ++trial)
    {
        std::vector<float> noise ((size_t) (0.375 * fs)), before ((size_t) (0.04 * fs));
        for (auto& v : noise)
            v = gauss (random);
        for (auto& v : before)
            v = gauss (random);
        const auto r = ExcessArrival::read (noise, largestAt (noise), fs, 20.0, 20000.0, before);
        EXPECT_TRUE (! r.valid || r.certainty < 0.25f) << trial << " " << r.certainty << " " << r.lowHz << "-" << r.highHz;
    }
}

TEST (ExcessArrival, TooShortOrSilentGivesNoReading)
{
    EXPECT_FALSE (ExcessArrival::read ({}, 0, fs, 20.0, 20000.0, {}).valid);
    EXPECT_FALSE (ExcessArrival::read (std::vector<float> (4000, 0.0f), 100, fs, 20.0, 20000.0, {}).valid);
    EXPECT_FALSE (ExcessArrival::read (std::vector<float> (4000, 1.0f), 5000, fs, 20.0, 20000.0, {}).valid);
    EXPECT_FALSE (ExcessArrival::read (std::vector<float> (4000, 1.0f), 100, 0.0, 20.0, 20000.0, {}).valid);
}

// A tweeter behind a 2.6 kHz 48 dB/oct Butterworth high-pass (its own roll-off at 1.8 kHz)
// with two reflections, in white noise that leaves the band's bottom within a few dB of it:
// the skirt there is the noise's floor, not the filter's, and a steep edge can hide anywhere
// below where the level stands clear. No sign is shown wrong (read as a knee of one and a
// half orders from that floor, it read reversed at 0.6 to 0.8).
TEST (ExcessArrival, SteepHighPassWhoseSkirtTheNoiseHides)
{
    for (const double sign : { 1.0, -1.0 })
        for (const double snrDb : { 25.0, 30.0, 40.0 })
            for (int seed = 0; seed < 5; ++seed)
            {
                auto x = filtered (2600.0, 0.0, 48, 1, sign, { 1800.0, 0.0 });
                const auto direct = x;
                for (const auto& [ms, gain] : { std::pair<double, double> { 1.7, 0.6 }, { 3.9, -0.4 } })
                    for (size_t i = (size_t) (ms * 0.001 * fs); i < x.size(); ++i)
                        x[i] += (float) gain * direct[i - (size_t) (ms * 0.001 * fs)];
                const int peak = largestAt (x);
                const double rms = std::abs (x[(size_t) peak]) * std::pow (10.0, -snrDb / 20.0);
                std::mt19937 random ((unsigned) (seed * 97 + (int) snrDb));
                std::normal_distribution<double> gauss (0.0, rms);
                std::vector<float> before ((size_t) (0.044 * fs));
                for (auto& v : x)
                    v += (float) gauss (random);
                for (auto& v : before)
                    v = (float) gauss (random);
                const auto r = ExcessArrival::read (x, peak, fs, 20.0, 20000.0, before);
                EXPECT_TRUE (! r.valid || r.certainty <= 0.25f || r.positive == (sign > 0.0))
                    << "sign " << sign << " at " << snrDb << " dB, seed " << seed << ": certainty " << r.certainty << ", band "
                    << r.lowHz << "-" << r.highHz;
            }
}
