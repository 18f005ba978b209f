#include "dsp/BandPower.h"
#include "dsp/LowBands.h"
#include "dsp/RbjCookbook.h"
#include "support/BandTruth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using BandTruth::Density;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Signal
    {
        std::string name;
        std::function<Density (double fs)> density;
    };

    /** White noise, pink noise (1/f, held flat below 2 Hz) and pink noise through a
        subwoofer's band (24 dB/oct at 25 and 80 Hz). */
    const std::vector<Signal>& signals()
    {
        static const std::vector<Signal> s {
            { "white", [] (double fs) -> Density { return [fs] (double) { return 0.01 / (fs / 2.0); }; } },
            { "pink", [] (double) -> Density { return [] (double hz) { return 0.01 / std::max (2.0, hz); }; } },
            { "sub", [] (double fs) -> Density
              {
                  const std::vector<RbjCookbook::Section> sections { RbjCookbook::butterworth (25.0, true, fs),
                                                                     RbjCookbook::butterworth (25.0, true, fs),
                                                                     RbjCookbook::butterworth (80.0, false, fs),
                                                                     RbjCookbook::butterworth (80.0, false, fs) };
                  return [sections, fs] (double hz)
                  {
                      double gain = 1.0;
                      for (const auto& section : sections)
                          gain *= std::norm (section.at (std::max (0.01, hz), fs));
                      return 0.01 / std::max (2.0, hz) * gain;
                  };
              } },
        };
        return s;
    }

    /** Power of a Hann window's spectrum @p v bins off its centre, for a long window. */
    double hannKernel (double v)
    {
        if (std::abs (v) < 1e-9)
            return 0.25;
        if (std::abs (std::abs (v) - 1.0) < 1e-9)
            return 0.0625;
        const double a = std::sin (pi * v) / pi * (0.5 / v - 0.25 / (v - 1.0) - 0.25 / (v + 1.0));
        return a * a;
    }

    /** The expected power of each bin of an @p size point Hann-windowed frame of a signal of
        density @p s, scaled as the spectrum analyser scales it (white noise reads its
        density times the bin width): the density seen through the window's spectrum. Far
        from 0 Hz, where the window's spread no longer matters, the density at the bin. */
    std::vector<float> expectedFrameDb (const Density& s, double fs, int size)
    {
        const int bins = size / 2 + 1;
        const double binHz = fs / size;
        constexpr int reach = 24, steps = 16;
        double kernelSum = 0.0;
        for (int j = -reach * steps; j <= reach * steps; ++j)
            kernelSum += hannKernel ((double) j / steps);

        std::vector<float> db ((size_t) bins);
        for (int k = 0; k < bins; ++k)
        {
            double power = 0.0;
            if (k < 600)
            {
                for (int j = -reach * steps; j <= reach * steps; ++j)
                    power += s (std::abs ((k + (double) j / steps) * binHz)) * hannKernel ((double) j / steps);
                power *= binHz / kernelSum;
            }
            else
            {
                power = s (k * binHz) * binHz;
            }
            db[(size_t) k] = (float) (10.0 * std::log10 (power));
        }
        return db;
    }

    /** The plain band sum: the power of the bins whose frequencies lie within the band. */
    double plainBandSum (const std::vector<float>& db, double binHz, const BandTruth::Band& band)
    {
        double sum = 0.0;
        for (size_t k = 0; k < db.size(); ++k)
            if (const double hz = (double) k * binHz; hz >= band.lo && hz <= band.hi)
                sum += std::pow (10.0, db[k] / 10.0);
        return sum;
    }
}

// The third-octave bands as the analyser reads them, from its frame (16384 points) and a
// look four times as long at the lowest bands, against the exact band power and against
// the plain band sum of the frame's bins, 20 Hz to 20 kHz at 44.1, 48 and 96 kHz. The
// expected frame is taken, so the figures hold for the mean of many frames and no noise
// hides a fault. Every band reads within 0.05 dB of its power (the analyser's third octave
// is 2^(1/3) wide, 0.015 dB more than the base-ten band), or closer to it than the plain
// sum; a subwoofer's 20 Hz band, on its steep slope, within 0.1 dB. The plain sum is up
// to 2 dB off at the lowest bands, and at 96 kHz the 20 Hz band holds no bin of the frame.
// The frame alone read the subwoofer's 20 Hz band 0.7 dB high at 96 kHz.
TEST (LowBands, EveryThirdOctaveReadsItsPowerAtEveryRate)
{
    constexpr float third = 1.0f / 3.0f;
    std::vector<float> centres;
    for (const auto& band : BandTruth::thirdOctaves())
        centres.push_back ((float) band.centre);

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& signal : signals())
        {
            const auto s = signal.density (fs);
            const auto frame = expectedFrameDb (s, fs, 16384);
            const auto longer = expectedFrameDb (s, fs, 65536);
            auto reading = bandPowerAt (frame, fs, centres, third);
            LowBands::takeFromLongerLook (reading, centres, (int) frame.size(), longer, fs, third);
            ASSERT_EQ (reading.size(), centres.size());

            for (size_t b = 0; b < centres.size(); ++b)
            {
                const auto band = BandTruth::thirdOctaves()[b];
                if (signal.name == "sub" && band.centre > 260.0)
                    break;   // far below the window's own leakage from the band there
                const double exact = BandTruth::bandDb (s, band, fs);
                const double plain = plainBandSum (frame, fs / 16384.0, band);
                const double error = reading[b] - exact;
                const double plainError = plain > 0.0 ? 10.0 * std::log10 (plain) - exact : 99.0;
                SCOPED_TRACE (signal.name + " at " + std::to_string ((int) fs) + " Hz, band " + std::to_string (band.centre)
                              + " Hz, plain sum " + std::to_string (plainError) + " dB");
                EXPECT_LE (std::abs (error), std::max (0.05, std::abs (plainError)));
                EXPECT_LE (std::abs (error), band.centre < 22.0 && signal.name == "sub" ? 0.1 : 0.05);
            }
        }
}

// The longer look takes over the lowest bands, blended in power near its limit, and leaves
// the rest; a look no longer than the frame, or levels and frequencies of other sizes,
// change nothing.
TEST (LowBands, TheLongerLookTakesOverOnlyTheLowestBands)
{
    const double fs = 48000.0;
    const std::vector<float> frame (8193, -60.0f), longer (32769, -66.0f);   // the same density
    const double frameBinHz = fs / 16384.0;
    const std::vector<float> hz { 20.0f, (float) (40.0 * frameBinHz), (float) (56.0 * frameBinHz), (float) (64.0 * frameBinHz), 1000.0f };
    const std::vector<float> levels { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    auto taken = levels;
    LowBands::takeFromLongerLook (taken, hz, (int) frame.size(), longer, fs, 1.0f / 3.0f);
    const auto fromLonger = bandPowerAt (longer, fs, hz, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (taken[0], fromLonger[0]);
    EXPECT_FLOAT_EQ (taken[1], fromLonger[1]);
    EXPECT_NEAR (taken[2], 10.0 * std::log10 (0.5 * std::pow (10.0, fromLonger[2] / 10.0) + 0.5 * std::pow (10.0, 0.1)), 1e-4);
    EXPECT_EQ (taken[3], 1.0f);
    EXPECT_EQ (taken[4], 1.0f);

    for (const auto& look : { frame, std::vector<float> (3, 0.0f) })
    {
        auto unchanged = levels;
        LowBands::takeFromLongerLook (unchanged, hz, (int) frame.size(), look, fs, 1.0f / 3.0f);
        EXPECT_EQ (unchanged, levels);
    }
    auto shorter = std::vector<float> (levels.begin(), levels.end() - 1);
    LowBands::takeFromLongerLook (shorter, hz, (int) frame.size(), longer, fs, 1.0f / 3.0f);
    EXPECT_EQ (shorter, std::vector<float> (levels.begin(), levels.end() - 1));
}
