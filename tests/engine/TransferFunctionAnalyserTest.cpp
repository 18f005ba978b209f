#include "engine/TransferFunctionAnalyser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;

    /** White noise as reference; the measurement is the reference delayed by a whole
        number of samples and scaled (a negative gain is an inverted path). */
    class DelayedPath
    {
    public:
        DelayedPath (int delaySamples, float gainFactor, int seed = 11)
            : delay (delaySamples), gain (gainFactor), random (seed), history ((size_t) delaySamples + 1, 0.0f)
        {
        }

        void next (float* reference, float* measurement, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const float x = 2.0f * random.nextFloat() - 1.0f;
                history[position] = x;
                reference[i] = x;
                measurement[i] = gain * history[(position + history.size() - (size_t) delay) % history.size()];
                position = (position + 1) % history.size();
            }
        }

    private:
        int delay;
        float gain;
        juce::Random random;
        std::vector<float> history;
        size_t position = 0;
    };

    /** Pushes one chunk and lets the worker analyse it before the next, however loaded
        the machine: pacing on the worker's progress, bounded, never timed. */
    void pushPaced (TransferFunctionAnalyser& analyser, const float* ref, const float* meas, int count)
    {
        const auto before = analyser.framesAnalysed.load();
        analyser.push (ref, meas, count);
        for (int wait = 0; wait < 20000 && analyser.framesAnalysed.load() == before && ! analyser.hasNewResult.load(); ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (250));
    }

    /** Pushes the path in chunks until the analyser publishes. */
    bool feedUntilResult (TransferFunctionAnalyser& analyser, DelayedPath& path, int maxSamples, int chunk = 8192)
    {
        std::vector<float> ref ((size_t) chunk), meas ((size_t) chunk);
        for (int pushed = 0; pushed < maxSamples; pushed += chunk)
        {
            path.next (ref.data(), meas.data(), chunk);
            pushPaced (analyser, ref.data(), meas.data(), chunk);
            if (analyser.hasNewResult.load())
                return true;
        }
        return false;
    }

    float cosDeg (float degrees) { return std::cos (degrees * juce::MathConstants<float>::pi / 180.0f); }
}

// A path of known delay, gain and polarity: the delay is found and compensated, so the
// response is flat at the path's gain, the phase is 0 or 180 degrees, the group delay is
// zero and the coherence is one.
TEST (TransferFunctionAnalyser, KnownPathIsMeasuredWithItsDelayGainAndPolarity)
{
    struct Case { int delay; float gain; };
    for (const auto& c : { Case { 100, 1.0f }, Case { 613, -0.5f } })
    {
        auto analyser = TransferFunctionAnalyser::create();
        analyser->enabled = true;
        DelayedPath path (c.delay, c.gain);
        ASSERT_TRUE (feedUntilResult (*analyser, path, 20'000'000)) << c.delay;

        const auto r = analyser->getResult();
        EXPECT_FALSE (analyser->hasNewResult.load());
        ASSERT_TRUE (r.valid);
        ASSERT_EQ (r.magnitudeDb.size(), 8193u);
        EXPECT_EQ (analyser->referenceDelay.load(), c.delay);
        EXPECT_NEAR (r.delayMs, c.delay * 1000.0 / fs, 1.0e-4);
        EXPECT_DOUBLE_EQ (r.sampleRate, fs);

        const float gainDb = 20.0f * std::log10 (std::abs (c.gain));
        const float sign = c.gain < 0.0f ? -1.0f : 1.0f;
        double groupDelaySum = 0.0;
        int count = 0;
        for (size_t k = 40; k < 8180; k += 37, ++count)
        {
            ASSERT_NEAR (r.magnitudeDb[k], gainDb, 0.05) << "bin " << k;
            ASSERT_GT (r.coherence[k], 0.99f) << "bin " << k;
            ASSERT_NEAR (cosDeg (r.phaseDeg[k]), sign, 0.01) << "bin " << k;
            ASSERT_LT (std::abs (r.groupDelayMs[k]), 0.1) << "bin " << k;  // the path alone: 2 ms and more
            groupDelaySum += r.groupDelayMs[k];
        }
        EXPECT_NEAR (groupDelaySum / count, 0.0, 0.005);

        // The compensated peak sits at sample 0, where there is no left neighbour to
        // interpolate with.
        EXPECT_EQ (r.peakIndex, 0);
        EXPECT_EQ (r.peakMs, 0.0f);
    }
}

// A direct sound 100 samples in and an echo of half its level 300 samples later. At a
// sample rate of 100 Hz the delay search covers only 30 samples, so the peak stays near
// sample 100 and the impulse window starts at 0: the fade-in of 240 samples (2400 ms)
// then covers the peak, and the echo, untouched, becomes the largest value.
TEST (TransferFunctionAnalyser, ImpulseWindowFadesInAcrossAnEarlyPeak)
{
    constexpr double rate = 100.0;
    constexpr int direct = 100, echo = 300, total = 600'000;
    auto analyser = TransferFunctionAnalyser::create();
    TransferFunctionAnalyser::Settings s;
    s.irPreMs = 2400.0f;    // 240 samples
    s.irPostMs = 72000.0f;  // 7200 samples
    analyser->setSettings (s);
    analyser->sampleRate = rate;
    analyser->reset();
    analyser->enabled = true;

    juce::Random random (21);
    std::vector<float> ref ((size_t) total), meas ((size_t) total, 0.0f);
    for (int i = 0; i < total; ++i)
    {
        ref[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
        if (i >= direct)
            meas[(size_t) i] += ref[(size_t) (i - direct)];
        if (i >= direct + echo)
            meas[(size_t) i] += 0.5f * ref[(size_t) (i - direct - echo)];
    }

    constexpr int chunk = 8192;
    for (int at = 0; at + chunk <= total && ! analyser->hasNewResult.load(); at += chunk)
        pushPaced (*analyser, ref.data() + at, meas.data() + at, chunk);
    ASSERT_TRUE (analyser->hasNewResult.load());
    const auto r = analyser->getResult();
    ASSERT_TRUE (r.valid);

    const int d = analyser->referenceDelay.load();
    ASSERT_GE (d, 0);
    ASSERT_LT (d, 30);
    const int p = direct - d;
    EXPECT_NEAR (r.delayMs, direct * 1000.0 / rate, 1.0e-3);  // the estimate plus the peak
    EXPECT_EQ (r.peakIndex, p);
    EXPECT_NEAR (r.peakMs, p * 1000.0 / rate, 1.0);
    ASSERT_EQ ((int) r.impulse.size(), p + 7200);

    const double fade = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * p / 240.0));
    EXPECT_NEAR (r.impulse[(size_t) (p + echo)], 1.0, 0.01);
    EXPECT_NEAR (r.impulse[(size_t) p], fade / 0.5, 0.02);
}

// Delays far beyond one frame (an interface at large buffers plus the acoustic path, up to
// 0.3 s) are found to the sample at both rates, and the frames are aligned with them, so
// the response is as clean as for a short path.
TEST (TransferFunctionAnalyser, LongDelaysAreFoundAndCompensatedAtBothRates)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int delay : { 2100, 5000, 14000 })
        {
            auto analyser = TransferFunctionAnalyser::create();
            TransferFunctionAnalyser::Settings settings;
            settings.fftOrder = 14;
            settings.averaging = 0.85f;
            settings.minFrames = 4;
            analyser->setSettings (settings);
            analyser->sampleRate = rate;
            analyser->enabled = true;
            DelayedPath path (delay, 0.5f, 3);
            ASSERT_TRUE (feedUntilResult (*analyser, path, 20'000'000, 4096)) << rate << " " << delay;

            const auto r = analyser->getResult();
            ASSERT_TRUE (r.valid);
            EXPECT_NEAR (analyser->referenceDelay.load(), delay, 1) << rate;
            EXPECT_NEAR (r.delayMs * rate / 1000.0, delay, 1.0) << rate;
            for (size_t k = 20; k < 8180; k += 41)
            {
                ASSERT_GT (r.coherence[k], 0.99f) << rate << " " << delay << " bin " << k;
                ASSERT_NEAR (r.magnitudeDb[k], -6.02, 0.1) << rate << " " << delay << " bin " << k;
            }
        }
}

TEST (TransferFunctionAnalyser, ReferenceDelayTakesThePeakOfLargestMagnitude)
{
    std::vector<float> ref (4096), meas (4096);
    for (float gain : { 1.0f, -1.0f, -0.1f })
    {
        DelayedPath path (321, gain, 5);
        path.next (ref.data(), meas.data(), 4096);
        EXPECT_EQ (TransferFunctionAnalyser::findReferenceDelay (ref.data(), meas.data(), 4096, fs), 321) << gain;
    }

    // Too short to estimate, and the search stays within 0.3 s.
    EXPECT_EQ (TransferFunctionAnalyser::findReferenceDelay (ref.data(), meas.data(), 511, fs), 0);
    DelayedPath path (40, 1.0f, 6);
    path.next (ref.data(), meas.data(), 4096);
    EXPECT_LT (TransferFunctionAnalyser::findReferenceDelay (ref.data(), meas.data(), 4096, 100.0), 30);
}

TEST (TransferFunctionAnalyser, ResetRestartsTheEstimateAndKeepsThePreviousSnapshot)
{
    auto analyser = TransferFunctionAnalyser::create();
    analyser->enabled = true;
    DelayedPath first (100, 1.0f);
    ASSERT_TRUE (feedUntilResult (*analyser, first, 20'000'000));

    // A result is waiting when the reset comes: the reset hides it, but the snapshot
    // itself stays readable.
    analyser->reset();
    EXPECT_FALSE (analyser->hasNewResult.load());
    EXPECT_EQ (analyser->referenceDelay.load(), -1);
    const auto kept = analyser->getResult();
    EXPECT_TRUE (kept.valid);
    EXPECT_NEAR (kept.delayMs, 100 * 1000.0 / fs, 1.0e-4);

    // The next result belongs to the new path alone, so its delay was estimated anew.
    DelayedPath second (250, 1.0f, 12);
    ASSERT_TRUE (feedUntilResult (*analyser, second, 20'000'000));
    EXPECT_EQ (analyser->referenceDelay.load(), 250);
    EXPECT_NEAR (analyser->getResult().delayMs, 250 * 1000.0 / fs, 1.0e-4);
}

TEST (TransferFunctionAnalyser, SettingsAreClampedToWhatTheRingsHold)
{
    auto analyser = TransferFunctionAnalyser::create();
    const auto defaults = analyser->getSettings();
    EXPECT_EQ (defaults.fftOrder, 14);
    EXPECT_FLOAT_EQ (defaults.averaging, 0.95f);
    EXPECT_EQ (defaults.minFrames, 20);
    EXPECT_FALSE (analyser->enabled.load());

    TransferFunctionAnalyser::Settings s;
    s.fftOrder = 30;
    s.averaging = 2.0f;
    s.minFrames = 0;
    s.irPreMs = -5.0f;
    s.irPostMs = 1.0e9f;
    analyser->setSettings (s);
    EXPECT_EQ (analyser->getSettings().fftOrder, TransferFunctionAnalyser::maxFftOrder);
    EXPECT_FLOAT_EQ (analyser->getSettings().averaging, 1.0f);
    EXPECT_EQ (analyser->getSettings().minFrames, 1);

    // A NaN averaging would make every averaged bin NaN: it takes the default.
    auto nan = s;
    nan.averaging = std::numeric_limits<float>::quiet_NaN();
    analyser->setSettings (nan);
    EXPECT_FLOAT_EQ (analyser->getSettings().averaging, defaults.averaging);
    analyser->setSettings (s);

    // The largest frame, with absurd impulse windows, still analyses within bounds.
    analyser->enabled = true;
    DelayedPath path (77, 1.0f);
    ASSERT_TRUE (feedUntilResult (*analyser, path, 20'000'000, 16384));
    auto r = analyser->getResult();
    EXPECT_EQ (r.magnitudeDb.size(), (size_t) (1 << TransferFunctionAnalyser::maxFftOrder) / 2 + 1);
    EXPECT_NEAR (r.delayMs, 77 * 1000.0 / fs, 1.0e-4);
    EXPECT_EQ (r.peakIndex, 0);

    s.fftOrder = -3;
    analyser->setSettings (s);
    EXPECT_EQ (analyser->getSettings().fftOrder, TransferFunctionAnalyser::minFftOrder);
    analyser->reset();
    ASSERT_TRUE (feedUntilResult (*analyser, path, 2'000'000, 256));
    r = analyser->getResult();
    EXPECT_EQ (r.magnitudeDb.size(), (size_t) (1 << TransferFunctionAnalyser::minFftOrder) / 2 + 1);
    EXPECT_NEAR (r.delayMs, 77 * 1000.0 / fs, 1.0e-4);
}

// Resets and setting changes from one thread while another pushes: nothing is torn, and
// once the storm is over the analyser measures the path correctly.
TEST (TransferFunctionAnalyser, ResetAndSettingsRaceNeitherProducerNorWorker)
{
    auto analyser = TransferFunctionAnalyser::create();
    analyser->enabled = true;
    std::atomic<bool> stop { false };

    std::thread producer ([&] {
        DelayedPath path (300, 1.0f, 3);
        std::vector<float> ref (512), meas (512);
        while (! stop.load())
        {
            path.next (ref.data(), meas.data(), 512);
            analyser->push (ref.data(), meas.data(), 512);
            std::this_thread::yield();
        }
    });

    TransferFunctionAnalyser::Settings s;
    s.minFrames = 1;
    for (int i = 0; i < 300; ++i)
    {
        s.fftOrder = 10 + i % 6;
        analyser->setSettings (s);
        analyser->reset();
        EXPECT_FALSE (analyser->hasNewResult.load());
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    producer.join();

    analyser->setSettings ({});
    analyser->reset();
    DelayedPath path (300, 1.0f, 4);
    ASSERT_TRUE (feedUntilResult (*analyser, path, 20'000'000));
    const auto r = analyser->getResult();
    EXPECT_EQ (r.magnitudeDb.size(), 8193u);
    EXPECT_NEAR (r.delayMs, 300 * 1000.0 / fs, 1.0e-4);
}
