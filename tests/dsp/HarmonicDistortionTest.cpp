#include "dsp/HarmonicDistortion.h"
#include "support/CabinRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
    constexpr double fs = 48000.0;

    /** Samples before the linear peak at which harmonic k responds. */
    int harmonicOffset (const LogSweep& s, int k)
    {
        return (int) std::round (std::log ((double) k) * s.sweepRate() * s.sampleRate);
    }

    /** An impulse response made of single samples: 1 at @p peak and the given amplitude at
        each harmonic's position (key 12: the noise-reference position). Its windows have
        flat spectra, so every harmonic reads exactly its amplitude in percent. */
    SweepImpulse spikes (const LogSweep& s, int peak, const std::map<int, float>& harmonics, size_t length = 32768)
    {
        SweepImpulse ir;
        ir.impulse.assign (length, 0.0f);
        ir.impulse[(size_t) peak] = 1.0f;
        for (const auto& [k, amplitude] : harmonics)
            ir.impulse[(size_t) (peak - harmonicOffset (s, k))] = amplitude;
        ir.peakIndex = peak;
        ir.peakFine = (float) peak;
        ir.valid = true;
        ir.sampleRate = s.sampleRate;
        return ir;
    }

    bool isAllZero (const HarmonicProfile& p)
    {
        return ! p.valid && ! p.tooFewPoints && p.freqHz.empty() && p.thdPct.empty() && p.highOrderPct.empty()
            && p.worstThdPct == 0.0f && p.noisePct == 0.0f && p.firstHz == 0.0f && p.lastHz == 0.0f;
    }
}

TEST (HarmonicDistortion, AnalysisBandAndGrid)
{
    struct Case { double rate; int ms; double start, end; float first, last; size_t count; };
    for (const auto& c : { Case { 48000, 1000, 20, 20000, 24.0f, 4000.0f, 89 },
                           Case { 44100, 1000, 20, 20000, 24.0f, 4000.0f, 89 },
                           Case { 48000, 2000, 50, 10000, 60.0f, 2000.0f, 61 } })
    {
        const LogSweep s (c.rate, c.ms, c.start, c.end);
        const auto p = SweepDsp::harmonicDistortion (spikes (s, 30000, {}, 40000), s);
        ASSERT_TRUE (p.valid) << c.rate;
        EXPECT_EQ (p.freqHz.size(), c.count);
        EXPECT_NEAR (p.firstHz, c.first, 1e-3f);
        EXPECT_NEAR (p.lastHz, c.last, 1e-2f);
        EXPECT_EQ (p.firstStrongHz, p.firstHz);
        for (size_t i = 1; i < p.freqHz.size(); ++i)  // 1/12 octave or a little more apart
            ASSERT_NEAR (std::log2 (p.freqHz[i] / p.freqHz[i - 1]), 1.0 / 12.0, 0.005);
    }
}

TEST (HarmonicDistortion, ReadsEachHarmonicAtItsOwnPosition)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    EXPECT_EQ (harmonicOffset (s, 2), 4816);
    EXPECT_EQ (harmonicOffset (s, 10), 16000);

    const auto p = SweepDsp::harmonicDistortion (spikes (s, 20000, { { 2, 0.03f }, { 3, 0.01f }, { 7, 0.002f } }), s);
    ASSERT_TRUE (p.valid);
    for (size_t i = 0; i < p.freqHz.size(); ++i)
    {
        ASSERT_NEAR (p.h2Pct[i], 3.0f, 1e-3f);
        ASSERT_NEAR (p.h3Pct[i], 1.0f, 1e-3f);
        ASSERT_NEAR (p.h4Pct[i], 0.0f, 1e-3f);
        ASSERT_NEAR (p.h5Pct[i], 0.0f, 1e-3f);
        ASSERT_NEAR (p.thdPct[i], std::sqrt (10.0f), 1e-3f);
        // Windows of neighbouring high orders overlap: H6 and H8 see a little of H7. Above
        // Nyquist / 7 the 7th harmonic has no bin to be read from.
        if (7.0f * p.freqHz[i] < 0.49f * (float) fs)
        {
            ASSERT_NEAR (p.highOrderPct[i], 0.2f, 0.005f) << p.freqHz[i];
        }
    }

    // Every point is strong here: the worst value is the largest (the readings agree to
    // rounding, so which point holds the very largest is the transforms' last bits) and
    // it is the reading at its own frequency.
    const auto readingAt = [&] (const std::vector<float>& v, float hz)
    {
        const auto it = std::find (p.freqHz.begin(), p.freqHz.end(), hz);
        return it == p.freqHz.end() ? -1.0f : v[(size_t) (it - p.freqHz.begin())];
    };
    EXPECT_NEAR (p.worstThdPct, *std::max_element (p.thdPct.begin(), p.thdPct.end()), 1e-3f);
    EXPECT_EQ (readingAt (p.thdPct, p.worstThdHz), p.worstThdPct);
    EXPECT_NEAR (p.worstHighOrderPct, *std::max_element (p.highOrderPct.begin(), p.highOrderPct.end()), 0.005f);
    EXPECT_EQ (readingAt (p.highOrderPct, p.worstHighOrderHz), p.worstHighOrderPct);
    EXPECT_NEAR (p.noisePct, 0.0f, 1e-4f);
}

TEST (HarmonicDistortion, ValuesAbove100PercentAreKeptButNeverWorst)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    const auto p = SweepDsp::harmonicDistortion (spikes (s, 20000, { { 2, 1.005f } }), s);
    ASSERT_TRUE (p.valid);
    EXPECT_NEAR (p.thdPct.front(), 100.5f, 1e-2f);
    EXPECT_EQ (p.worstThdPct, 0.0f);
    EXPECT_EQ (p.worstThdHz, 0.0f);
}

TEST (HarmonicDistortion, FundamentalMustStand12dBAboveTheNoiseReference)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);

    const auto accepted = SweepDsp::harmonicDistortion (spikes (s, 20000, { { 12, 0.2499f } }), s);
    EXPECT_TRUE (accepted.valid);
    EXPECT_EQ (accepted.freqHz.size(), 89u);
    EXPECT_NEAR (accepted.noisePct, 24.99f, 1e-2f);  // read at 3f, where the reference is flat too

    const auto rejected = SweepDsp::harmonicDistortion (spikes (s, 20000, { { 12, 0.2501f } }), s);
    EXPECT_FALSE (rejected.valid);
    EXPECT_TRUE (rejected.tooFewPoints);
    EXPECT_TRUE (rejected.freqHz.empty());
}

TEST (HarmonicDistortion, ImpulseStartingTooLateForTheHarmonicsGivesZeros)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    const auto p = SweepDsp::harmonicDistortion (spikes (s, 3000, {}), s);
    ASSERT_TRUE (p.valid);
    for (size_t i = 0; i < p.freqHz.size(); ++i)
        ASSERT_TRUE (p.thdPct[i] == 0.0f && p.h2Pct[i] == 0.0f && p.highOrderPct[i] == 0.0f);
}

TEST (HarmonicDistortion, UnusableInputGivesTheAllZeroProfile)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    const auto good = spikes (s, 20000, { { 2, 0.01f } });

    EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (SweepImpulse(), s)));
    auto invalid = good;
    invalid.valid = false;
    EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (invalid, s)));

    // Band too narrow: top = 100/5 = 20 Hz is below 1.05 · 24 Hz.
    EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (good, LogSweep (fs, 1000, 20.0, 100.0))));

    // Sweeps that could not be built never turn into NaN figures.
    for (const auto& bad : { LogSweep (fs, 1000, 0.0, 20000.0), LogSweep (fs, 1000, 500.0, 400.0),
                             LogSweep (0.0, 1000, 20.0, 20000.0), LogSweep (fs, 0, 20.0, 20000.0) })
        EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (good, bad)));

    // An impulse holding NaN or infinity, or a peak outside the impulse, is not analysed:
    // no NaN ever reaches the vectors or the worst values.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto damaged = good;
        damaged.impulse[20000 - harmonicOffset (s, 3)] = bad;
        EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (damaged, s))) << bad;
    }
    for (int peak : { -1, -1267, 32768, 40000 })
    {
        auto misplaced = good;
        misplaced.peakIndex = peak;
        EXPECT_TRUE (isAllZero (SweepDsp::harmonicDistortion (misplaced, s))) << peak;
    }

    // A silent recording has no fundamental anywhere: analysed, but no point accepted.
    const auto silent = SweepDsp::deconvolve (std::vector<float> (72000, 0.0f), s);
    const auto p = SweepDsp::harmonicDistortion (silent, s);
    EXPECT_FALSE (p.valid);
    EXPECT_TRUE (p.tooFewPoints);
}

TEST (HarmonicDistortion, SpectrumPeakAt)
{
    const std::vector<float> m { 9.0f, 1.0f, 3.0f, 2.0f, 7.0f };
    EXPECT_EQ (SweepDsp::spectrumPeakAt (m, 10.0, 10.0), 3.0f);   // bins 1 and 2
    EXPECT_EQ (SweepDsp::spectrumPeakAt (m, 25.0, 10.0), 3.0f);   // bins 2 and 3
    EXPECT_EQ (SweepDsp::spectrumPeakAt (m, 9.9, 10.0), 0.0f);    // below one bin
    EXPECT_EQ (SweepDsp::spectrumPeakAt (m, 40.0, 10.0), 0.0f);   // the last bin
    EXPECT_EQ (SweepDsp::spectrumPeakAt (m, 20.0, 0.0), 0.0f);
    EXPECT_EQ (SweepDsp::spectrumPeakAt ({ 1.0f }, 20.0, 10.0), 0.0f);
    EXPECT_EQ (SweepDsp::harmonicPercent ({}, 2, 10.0, 10.0, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (SweepDsp::harmonicPercent (m, 2, 5.0, 10.0, 6.0f), 50.0f);
    for (float fundamental : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ (SweepDsp::harmonicPercent (m, 2, 5.0, 10.0, fundamental), 0.0f) << fundamental;
}

// Independent truth: a driver y = x + a2·x² + a3·x³ driven by A·sin(ωt) produces a2·A²/2
// at 2ω and a3·A³/4 at 3ω, on a fundamental of A + 3/4·a3·A³. The usable band is where
// the method's own floor, measured on a linear driver with the same sweep, lies at least
// 25 dB below the value; it must cover 50 Hz to 1.5 kHz.
TEST (HarmonicDistortion, MatchesTheAnalyticHarmonicsOfAPolynomialDriver)
{
    constexpr double a2 = 0.08, a3 = 0.06, level = 0.5;
    const double fundamental = level + 0.75 * a3 * level * level * level;
    const double h2 = a2 * level * level / 2.0 / fundamental * 100.0;
    const double h3 = a3 * level * level * level / 4.0 / fundamental * 100.0;
    const double floorRatio = std::pow (10.0, -25.0 / 20.0);

    const LogSweep s (fs, 1000, 20.0, 20000.0);
    std::vector<float> excitation (s.sweep);
    for (auto& v : excitation)
        v *= (float) level;

    const auto measure = [&] (double a2Coefficient, double a3Coefficient, bool inverted)
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.speakers[0].a2 = a2Coefficient;
        scenario.speakers[0].a3 = a3Coefficient;
        scenario.speakers[0].inverted = inverted;
        scenario.t60Seconds = 0.0;
        scenario.noiseDbfs = -300.0;
        const auto r = CabinRecording::play (scenario, 0, excitation, (int) s.sweep.size() + 24000);
        return SweepDsp::harmonicDistortion (SweepDsp::deconvolve (r.mic, s), s);
    };

    const auto linear = measure (0.0, 0.0, false);
    ASSERT_EQ (linear.freqHz.size(), 89u);

    // A linear driver reads as clean from 50 Hz up: no harmonic and no rub & buzz above 0.05 %.
    for (size_t i = 0; i < linear.freqHz.size(); ++i)
    {
        if (linear.freqHz[i] < 50.0f)
            continue;
        for (float v : { linear.h3Pct[i], linear.h4Pct[i], linear.h5Pct[i], linear.highOrderPct[i] })
            EXPECT_LT (v, 0.05f) << linear.freqHz[i] << " Hz";
    }

    for (bool inverted : { false, true })
    {
        const auto p = measure (a2, a3, inverted);
        ASSERT_EQ (p.freqHz, linear.freqHz);

        int usableH2 = 0, usableH3 = 0;
        for (size_t i = 0; i < p.freqHz.size(); ++i)
        {
            const bool inBand = p.freqHz[i] >= 50.0f && p.freqHz[i] <= 1500.0f;
            if (linear.h2Pct[i] < floorRatio * h2)
            {
                ++usableH2;
                EXPECT_NEAR (20.0 * std::log10 (p.h2Pct[i] / h2), 0.0, 0.5) << p.freqHz[i] << " Hz, inverted " << inverted;
            }
            else
            {
                EXPECT_FALSE (inBand) << "H2 floor " << linear.h2Pct[i] << " % at " << p.freqHz[i] << " Hz";
            }

            if (linear.h3Pct[i] < floorRatio * h3)
            {
                ++usableH3;
                EXPECT_NEAR (20.0 * std::log10 (p.h3Pct[i] / h3), 0.0, 0.5) << p.freqHz[i] << " Hz, inverted " << inverted;
            }
            else
            {
                EXPECT_FALSE (inBand) << "H3 floor " << linear.h3Pct[i] << " % at " << p.freqHz[i] << " Hz";
            }
        }
        EXPECT_GE (usableH2, 70);
        EXPECT_GE (usableH3, 70);
    }
}

// The played sweep itself, with no device: the analysis reads its own floor at the low
// edge (the windows there are too short for the fundamental). Those points stay in the
// profile with their floor, but a perfectly linear path has no worst distortion.
TEST (HarmonicDistortion, LinearPathHasNoWorstDistortion)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    std::vector<float> recording (s.sweep);
    recording.resize (s.sweep.size() + 24000, 0.0f);
    const auto p = SweepDsp::harmonicDistortion (SweepDsp::deconvolve (recording, s), s);

    ASSERT_TRUE (p.valid);
    EXPECT_LT (p.worstThdPct, 0.05f);
    EXPECT_LT (p.worstHighOrderPct, 0.05f);
    ASSERT_EQ (p.floorThdPct.size(), p.freqHz.size());
    ASSERT_EQ (p.floorHighOrderPct.size(), p.freqHz.size());
    EXPECT_FLOAT_EQ (p.freqHz[0], 24.0f);
    EXPECT_GT (p.thdPct[0], 1.0f);                        // still shown, dimmed by its floor
    EXPECT_NEAR (p.floorThdPct[0], p.thdPct[0], 0.01f);

    const auto floor = SweepDsp::harmonicFloor (s);
    EXPECT_EQ (floor.thdPct.size(), 89u);
    EXPECT_EQ (floor.highOrderPct.size(), 89u);

    // A floor made for another sweep does not fit: nothing becomes a worst value.
    auto distorted = recording;
    for (auto& v : distorted)
        v += 0.2f * v * v;
    const auto ir = SweepDsp::deconvolve (distorted, s);
    EXPECT_GT (SweepDsp::harmonicDistortion (ir, s, floor).worstThdPct, 5.0f);
    EXPECT_EQ (SweepDsp::harmonicDistortion (ir, s, SweepDsp::harmonicFloor (LogSweep (fs, 500, 20.0, 20000.0))).worstThdPct, 0.0f);
    EXPECT_TRUE (SweepDsp::harmonicFloor (LogSweep (fs, 1000, 20.0, 100.0)).thdPct.empty());
}

// Independent truth: y = x + a2·x² + a3·x³ driven at amplitude A has H2 = a2·A²/2 and
// H3 = a3·A³/4 against a fundamental of A + 3/4·a3·A³. Wherever the analysis' own floor
// is within the limit, both read within 0.5 dB at -20 and -40 dB; at -60 dB a reading
// needs its floor 25 dB below it, which the profile reports per point.
TEST (HarmonicDistortion, AnalyticHarmonicsFromMinus20ToMinus60Decibels)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    constexpr double A = 0.5;
    for (double levelDb : { -20.0, -40.0, -60.0 })
    {
        const double r = std::pow (10.0, levelDb / 20.0), a2 = 2.0 * r / A, a3 = 4.0 * r / (A * A);
        std::vector<float> recording (s.sweep.size() + 24000, 0.0f);
        for (size_t i = 0; i < s.sweep.size(); ++i)
        {
            const double x = A * s.sweep[i];
            recording[i] = (float) (x + a2 * x * x + a3 * x * x * x);
        }
        const auto p = SweepDsp::harmonicDistortion (SweepDsp::deconvolve (recording, s), s);
        ASSERT_TRUE (p.valid);

        const double fundamental = A + 0.75 * a3 * A * A * A;
        const double h2 = a2 * A * A / 2.0 / fundamental * 100.0, h3 = a3 * A * A * A / 4.0 / fundamental * 100.0;
        const double floorLimit = std::min ((double) SweepDsp::analysisFloorLimitPct, std::min (h2, h3) * std::pow (10.0, -25.0 / 20.0));
        int checked = 0;
        for (size_t i = 0; i < p.freqHz.size(); ++i)
        {
            if (p.floorThdPct[i] > floorLimit)
                continue;
            ++checked;
            EXPECT_NEAR (20.0 * std::log10 (p.h2Pct[i] / h2), 0.0, 0.5) << p.freqHz[i] << " Hz at " << levelDb << " dB";
            EXPECT_NEAR (20.0 * std::log10 (p.h3Pct[i] / h3), 0.0, 0.5) << p.freqHz[i] << " Hz at " << levelDb << " dB";
        }
        EXPECT_GE (checked, 65) << levelDb;
        // The worst value skips points whose floor lies within 25 dB of them (48-57 Hz at
        // -60 dB, where the leak reads H2 up to 2 dB high), so it is exact at every level.
        EXPECT_NEAR (20.0 * std::log10 (p.worstThdPct / std::hypot (h2, h3)), 0.0, 0.5) << levelDb;
    }
}

// Each harmonic is judged against its own floor: a -60 dB H2 beside a strong H3 sits on the
// floor at 48-57 Hz of a 1 s sweep (where it reads about 2 dB high) although the point's THD
// stands. Every harmonic that stands reads within 0.5 dB of the polynomial's analytic value.
TEST (HarmonicDistortion, EachHarmonicStandsOnItsOwnFloor)
{
    const LogSweep s (fs, 1000, 20.0, 20000.0);
    constexpr double A = 0.5;
    struct Case { double h2Db, h3Db; };
    for (const auto& c : { Case { -60.0, -30.0 }, Case { -30.0, -60.0 }, Case { -60.0, -60.0 } })
    {
        const double r2 = std::pow (10.0, c.h2Db / 20.0), r3 = std::pow (10.0, c.h3Db / 20.0);
        const double a2 = 2.0 * r2 / A, a3 = 4.0 * r3 / (A * A);
        std::vector<float> recording (s.sweep.size() + 24000, 0.0f);
        for (size_t i = 0; i < s.sweep.size(); ++i)
        {
            const double x = A * s.sweep[i];
            recording[i] = (float) (x + a2 * x * x + a3 * x * x * x);
        }
        const auto p = SweepDsp::harmonicDistortion (SweepDsp::deconvolve (recording, s), s);
        ASSERT_TRUE (p.valid);
        ASSERT_EQ (p.floorH2Pct.size(), p.freqHz.size());
        ASSERT_EQ (p.floorH3Pct.size(), p.freqHz.size());

        const double fundamental = A + 0.75 * a3 * A * A * A;
        const double truth[] { a2 * A * A / 2.0 / fundamental * 100.0, a3 * A * A * A / 4.0 / fundamental * 100.0 };
        int standing[2] {}, onFloorNear50Hz = 0;
        for (size_t i = 0; i < p.freqHz.size(); ++i)
        {
            for (int k = 2; k <= 3; ++k)
            {
                const auto& reading = k == 2 ? p.h2Pct : p.h3Pct;
                if (! p.harmonicStands (k, i))
                    continue;
                ++standing[k - 2];
                EXPECT_NEAR (20.0 * std::log10 (reading[i] / truth[k - 2]), 0.0, 0.5)
                    << "H" << k << " at " << p.freqHz[i] << " Hz, " << c.h2Db << " / " << c.h3Db << " dB";
            }
            if (p.freqHz[i] >= 48.0f && p.freqHz[i] <= 57.0f && c.h2Db == -60.0)
                onFloorNear50Hz += p.harmonicStands (2, i) ? 0 : 1;
        }
        EXPECT_GE (standing[0], 65) << c.h2Db << " / " << c.h3Db;
        EXPECT_GE (standing[1], 65) << c.h2Db << " / " << c.h3Db;
        if (c.h2Db == -60.0)
        {
            EXPECT_GE (onFloorNear50Hz, 3) << c.h3Db;
        }
        EXPECT_FALSE (p.harmonicStands (1, 0));
        EXPECT_FALSE (p.harmonicStands (2, p.freqHz.size()));
    }
}

// A reading stands only where the analysis' own floor is under its limit and 25 dB below it.
TEST (HarmonicDistortion, ReadingStandsOnlyWellAboveTheAnalysisFloor)
{
    struct Case { float floorPct, readingPct; bool stands; };
    const Case cases[] = {
        { 0.001f, 0.1f, true },     // 40 dB below
        { 0.005f, 0.1f, true },     // 26 dB below
        { 0.006f, 0.1f, false },    // 24.4 dB below
        { 0.03f, 0.1f, false },     // the low-frequency edge of a 1 s sweep at -60 dB
        { 0.06f, 10.0f, false },    // over the limit however strong the reading
        { 0.0f, 0.0f, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SweepDsp::readingStands (c.floorPct, c.readingPct), c.stands) << c.floorPct << " / " << c.readingPct;
}
