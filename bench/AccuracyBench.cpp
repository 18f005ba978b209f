/*
 * Measures how far arrival times and polarities read from simulated car recordings lie from values
 * computed from the scenario itself. Each benchmark draws scenarios from a fixed seed, cycles
 * through the six driver types, simulates a recording, runs the analysis and files the error under
 * the driver's index. After the timing loop the tallies become counters named after the driver.
 * The first benchmark calls the sweep functions directly, the second goes through the panel's
 * analysis, and the third measures transfer functions with noise. Errors are held in samples at 48
 * kHz.
 */
#include "dsp/SweepDsp.h"
#include "engine/TransferFunctionAnalyser.h"
#include "support/SimulatedSweep.h"
#include "support/SweepArrivalTruth.h"
#include "support/TransferFunctionRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>

// Validation runs rather than speed: random scenarios of the simulated car measured against
// independent truth (the acoustic path plus the driver band's own peak). Each runs once;
// the figures are the counters. Run with --benchmark_filter=Accuracy.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int driverTypes = 6;

    // 240 sweeps (40 per driver type) with 0.3 s of pre-roll, each at 40 dB and 30 dB impulse
    // SNR: the arrival from the band-limited bounded search, the bounded search without a
    // band, and the old search over the whole impulse.
    void AccuracySweepArrival (benchmark::State& state)
    {
        const LogSweep sweep (fs, 1000, 20.0, 20000.0);
        // 0.3 s is 14400 samples of pre-roll; the 0.5 s added after the sweep (24000 samples)
        // leaves room for a sweep delayed by latency and the acoustic path.
        const int preRoll = (int) (0.3 * fs);
        const int length = preRoll + (int) sweep.sweep.size() + (int) (0.5 * fs);

        std::array<double, driverTypes> worstBanded {}, worstRaw {}, worstWhole {};
        std::array<int, driverTypes> polarityWrong {}, wholeWrong {}, beyondTenthMs {};
        for (auto _ : state)
        {
            // The fixed seed repeats the same scenarios on each run, so counters can be compared
            // between builds. Adding, removing or reordering a draw changes the scenarios that
            // follow it.
            juce::Random random (2024);
            for (int i = 0; i < 240; ++i)
            {
                const int driver = i % driverTypes, output = random.nextInt (SimulatedCarScenario::numOutputs);
                const auto scenario = SweepArrivalTruth::randomSoloScenario (random, output, driver);
                const auto band = CabinSimulator::driverBand (driver);
                const auto truthPeak = SweepArrivalTruth::bandPeak (driver, fs);
                // Flight time in samples: 1.715 m at 343 m/s is 5 ms, or 240 samples. The band
                // peak's offset is added because the searches find the peak of the driver's
                // response, not its onset.
                const double truth = scenario.speakers[(size_t) output].distanceMetres / scenario.speedOfSound * fs
                                   + truthPeak.offsetSamples;
                // The two signs combine as an exclusive or: an inverted speaker whose band peak is
                // itself negative is expected to read as positive.
                const bool inverted = scenario.speakers[(size_t) output].inverted != truthPeak.negative;

                for (double snr : { 40.0, 30.0 })
                {
                    const auto trial = SweepArrivalTruth::record (scenario, output, sweep, length, snr, preRoll);
                    const auto ir = SweepDsp::deconvolve (trial.recording, sweep);
                    // Convolving with the inverse puts a sweep that starts at sample 0 at index N
                    // - 1, N being the inverse's length. Adding pre-roll and latency makes this
                    // the index of zero acoustic delay, so an arrival minus zero compares directly
                    // with truth.
                    const int zero = (int) sweep.inverse.size() - 1 + preRoll + trial.latency;
                    const auto banded = SweepDsp::findArrival (ir.impulse, zero, fs, 0.3, (float) band.highPass, (float) band.lowPass);
                    const auto raw = SweepDsp::findArrival (ir.impulse, zero, fs, 0.3);

                    // The strict comparison keeps the earliest of equal peaks.
                    size_t whole = 0;
                    for (size_t k = 1; k < ir.impulse.size(); ++k)
                        if (std::abs (ir.impulse[k]) > std::abs (ir.impulse[whole]))
                            whole = k;

                    const auto d = (size_t) driver;
                    // Polarity is tallied at both SNRs, so this count can reach 80 per driver
                    // type.
                    if (banded.inverted != inverted)
                        ++polarityWrong[d];
                    // Wrong means a wrong sign or more than 0.1 ms (4.8 samples) off, again over
                    // both SNRs. The index becomes a double before the subtraction, since a peak
                    // ahead of zero would wrap around in unsigned arithmetic.
                    if ((ir.impulse[whole] < 0.0f) != inverted || std::abs ((double) whole - zero - truth) > 0.0001 * fs)
                        ++wholeWrong[d];
                    // The distance figures cover the 40 dB trials alone, so beyondTenthMs is out
                    // of 40 per driver type.
                    if (snr == 40.0)
                    {
                        worstBanded[d] = std::max (worstBanded[d], std::abs (banded.fine - zero - truth));
                        beyondTenthMs[d] += std::abs (banded.fine - zero - truth) > 0.0001 * fs ? 1 : 0;
                        worstRaw[d] = std::max (worstRaw[d], std::abs (raw.fine - zero - truth));
                        worstWhole[d] = std::max (worstWhole[d], std::abs ((double) whole - zero - truth));
                    }
                }
            }
        }

        // The order must match the driver indices used above, as names[d] is the sole label on
        // each tally.
        static const char* names[] = { "tweeter", "midrange", "midwoofer", "woofer", "subwoofer", "fullrange" };
        for (size_t d = 0; d < (size_t) driverTypes; ++d)
        {
            state.counters[std::string (names[d]) + "_worstSamples"] = worstBanded[d];
            state.counters[std::string (names[d]) + "_worstNoBandSamples"] = worstRaw[d];
            state.counters[std::string (names[d]) + "_worstWholeImpulseSamples"] = worstWhole[d];
            state.counters[std::string (names[d]) + "_polarityWrong"] = polarityWrong[d];
            state.counters[std::string (names[d]) + "_wholeImpulseWrong"] = wholeWrong[d];
            state.counters[std::string (names[d]) + "_beyondTenthMs"] = beyondTenthMs[d];
        }
    }
    // The tallies live outside the timing loop and are not cleared, so a second iteration would
    // double the counts.
    BENCHMARK (AccuracySweepArrival)->Iterations (1)->Unit (benchmark::kSecond);

    // 240 time-alignment sweeps (40 per driver type, 0.3 to 3 m, random polarity, gain, cabin
    // and output), each mixed at 20, 30, 40 and 60 dB impulse SNR and read through the
    // panel's own analysis with the catalogue's driver band: the arrival error against the
    // acoustic path plus the driver band's own peak (worst, 95th percentile and median, in
    // samples), and how each polarity reads (shown and right, shown and wrong, undecided,
    // no arrival).
    void AccuracySweepPanelArrival (benchmark::State& state)
    {
        constexpr std::array<double, 4> snrs { 20.0, 30.0, 40.0, 60.0 };
        constexpr int perType = 40;
        std::array<std::array<std::vector<double>, snrs.size()>, driverTypes> errors;
        // The last index is the outcome: 0 right, 1 wrong, 2 undecided, 3 no arrival.
        std::array<std::array<std::array<int, 4>, snrs.size()>, driverTypes> polarity {};
        for (auto _ : state)
        {
            juce::Random random (6161);
            for (int i = 0; i < perType * driverTypes; ++i)
            {
                const int driver = i % driverTypes;
                int output = 0;
                const auto scenario = randomPanelScenario (random, driver, output);
                const double truthMs = expectedDelayMs (scenario, output);
                const bool positive = expectedPositive (scenario, output);
                // One recording serves the four noise levels, so the figures at 20 and 60 dB
                // describe the same scenarios.
                const auto recorded = NoisySweep::record (scenario, output);

                for (size_t n = 0; n < snrs.size(); ++n)
                {
                    const auto input = recorded.at (snrs[n]).input;
                    const auto result = SweepAnalysis::analyse (input);
                    const auto& d = result.detail;
                    auto& counts = polarity[(size_t) driver][n];
                    // Without a signal there is no delay to judge, so the run is left out of the
                    // errors. Read the error figures together with noArrival.
                    if (d.noSignal)
                    {
                        ++counts[3];
                        continue;
                    }
                    errors[(size_t) driver][n].push_back (std::abs (d.delayMs - truthMs) * fs / 1000.0);
                    // An undecided polarity, 0.25 itself included, still has its delay error
                    // counted above.
                    if (d.polarityCertainty <= 0.25f)
                        ++counts[2];
                    else
                        ++counts[d.polarityPositive == positive ? 0 : 1];
                }
            }
        }

        static const char* names[] = { "tweeter", "midrange", "midwoofer", "woofer", "subwoofer", "fullrange" };
        for (size_t d = 0; d < (size_t) driverTypes; ++d)
            for (size_t n = 0; n < snrs.size(); ++n)
            {
                auto e = errors[d][n];
                std::sort (e.begin(), e.end());
                // Nearest-rank percentile: with 40 errors, 0.95 gives index 37, the 38th smallest,
                // and 0.5 gives index 19. q must be above 0, or the index would wrap. An empty
                // group reports 0.
                const auto at = [&e] (double q) { return e.empty() ? 0.0 : e[(size_t) std::ceil (q * (double) e.size()) - 1]; };
                const auto prefix = std::string (names[d]) + std::to_string ((int) snrs[n]) + "dB_";
                state.counters[prefix + "worstSamples"] = e.empty() ? 0.0 : e.back();
                state.counters[prefix + "p95Samples"] = at (0.95);
                state.counters[prefix + "medianSamples"] = at (0.5);
                state.counters[prefix + "polarityRight"] = polarity[d][n][0];
                state.counters[prefix + "polarityWrong"] = polarity[d][n][1];
                state.counters[prefix + "polarityUndecided"] = polarity[d][n][2];
                state.counters[prefix + "noArrival"] = polarity[d][n][3];
            }
    }
    BENCHMARK (AccuracySweepPanelArrival)->Iterations (1)->Unit (benchmark::kSecond);

    // 54 transfer-function measurements (9 per driver type) of white noise through the car at
    // 10 … 40 dB SNR: the delay against the truth, and how many came out a frame off.
    void AccuracyTransferFunctionDelay (benchmark::State& state)
    {
        std::array<double, driverTypes> worst {};
        std::array<int, driverTypes> wrapped {}, polarityWrong {};
        for (auto _ : state)
        {
            juce::Random random (54);
            for (int i = 0; i < 54; ++i)
            {
                const int driver = i % driverTypes, output = random.nextInt (SimulatedCarScenario::numOutputs);
                auto scenario = SweepArrivalTruth::randomSoloScenario (random, output, driver);
                const double snr = 10.0 + 30.0 * random.nextDouble();
                // Values spread evenly over ±0.5 have an RMS of 0.5 / sqrt (3), about -10.8 dBFS,
                // so an SNR of 20 dB puts the noise at about -30.8 dBFS.
                scenario.noiseDbfs = 20.0 * std::log10 (0.5 / std::sqrt (3.0)) - snr;

                int latency = 0;
                const auto result = TransferFunctionRun::measureCabin (scenario, output, random.nextInt (1 << 20), latency);
                const auto truthPeak = SweepArrivalTruth::bandPeak (driver, fs, 0.0, fs / 2.0);
                // Latency is part of the truth here because the measured delay still contains it;
                // the call above must run first to fill it in.
                const double truth = latency + scenario.speakers[(size_t) output].distanceMetres / scenario.speedOfSound * fs
                                   + truthPeak.offsetSamples;
                const double error = result.delayMs * fs / 1000.0 - truth;
                const auto d = (size_t) driver;
                worst[d] = std::max (worst[d], std::abs (error));
                // Beyond 8192 samples, about 171 ms, a result counts as wrapped. It stays in worst
                // too, so a single wrap dominates that figure.
                if (std::abs (error) > 8192.0)
                    ++wrapped[d];
                // An empty impulse counts as wrong polarity, and testing it first keeps the peak
                // lookup from indexing nothing.
                if (result.impulse.empty() || (result.impulse[(size_t) result.peakIndex] < 0.0f)
                                                  != (scenario.speakers[(size_t) output].inverted != truthPeak.negative))
                    ++polarityWrong[d];
            }
        }

        static const char* names[] = { "tweeter", "midrange", "midwoofer", "woofer", "subwoofer", "fullrange" };
        for (size_t d = 0; d < (size_t) driverTypes; ++d)
        {
            state.counters[std::string (names[d]) + "_worstSamples"] = worst[d];
            state.counters[std::string (names[d]) + "_wrapped"] = wrapped[d];
            state.counters[std::string (names[d]) + "_polarityWrong"] = polarityWrong[d];
        }
    }
    BENCHMARK (AccuracyTransferFunctionDelay)->Iterations (1)->Unit (benchmark::kSecond);
}
