#include "dsp/FftPreparation.h"
#include "dsp/SweepDsp.h"
#include "support/CabinRecording.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace
{
    constexpr double fs = 48000.0;

    bool allFinite (const std::vector<float>& v)
    {
        return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
    }

    std::vector<float> whiteNoise (size_t length, int seed, float amplitude)
    {
        juce::Random random (seed);
        std::vector<float> s (length);
        for (auto& v : s)
            v = amplitude * (2.0f * random.nextFloat() - 1.0f);
        return s;
    }

    /** A sweep whose inverse is a unit impulse: deconvolving then returns the recording
        itself, zero-padded, so peaks can be placed exactly. */
    LogSweep identityFilter()
    {
        LogSweep s;
        s.sweep = { 0.0f };
        s.inverse = { 1.0f };
        return s;
    }

    double sumOfSquares (const std::vector<float>& v)
    {
        return std::accumulate (v.begin(), v.end(), 0.0, [] (double acc, float x) { return acc + (double) x * x; });
    }
}

TEST (LogSweep, LengthRateAndInverseScale)
{
    const LogSweep s (48000.0, 1000, 20.0, 20000.0);
    ASSERT_EQ (s.sweep.size(), 48000u);
    ASSERT_EQ (s.inverse.size(), 48000u);
    EXPECT_NEAR (s.sweepRate(), 1.0 / std::log (1000.0), 1e-12);
    EXPECT_NEAR (s.sweepRate(), 0.14476, 1e-5);
    EXPECT_FLOAT_EQ (s.sweep[0], 0.0f);  // starts at phase 0

    // The inverse is the reversed sweep weighted by its instantaneous frequency: its start
    // (the end of the sweep, 20 kHz) about 1000 times its end (20 Hz).
    const double weight = std::exp (47999.0 / (48000.0 * s.sweepRate())) / 48000.0;
    EXPECT_NEAR (weight, 0.020830, 1e-6);
    const double weight100 = std::exp (47899.0 / (48000.0 * s.sweepRate())) / 48000.0;
    EXPECT_NEAR (s.inverse[100], s.sweep[47899] * weight100, 1e-6);

    // The last millisecond fades out to silence, so the sweep ends without a step.
    EXPECT_EQ (s.sweep.back(), 0.0f);
    EXPECT_NEAR (s.sweep[47951] / std::sin (2.0 * juce::MathConstants<double>::pi * 20.0 * s.sweepRate()
                                            * (std::exp (47951.0 / (48000.0 * s.sweepRate())) - 1.0)),
                 1.0, 0.01);
    EXPECT_NEAR (s.inverse.back(), s.sweep.front() / 48000.0, 1e-9);

    // Short or empty durations keep the minimum length and stay finite.
    for (int ms : { 0, -5 })
    {
        const LogSweep tiny (48000.0, ms, 20.0, 20000.0);
        EXPECT_EQ (tiny.sweep.size(), 16u);
        EXPECT_EQ (tiny.inverse.size(), 16u);
        EXPECT_TRUE (allFinite (tiny.sweep) && allFinite (tiny.inverse));
    }
    EXPECT_EQ (LogSweep (48000.0, 1, 20.0, 20000.0).sweep.size(), 48u);
}

// Unusable parameters give no samples (never NaN) and nothing downstream to analyse.
TEST (LogSweep, UnusableParametersGiveEmptyResults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double rate, start, end; };
    for (const auto& c : { Case { 48000, 0, 20000 }, Case { 48000, -20, 20000 }, Case { 48000, 1000, 1000 },
                           Case { 48000, 1000, 500 }, Case { 0, 20, 20000 }, Case { -48000, 20, 20000 },
                           Case { nan, 20, 20000 }, Case { 48000, nan, 20000 }, Case { 48000, 20, nan } })
    {
        const LogSweep s (c.rate, 1000, c.start, c.end);
        EXPECT_TRUE (s.sweep.empty() && s.inverse.empty()) << c.rate << " " << c.start << " " << c.end;
        EXPECT_EQ (s.sweepRate(), 0.0);

        const auto ir = SweepDsp::deconvolve (std::vector<float> (4800, 0.1f), s);
        EXPECT_FALSE (ir.valid);
        EXPECT_TRUE (ir.impulse.empty());
    }
}

TEST (SweepDeconvolution, SweepItselfPeaksAtTheLastSweepIndex)
{
    const LogSweep s (48000.0, 1000, 20.0, 20000.0);
    const int N = (int) s.sweep.size();

    const auto self = SweepDsp::deconvolve (s.sweep, s);
    ASSERT_TRUE (self.valid);
    EXPECT_EQ (self.impulse.size(), 131072u);  // 48000 + 48000 - 1 rounded up
    EXPECT_EQ (self.peakIndex, N - 1);
    EXPECT_NEAR (self.peakFine, N - 1, 0.05);
    EXPECT_GT (self.impulse[(size_t) self.peakIndex], 0.0f);
    EXPECT_EQ (self.sampleRate, 48000.0);

    std::vector<float> delayed (100, 0.0f);
    delayed.insert (delayed.end(), s.sweep.begin(), s.sweep.end());
    delayed.resize (72000, 0.0f);
    const auto later = SweepDsp::deconvolve (delayed, s);
    EXPECT_EQ (later.impulse.size(), 131072u);
    EXPECT_EQ (later.peakIndex, N + 99);

    // The deconvolved sweep is an impulse: nearly all energy sits around the peak.
    double nearPeak = 0.0;
    for (int k = N - 1 - 48; k <= N - 1 + 48; ++k)
        nearPeak += (double) self.impulse[(size_t) k] * self.impulse[(size_t) k];
    EXPECT_GT (nearPeak / sumOfSquares (self.impulse), 0.95);
}

TEST (SweepDeconvolution, RefusesShortRecordingsAndEmptyFilters)
{
    const LogSweep s (44100.0, 200, 20.0, 20000.0);
    auto ir = SweepDsp::deconvolve (std::vector<float> (s.sweep.size() - 1, 0.0f), s);
    EXPECT_FALSE (ir.valid);
    EXPECT_TRUE (ir.impulse.empty());
    EXPECT_EQ (ir.sampleRate, 44100.0);

    ir = SweepDsp::deconvolve (std::vector<float> (48000, 0.0f), LogSweep());  // default: no samples
    EXPECT_FALSE (ir.valid);

    // One NaN or infinite sample (a failing input) would make every impulse sample NaN.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto recording = s.sweep;
        recording.resize (recording.size() + 4410, 0.0f);
        recording[5000] = bad;
        ir = SweepDsp::deconvolve (recording, s);
        EXPECT_FALSE (ir.valid) << bad;
        EXPECT_TRUE (ir.impulse.empty()) << bad;
        EXPECT_EQ (ir.sampleRate, 44100.0) << bad;

        auto damaged = s;
        damaged.inverse[10] = bad;
        EXPECT_FALSE (SweepDsp::deconvolve (s.sweep, damaged).valid) << bad;
    }
}

TEST (SweepDeconvolution, PeakPickingAndParabolicRefinement)
{
    const auto filter = identityFilter();

    // Equal magnitudes: the earlier wins, whatever the sign.
    auto ir = SweepDsp::deconvolve ({ 0.0f, 2.0f, 0.0f, -2.0f, 0.0f }, filter);
    ASSERT_TRUE (ir.valid);
    EXPECT_EQ (ir.impulse.size(), 8u);
    EXPECT_EQ (ir.peakIndex, 1);

    // Peaks at either end are not refined.
    ir = SweepDsp::deconvolve ({ 3.0f, 1.0f, 0.5f, 0.0f }, filter);
    EXPECT_EQ (ir.peakIndex, 0);
    EXPECT_FLOAT_EQ (ir.peakFine, 0.0f);
    ir = SweepDsp::deconvolve ({ 0.0f, 1.0f, 0.5f, 3.0f }, filter);
    EXPECT_EQ (ir.impulse.size(), 4u);
    EXPECT_EQ (ir.peakIndex, 3);
    EXPECT_FLOAT_EQ (ir.peakFine, 3.0f);

    // Samples of the parabola 5 - (x - 2.3)² put the vertex back at 2.3. The product's
    // Nyquist bin is dropped, so a balancing sample away from the peak takes the
    // recording's Nyquist content to zero (its alternating sum).
    const auto parabola = [] (float x) { return 5.0f - (x - 2.3f) * (x - 2.3f); };
    std::vector<float> recording { 0.0f, parabola (1), parabola (2), parabola (3), 0.0f, 0.0f, 0.0f, 0.0f };
    recording[6] = parabola (1) - parabola (2) + parabola (3);
    ir = SweepDsp::deconvolve (recording, filter);
    EXPECT_EQ (ir.peakIndex, 2);
    EXPECT_NEAR (ir.peakFine, 2.3f, 1e-4f);
}

// Independent truth: a sweep played through the simulated car comes back as an impulse at
// the cabin's round-trip latency plus the speaker's acoustic delay, with its polarity, also
// with pink noise only 20 dB below the sweep.
TEST (SweepDeconvolution, FindsDelayAndPolarityThroughTheSimulatedCar)
{
    constexpr float level = 0.5f;
    const double sweepDb = 20.0 * std::log10 (level / std::sqrt (2.0));
    struct Case { double delay; bool inverted; int driverType; double snrDb; };

    const LogSweep s (fs, 500, 20.0, 20000.0);
    std::vector<float> excitation (s.sweep);
    for (auto& v : excitation)
        v *= level;

    for (const auto& c : { Case { 100.0, false, 5, 200.0 }, Case { 37.4, true, 5, 200.0 },
                           Case { 251.7, false, 0, 200.0 }, Case { 412.0, true, 0, 200.0 },
                           Case { 180.3, false, 5, 20.0 }, Case { 95.5, true, 5, 20.0 } })
    {
        auto scenario = SimulatedCarScenario::anechoic();
        auto& speaker = scenario.speakers[2];
        speaker.distanceMetres = c.delay * scenario.speedOfSound / fs;
        speaker.inverted = c.inverted;
        speaker.driverType = c.driverType;
        scenario.noiseDbfs = c.snrDb < 100.0 ? sweepDb - c.snrDb : -300.0;

        const auto r = CabinRecording::play (scenario, 2, excitation, (int) s.sweep.size() + 12000);
        const auto ir = SweepDsp::deconvolve (r.mic, s);
        ASSERT_TRUE (ir.valid);

        const double expected = (double) s.inverse.size() - 1.0 + r.latency + c.delay;
        EXPECT_NEAR (ir.peakFine, expected, 1.0) << "delay " << c.delay << " SNR " << c.snrDb;
        EXPECT_NEAR (ir.peakIndex, expected, 1.0) << "delay " << c.delay << " SNR " << c.snrDb;
        EXPECT_EQ (ir.impulse[(size_t) ir.peakIndex] < 0.0f, c.inverted) << "delay " << c.delay;
    }
}

// The preparation made while a sweep plays changes nothing in the result: the same bits as
// without it, the known delay found, and a different sweep of the same length (another
// band) never takes the prepared filter of the first. The prepared deconvolution runs on a
// thread of its own, as a panel's analysis does, so it also takes the prepared memory.
TEST (SweepDeconvolution, PreparedWhileTheSweepPlaysGivesTheSameImpulse)
{
    const LogSweep sweep (8000.0, 700, 20.0, 3500.0), other (8000.0, 700, 100.0, 3000.0);
    ASSERT_EQ (sweep.inverse.size(), other.inverse.size());
    constexpr int delay = 37;
    const auto recordingOf = [] (const LogSweep& s)
    {
        std::vector<float> r (s.sweep.size() + 4000, 0.0f);
        for (size_t i = 0; i < s.sweep.size(); ++i)
            r[i + delay] = -0.5f * s.sweep[i];
        return r;
    };

    for (const auto* s : { &sweep, &other })
    {
        const auto recording = recordingOf (*s);
        const auto unprepared = SweepDsp::deconvolve (recording, *s);
        SweepDsp::prepareDeconvolution ((long long) recording.size(), (long long) recording.size(), sweep);
        ASSERT_TRUE (FftPreparation::waitUntilPrepared (60000));
        SweepImpulse prepared;
        std::thread ([&] { prepared = SweepDsp::deconvolve (recording, *s); }).join();

        ASSERT_TRUE (prepared.valid);
        EXPECT_EQ (prepared.impulse, unprepared.impulse);
        EXPECT_EQ (prepared.peakIndex, (int) s->inverse.size() - 1 + delay);
        EXPECT_LT (prepared.impulse[(size_t) prepared.peakIndex], 0.0f);
    }
}

TEST (SweepSpectrum, WindowedSpectrumOfAnImpulse)
{
    std::vector<float> impulse (4096, 0.0f);
    impulse[1000] = 0.8f;

    // A single sample at the window centre has a flat spectrum: its value times the Hann
    // weight at the centre.
    const int hw = 200;
    const auto spectrum = SweepDsp::windowedSpectrum (impulse, 1000, hw, 1024);
    ASSERT_EQ (spectrum.size(), 513u);
    const double centreWeight = 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * hw / (2 * hw - 1)));
    for (float m : spectrum)
        ASSERT_NEAR (m, 0.8 * centreWeight, 1e-5);

    // A sine on a bin: |X_k| = amplitude · Σw / 2 over the window.
    std::vector<float> tone (4096);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 64.0 * (double) i / 1024.0);
    const auto toneSpectrum = SweepDsp::windowedSpectrum (tone, 2048, 512, 1024);
    EXPECT_NEAR (toneSpectrum[64], 0.3 * 0.5 * 1023 / 2.0, 0.3);
    EXPECT_LT (toneSpectrum[70], 1e-3 * toneSpectrum[64]);
}

TEST (SweepSpectrum, RefusesShortStretchesAndSizesThatAreNotPowersOfTwo)
{
    const std::vector<float> impulse (4096, 0.5f);
    EXPECT_TRUE (SweepDsp::windowedSpectrum (impulse, 0, 4, 1024).empty());      // 4 samples
    EXPECT_TRUE (SweepDsp::windowedSpectrum (impulse, 4100, 12, 1024).empty());  // 8 samples at the end
    EXPECT_EQ (SweepDsp::windowedSpectrum (impulse, 0, 9, 1024).size(), 513u);
    for (int size : { 1000, 3, 0, -1024, 6144 })
        EXPECT_TRUE (SweepDsp::windowedSpectrum (impulse, 2000, 1500, size).empty()) << size;

    // A stretch longer than the transform uses its first fftSize samples.
    EXPECT_EQ (SweepDsp::windowedSpectrum (impulse, 2000, 1500, 256).size(), 129u);
}

TEST (SweepQuality, PeakEnergyCoversHalfAMillisecondBeforeAndTwoAfter)
{
    const std::vector<float> ones (1000, 1.0f);
    EXPECT_DOUBLE_EQ (SweepDsp::peakEnergy (ones, 500, 48000.0), std::sqrt (24.0 + 1.0 + 96.0));
    EXPECT_DOUBLE_EQ (SweepDsp::peakEnergy (ones, 10, 48000.0), std::sqrt (10.0 + 1.0 + 96.0));
    EXPECT_DOUBLE_EQ (SweepDsp::peakEnergy (ones, 990, 48000.0), std::sqrt (24.0 + 1.0 + 9.0));
    EXPECT_EQ (SweepDsp::peakEnergy ({}, 0, 48000.0), 0.0);
}

// Independent truth: white noise of variance σ² through a filter h has variance σ²·Σh².
TEST (SweepQuality, NoiseThroughTheInverseFilterMatchesTheFilterEnergy)
{
    const LogSweep s (fs, 300, 20.0, 20000.0);
    const float amplitude = 0.02f;  // uniform: σ² = a²/3
    const auto noise = whiteNoise (65536, 11, amplitude);
    const double expected = amplitude / std::sqrt (3.0) * std::sqrt (sumOfSquares (s.inverse));
    EXPECT_NEAR (SweepDsp::noiseRmsThroughInverse (noise, s.inverse), expected, 0.05 * expected);

    // The same figure, measured: the RMS of the deconvolved noise where the filter is fully inside.
    const auto ir = SweepDsp::deconvolve (noise, s);
    const size_t from = s.inverse.size(), to = noise.size();
    double sum = 0.0;
    for (size_t k = from; k < to; ++k)
        sum += (double) ir.impulse[k] * ir.impulse[k];
    EXPECT_NEAR (std::sqrt (sum / (double) (to - from)), expected, 0.05 * expected);

    EXPECT_EQ (SweepDsp::noiseRmsThroughInverse (std::vector<float> (255, 0.1f), s.inverse), 0.0);
    EXPECT_EQ (SweepDsp::noiseRmsThroughInverse (noise, {}), 0.0);

    // Of 1000 samples only the first 512 count.
    auto longer = whiteNoise (1000, 3, 0.1f);
    const double first = SweepDsp::noiseRmsThroughInverse (longer, s.inverse);
    std::fill (longer.begin() + 512, longer.end(), 0.9f);
    EXPECT_EQ (SweepDsp::noiseRmsThroughInverse (longer, s.inverse), first);
}

TEST (SweepQuality, ImpulseSnr)
{
    std::vector<float> impulse (8192, 0.0f);
    const std::vector<float> unit { 1.0f };  // an inverse filter that passes the noise as it is
    const auto noise = whiteNoise (32768, 5, 0.01f);
    EXPECT_EQ (SweepDsp::impulseSnrDb (impulse, 4000, fs, noise, unit), -20.0f);

    impulse[4000] = 1.0f;
    EXPECT_EQ (SweepDsp::impulseSnrDb (impulse, 4000, fs, std::vector<float> (4096, 0.0f), unit), 120.0f);

    // A unit spike over noise of RMS 0.01/√3: 20·log10(1 / 0.00577) = 44.8 dB.
    EXPECT_NEAR (SweepDsp::impulseSnrDb (impulse, 4000, fs, noise, unit), 20.0 * std::log10 (std::sqrt (3.0) / 0.01), 0.3);

    // Clamped at both ends.
    EXPECT_EQ (SweepDsp::impulseSnrDb (impulse, 4000, fs, whiteNoise (4096, 2, 1.0e-9f), unit), 120.0f);
    impulse[4000] = 1.0e-4f;
    EXPECT_EQ (SweepDsp::impulseSnrDb (impulse, 4000, fs, whiteNoise (4096, 2, 1.0f), unit), -20.0f);

    // NaN in the noise stretch or around the peak: the SNR is unknown, never NaN; it reads as the worst.
    impulse[4000] = 1.0f;
    auto nanNoise = noise;
    nanNoise[100] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (SweepDsp::impulseSnrDb (impulse, 4000, fs, nanNoise, unit), -20.0f);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto damaged = impulse;
        damaged[4001] = bad;
        EXPECT_EQ (SweepDsp::impulseSnrDb (damaged, 4000, fs, noise, unit), -20.0f) << bad;
    }
}

// Independent truth: a spike of amplitude A has a flat spectrum, white noise of variance σ²
// too, so every octave band reads A² / (L·σ²) with L the 50 ms signal stretch (within the
// rounding of band edges to bins and the scatter of a noise estimate).
TEST (SweepQuality, BandSnrOfASpikeOverWhiteNoise)
{
    std::vector<float> impulse (16384, 0.0f);
    impulse[5000] = 1.0f;
    const float amplitude = 0.001f;
    const auto noise = whiteNoise (131072, 17, amplitude);
    const std::vector<float> unit { 1.0f };

    const auto snr = SweepDsp::bandSnr (impulse, 5000, fs, noise, unit);
    ASSERT_EQ (snr.size(), SweepDsp::snrBandCentresHz.size());
    const double expected = 10.0 * std::log10 (1.0 / (0.05 * fs * amplitude * amplitude / 3.0));
    for (size_t b = 0; b < snr.size(); ++b)
        EXPECT_NEAR (snr[b], expected, 1.5) << SweepDsp::snrBandCentresHz[b] << " Hz";

    // A stretch shorter than 64 samples after the segment start, or missing inputs: zeros.
    const std::vector<float> zeros (8, 0.0f);
    EXPECT_EQ (SweepDsp::bandSnr (std::vector<float> (100, 1.0f), 140, fs, noise, unit), zeros);
    EXPECT_EQ (SweepDsp::bandSnr (impulse, 5000, fs, std::vector<float> (255, 0.1f), unit), zeros);
    EXPECT_EQ (SweepDsp::bandSnr (impulse, 5000, 0.0, noise, unit), zeros);

    // NaN in the noise or the impulse leaves the bands at 0, never NaN.
    auto nanNoise = noise;
    nanNoise[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (SweepDsp::bandSnr (impulse, 5000, fs, nanNoise, unit), zeros);
    auto nanImpulse = impulse;
    nanImpulse[5010] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (SweepDsp::bandSnr (nanImpulse, 5000, fs, noise, unit), zeros);

    // Silence against silence is 0 dB in every band.
    EXPECT_EQ (SweepDsp::bandSnr (std::vector<float> (16384, 0.0f), 5000, fs, std::vector<float> (4096, 0.0f), unit), zeros);
}

TEST (SweepQuality, LevelAdvice)
{
    struct Case { float peak, snr; int direction; float change; };
    for (const auto& c : { Case { 0.95f, 60.0f, -1, -11.554f }, Case { 0.999f, 10.0f, -1, -11.991f },
                           Case { 0.891f, 60.0f, 0, 0.0f }, Case { 0.05f, 25.0f, +1, 14.021f },
                           Case { 0.01f, 20.0f, +1, 20.0f }, Case { 0.05f, 30.0f, 0, 0.0f },
                           Case { 0.5f, 80.0f, 0, 0.0f }, Case { 0.0f, 0.0f, +1, 20.0f } })
    {
        const auto advice = SweepDsp::levelAdvice (c.peak, c.snr);
        EXPECT_EQ (advice.direction, c.direction) << c.peak << " " << c.snr;
        EXPECT_NEAR (advice.changeDb, c.change, 0.001) << c.peak << " " << c.snr;
    }
}

TEST (SweepDsp, FftOrders)
{
    EXPECT_EQ (SweepDsp::fftOrderAtLeast (0), 1);
    EXPECT_EQ (SweepDsp::fftOrderAtLeast (2), 1);
    EXPECT_EQ (SweepDsp::fftOrderAtLeast (3), 2);
    EXPECT_EQ (SweepDsp::fftOrderAtLeast (119999), 17);
    EXPECT_EQ (SweepDsp::fftOrderAtMost (1), 0);
    EXPECT_EQ (SweepDsp::fftOrderAtMost (2), 1);
    EXPECT_EQ (SweepDsp::fftOrderAtMost (1000), 9);
    EXPECT_EQ (SweepDsp::fftOrderAtMost (1024), 10);
}

// The work areas are kept for the next deconvolution of the same transform size: a
// shorter recording and a shorter filter after longer ones must not pick up the tails
// the earlier call left behind.
TEST (SweepDeconvolution, ALaterCallOfTheSameSizeKeepsNothingOfTheEarlierOne)
{
    LogSweep noisy;
    noisy.sweep = whiteNoise (20000, 3, 0.5f);
    noisy.inverse = whiteNoise (20000, 4, 0.5f);
    const auto first = SweepDsp::deconvolve (whiteNoise (40000, 5, 0.9f), noisy);
    ASSERT_TRUE (first.valid);
    ASSERT_EQ (first.impulse.size(), 65536u);

    std::vector<float> spike (50000, 0.0f);
    spike[1234] = 1.0f;
    const auto second = SweepDsp::deconvolve (spike, identityFilter());
    ASSERT_TRUE (second.valid);
    ASSERT_EQ (second.impulse.size(), 65536u);
    for (size_t k = 0; k < second.impulse.size(); ++k)
        ASSERT_NEAR (second.impulse[k], k == 1234 ? 1.0f : 0.0f, 1.0e-4f) << k;  // float transforms of 2^16
}

// An arrival judged against its crossover's shape: a 24 dB/oct high-pass at 2.5 kHz rings to
// the other sign nine tenths as far as its peak, yet the shape reads the sign as wired and
// sure of it, with the arrival found up to 40 samples either side of the peak; an equal
// copy of the other sign 0.5 or 1 ms later leaves it unsure.
TEST (SweepDsp, PolarityAgainstTheCrossoversShape)
{
    constexpr double rate = 48000.0;
    ChannelTarget::Band crossover;
    crossover.hpHz = 2500.0f;
    const auto model = SweepDsp::crossoverImpulse (rate, 0.0f, 0.0f, crossover, 0.02);
    ASSERT_EQ (model.size(), 960u);
    EXPECT_GT (SweepDsp::oppositeLobe (model, rate), 0.9f);
    // Behind a steep narrow band-pass the filters turn the largest swing over: read against
    // the positive sign, as a measured impulse is read against its excess's sign, the share
    // is the inverse of the one against that swing's own sign.
    const auto band = SweepDsp::crossoverImpulse (rate, 0.0f, 0.0f, { 80.0f, 474.0f, 48, 48, 1, 1 }, 0.1);
    const auto [low, high] = std::minmax_element (band.begin(), band.end());
    ASSERT_GT (-*low, *high);
    EXPECT_NEAR (SweepDsp::oppositeLobe (band, rate), -*low / *high, 0.02 * -*low / *high);

    for (const double sign : { 1.0, -1.0 })
        for (const int offset : { -40, 0, 40 })
        {
            std::vector<float> impulse (4000, 0.0f);
            for (size_t i = 0; i < model.size(); ++i)
                impulse[1000 + i] = (float) (sign * model[i]);
            const auto shape = SweepDsp::polarityAgainstShape (impulse, 1000 + offset, rate, model);
            EXPECT_EQ (shape.positive, sign > 0.0) << offset;
            EXPECT_GT (shape.certainty, 0.9f) << offset;
        }

    for (const int lag : { 24, 48 })
    {
        std::vector<float> impulse (4000, 0.0f);
        for (size_t i = 0; i < model.size(); ++i)
        {
            impulse[1000 + i] += (float) model[i];
            impulse[1000 + (size_t) lag + i] -= (float) model[i];
        }
        EXPECT_LT (SweepDsp::polarityAgainstShape (impulse, 1000, rate, model).certainty, 0.25f) << lag;
    }
}

// A subwoofer behind 25/63 Hz Linkwitz-Riley 24: its filters' impulse has two lobes of
// opposite sign nearly as large, and the analysis may find the arrival's peak on either.
// Found on the neighbour of the model's own peak, the shape still reads the sign as wired,
// and sure of it (laid peak on peak only, it read the other sign).
TEST (SweepDsp, PolarityAgainstTheShapeFoundOnTheNeighbouringLobe)
{
    constexpr double rate = 48000.0;
    ChannelTarget::Band crossover;
    crossover.hpHz = 25.0f;
    crossover.lpHz = 63.0f;
    const auto model = SweepDsp::crossoverImpulse (rate, 0.0f, 0.0f, crossover, 0.25);
    ASSERT_FALSE (model.empty());
    size_t peak = 0;
    for (size_t i = 1; i < model.size(); ++i)
        if (std::abs (model[i]) > std::abs (model[peak]))
            peak = i;
    // The extreme of the next lobe of the other sign.
    size_t next = peak;
    while (next < model.size() && (model[next] > 0.0) == (model[peak] > 0.0))
        ++next;
    size_t neighbour = next;
    for (; next < model.size() && (model[next] > 0.0) != (model[peak] > 0.0); ++next)
        if (std::abs (model[next]) > std::abs (model[neighbour]))
            neighbour = next;
    ASSERT_GT (std::abs (model[neighbour]), 0.5 * std::abs (model[peak]));

    for (const double sign : { 1.0, -1.0 })
        for (const size_t foundAt : { peak, neighbour })
        {
            std::vector<float> impulse (model.size() + 4000, 0.0f);
            for (size_t i = 0; i < model.size(); ++i)
                impulse[1000 + i] = (float) (sign * model[i]);
            const auto shape = SweepDsp::polarityAgainstShape (impulse, (int) (1000 + foundAt), rate, model);
            EXPECT_EQ (shape.positive, sign > 0.0) << foundAt;
            EXPECT_GT (shape.certainty, 0.5f) << foundAt;
        }
}
