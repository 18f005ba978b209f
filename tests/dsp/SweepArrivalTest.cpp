#include "dsp/SweepDsp.h"
#include "support/SweepArrivalTruth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    SimulatedCarScenario soloSpeaker (const SimulatedCarScenario& base, int output)
    {
        auto s = base;
        for (size_t i = 0; i < s.speakers.size(); ++i)
            s.speakers[i].connected = (int) i == output;
        return s;
    }
}

TEST (SweepArrival, SearchesOnlyWherePathsCanArrive)
{
    std::vector<float> impulse (4000, 0.0f);
    impulse[500] = -9.0f;   // before the zero-delay index: a harmonic or reversed noise
    impulse[1200] = 0.5f;   // the arrival
    impulse[1201] = 0.3f;
    impulse[1199] = 0.2f;
    impulse[3500] = 4.0f;   // beyond the longest delay allowed

    const auto a = SweepDsp::findArrival (impulse, 1000, fs, 0.05);   // 1000 … 3400
    ASSERT_TRUE (a.found);
    EXPECT_EQ (a.index, 1200);
    EXPECT_NEAR (a.fine, 1200.0f + 0.5f * (0.2f - 0.3f) / (0.2f - 1.0f + 0.3f), 1e-4f);
    EXPECT_FALSE (a.inverted);

    impulse[1200] = -0.5f;
    EXPECT_TRUE (SweepDsp::findArrival (impulse, 1000, fs, 0.05).inverted);

    // A range past the end is clipped; one wholly outside the impulse finds nothing, and so
    // do silence, a NaN sample and unusable arguments.
    EXPECT_EQ (SweepDsp::findArrival (impulse, 1000, fs, 10.0).index, 3500);
    EXPECT_FALSE (SweepDsp::findArrival (impulse, 4000, fs, 0.1).found);
    EXPECT_FALSE (SweepDsp::findArrival (std::vector<float> (100, 0.0f), 0, fs, 0.1).found);
    auto damaged = impulse;
    damaged[20] = std::nanf ("");
    EXPECT_FALSE (SweepDsp::findArrival (damaged, 1000, fs, 0.05).found);
    EXPECT_FALSE (SweepDsp::findArrival (impulse, 1000, 0.0, 0.05).found);
    EXPECT_FALSE (SweepDsp::findArrival (impulse, 1000, fs, -1.0).found);
    // A band edge far below anything an impulse holds still filters within the impulse.
    EXPECT_TRUE (SweepDsp::findArrival (impulse, 1000, fs, 0.05, 1.0e-6f, 0.0f).found);
}

// A 60 Hz tone burst under a Gaussian envelope (a low driver's broad arrival) and one
// full-band spike that is taller than it: only the band-limited search keeps the burst's
// centre and sign.
TEST (SweepArrival, BandLimitedSearchIgnoresFullBandSpikes)
{
    std::vector<float> impulse (24000, 0.0f);
    const double centre = 9000.3, width = 0.006 * fs;
    for (size_t i = 0; i < impulse.size(); ++i)
    {
        const double t = ((double) i - centre);
        impulse[i] = (float) (-std::exp (-0.5 * (t / width) * (t / width)) * std::cos (2.0 * pi * 60.0 * t / fs));
    }
    impulse[7000] = 1.6f;

    const auto raw = SweepDsp::findArrival (impulse, 5000, fs, 0.3);
    EXPECT_EQ (raw.index, 7000);

    const auto banded = SweepDsp::findArrival (impulse, 5000, fs, 0.3, 30.0f, 120.0f);
    ASSERT_TRUE (banded.found);
    EXPECT_NEAR (banded.fine, centre, 0.5);
    EXPECT_TRUE (banded.inverted);
}

// The deconvolution searches its own peak only after the zero-delay index: noise
// before it (the harmonics' region) can be larger than the arrival.
TEST (SweepArrival, DeconvolutionIgnoresTheRegionBeforeTheZeroDelayIndex)
{
    const LogSweep s (fs, 300, 20.0, 20000.0);
    std::vector<float> recording (s.sweep.size() + 4000, 0.0f);
    for (size_t i = 0; i < s.sweep.size(); ++i)
        recording[i + 120] = 0.2f * s.sweep[i];
    // A click at the start of the recording deconvolves to the reversed sweep, loud in
    // the region before the arrival.
    recording[0] = 40.0f;
    const auto ir = SweepDsp::deconvolve (recording, s);
    ASSERT_TRUE (ir.valid);
    EXPECT_NEAR (ir.peakFine, (double) s.inverse.size() - 1.0 + 120.0, 0.3);
}

// Independent truth: the acoustic path plus the peak of the driver band's own response,
// with the speaker's polarity, for every driver type at 40 dB and 30 dB impulse SNR in
// the default cabin (tail on). Every type above the subwoofer within a sample; subwoofers
// within 0.1 ms at 40 dB (0.5 ms at 30 dB, where only the polarity must hold exactly).
TEST (SweepArrival, ArrivalAndPolarityOverTheDriverTypes)
{
    const LogSweep sweep (fs, 1000, 20.0, 20000.0);
    const int length = (int) sweep.sweep.size() + (int) (0.4 * fs);
    struct Case { int driver; double metres; bool inverted; double snrDb; };
    for (const auto& c : { Case { 0, 0.84, false, 40.0 }, Case { 0, 1.93, true, 30.0 },
                           Case { 1, 0.98, true, 40.0 }, Case { 1, 2.41, false, 30.0 },
                           Case { 2, 1.12, false, 40.0 }, Case { 2, 0.67, true, 30.0 },
                           Case { 3, 1.70, false, 40.0 }, Case { 3, 2.88, true, 30.0 },
                           Case { 4, 2.35, false, 40.0 }, Case { 4, 1.45, true, 30.0 },
                           Case { 5, 0.92, true, 40.0 }, Case { 5, 3.10, false, 30.0 } })
    {
        auto scenario = soloSpeaker (SimulatedCarScenario::defaultCar(), 2);
        auto& sp = scenario.speakers[2];
        sp.driverType = c.driver;
        sp.distanceMetres = c.metres;
        sp.inverted = c.inverted;
        sp.a2 = 0.02;   // harmonics in the region before the arrival

        const auto trial = SweepArrivalTruth::record (scenario, 2, sweep, length, c.snrDb);
        const auto ir = SweepDsp::deconvolve (trial.recording, sweep);
        ASSERT_TRUE (ir.valid);

        const auto band = CabinSimulator::driverBand (c.driver);
        const int zero = (int) sweep.inverse.size() - 1 + trial.latency;
        const auto arrival = SweepDsp::findArrival (ir.impulse, zero, fs, 0.3, (float) band.highPass, (float) band.lowPass);

        const auto truthPeak = SweepArrivalTruth::bandPeak (c.driver, fs);
        const double truth = c.metres / scenario.speedOfSound * fs + truthPeak.offsetSamples;
        const double tolerance = c.driver != 4 ? 1.0 : (c.snrDb >= 40.0 ? 0.0001 * fs : 0.0005 * fs);
        ASSERT_TRUE (arrival.found);
        EXPECT_NEAR (arrival.fine - zero, truth, tolerance) << "driver " << c.driver << " at " << c.snrDb << " dB";
        EXPECT_EQ (arrival.inverted, c.inverted != truthPeak.negative) << "driver " << c.driver << " at " << c.snrDb << " dB";
    }
}

// Subwoofers in random cabins (distance, polarity, level, distortion, decay and tail level,
// output and noise drawn from seeds) behind 0.3 s of pre-roll, as the time-alignment panel
// records them: at 40 dB impulse SNR every arrival within 0.1 ms of the acoustic path plus
// the band's own peak, with the polarity right.
TEST (SweepArrival, RandomSubwoofersWithinATenthOfAMillisecond)
{
    const LogSweep sweep (fs, 1000, 20.0, 20000.0);
    const int preRoll = (int) (0.3 * fs);
    const int length = preRoll + (int) sweep.sweep.size() + (int) (0.5 * fs);
    const auto band = CabinSimulator::driverBand (4);
    const auto truthPeak = SweepArrivalTruth::bandPeak (4, fs);

    juce::Random random (4040);
    for (int trialNumber = 0; trialNumber < 6; ++trialNumber)
    {
        const int output = random.nextInt (SimulatedCarScenario::numOutputs);
        const auto scenario = SweepArrivalTruth::randomSoloScenario (random, output, 4);
        const auto& sp = scenario.speakers[(size_t) output];

        const auto trial = SweepArrivalTruth::record (scenario, output, sweep, length, 40.0, preRoll);
        const auto ir = SweepDsp::deconvolve (trial.recording, sweep);
        ASSERT_TRUE (ir.valid);
        const int zero = (int) sweep.inverse.size() - 1 + preRoll + trial.latency;
        const auto arrival = SweepDsp::findArrival (ir.impulse, zero, fs, 0.3, (float) band.highPass, (float) band.lowPass);

        const double truth = sp.distanceMetres / scenario.speedOfSound * fs + truthPeak.offsetSamples;
        ASSERT_TRUE (arrival.found);
        EXPECT_NEAR (arrival.fine - zero, truth, 0.0001 * fs) << "trial " << trialNumber << " at " << sp.distanceMetres << " m";
        EXPECT_EQ (arrival.inverted, sp.inverted != truthPeak.negative) << "trial " << trialNumber;
    }
}

// The case that used to fail: a woofer at 1.7 m in the default cabin, 0.3 s of pre-roll,
// the impulse noise about 20 dB below the peak (15 dB impulse SNR as the panel reads it).
// The largest sample of the whole impulse then lies 44 000 samples early, inverted; the
// deconvolution's own peak stays after the zero-delay index, and the search on the
// woofer's band finds the direct sound with its polarity (to 0.05 ms at this noise).
TEST (SweepArrival, WooferUnderNoiseKeepsItsArrival)
{
    const LogSweep sweep (fs, 1000, 20.0, 20000.0);
    const int preRoll = (int) (0.3 * fs);
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[2].distanceMetres = 1.7;
    scenario.seed = 8;

    const auto trial = SweepArrivalTruth::record (scenario, 2, sweep, preRoll + (int) sweep.sweep.size() + 24000, 15.0, preRoll);
    const auto ir = SweepDsp::deconvolve (trial.recording, sweep);
    const int zero = (int) sweep.inverse.size() - 1 + preRoll + trial.latency;
    const auto band = CabinSimulator::driverBand (3);
    const auto arrival = SweepDsp::findArrival (ir.impulse, zero, fs, 0.3, (float) band.highPass, (float) band.lowPass);

    const auto truthPeak = SweepArrivalTruth::bandPeak (3, fs);
    const double truth = 1.7 / scenario.speedOfSound * fs + truthPeak.offsetSamples;
    EXPECT_NEAR (truth, 242.15, 0.01);
    EXPECT_FALSE (truthPeak.negative);
    EXPECT_NEAR (arrival.fine - zero, truth, 0.00005 * fs);
    EXPECT_FALSE (arrival.inverted);
    EXPECT_GE (ir.peakIndex, (int) sweep.inverse.size() - 1);
}
