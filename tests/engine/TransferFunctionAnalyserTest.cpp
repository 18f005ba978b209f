#include "engine/TransferFunctionAnalyser.h"
#include "dsp/RoomAcoustics.h"
#include "support/SweepArrivalTruth.h"
#include "support/TransferFunctionRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

    using TransferFunctionRun::pushPaced;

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

        // The compensated peak sits irPreMs (5 ms) into the impulse window, untouched by
        // the fade-in, with the path's polarity.
        EXPECT_EQ (r.peakIndex, 240);
        ASSERT_EQ (r.impulse.size(), 240u + 7200u);
        EXPECT_NEAR (r.impulse[(size_t) r.peakIndex], sign, 0.01);
        EXPECT_NEAR (r.peakMs, 0.0f, 0.01f);
    }
}

// A direct sound 100 samples in and an echo of half its level 300 samples later. At a
// sample rate of 100 Hz the delay search covers only 30 samples, so the peak stays near
// sample 100 of the frame. The window still puts the peak 240 samples (2400 ms) in, with
// what precedes it in the circular frame, and the fade-in stops before the peak.
TEST (TransferFunctionAnalyser, ImpulseWindowKeepsAnEarlyPeak)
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
            meas[(size_t) i] -= 0.5f * ref[(size_t) (i - direct)];
        if (i >= direct + echo)
            meas[(size_t) i] -= 0.25f * ref[(size_t) (i - direct - echo)];
    }

    ASSERT_TRUE (TransferFunctionRun::feed (*analyser, ref, meas));
    const auto r = analyser->getResult();
    ASSERT_TRUE (r.valid);

    const int d = analyser->referenceDelay.load();
    ASSERT_GE (d, 0);
    ASSERT_LT (d, 30);
    EXPECT_NEAR (r.delayMs, direct * 1000.0 / rate, 1.0e-3);
    EXPECT_NEAR (r.peakMs, (direct - d) * 1000.0 / rate, 1.0);
    EXPECT_EQ (r.peakIndex, 240);
    ASSERT_EQ ((int) r.impulse.size(), 240 + 7200);
    EXPECT_NEAR (r.impulse[240], -1.0, 0.01);
    EXPECT_NEAR (r.impulse[240 + echo], -0.5, 0.01);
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
    EXPECT_NEAR (r.impulse[(size_t) r.peakIndex], 1.0f, 0.01f);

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

// Two panels reading one analyser: each sees every new result once, whichever reads
// first, and one reader's read never hides a result from the other.
TEST (TransferFunctionAnalyser, EveryReaderSeesEachNewResultOnce)
{
    auto analyser = TransferFunctionAnalyser::create();
    analyser->enabled = true;
    DelayedPath path (100, 1.0f);

    std::uint64_t first = analyser->publishedSequence(), second = first;
    TransferFunctionAnalyser::Snapshot snap;
    EXPECT_FALSE (analyser->takeResultIfNew (first, snap)) << "nothing published yet";

    for (int round = 0; round < 3; ++round)
    {
        const auto before = analyser->publishedSequence();
        std::vector<float> ref (8192), meas (8192);
        for (int pushed = 0; pushed < 20'000'000 && analyser->publishedSequence() == before; pushed += 8192)
        {
            path.next (ref.data(), meas.data(), 8192);
            pushPaced (*analyser, ref.data(), meas.data(), 8192);
        }
        ASSERT_GT (analyser->publishedSequence(), before);

        // An old-style reader clears the shared flag first; neither sequence reader cares.
        analyser->getResult();
        auto& early = round % 2 == 0 ? first : second;
        auto& late = round % 2 == 0 ? second : first;
        ASSERT_TRUE (analyser->takeResultIfNew (early, snap));
        EXPECT_TRUE (snap.valid);
        const auto read = early;
        if (analyser->takeResultIfNew (early, snap))
        {
            EXPECT_GT (early, read) << "only a newer result (the worker may still publish) counts again";
        }
        ASSERT_TRUE (analyser->takeResultIfNew (late, snap));
        EXPECT_TRUE (snap.valid);
        EXPECT_GT (late, before);
    }
}

// Independent truth: the interface latency, the acoustic path and the peak of the driver
// band's own response. The lag estimate may overshoot the arrival (a high-passed,
// inverted tweeter does), so the peak wraps to the end of the frame; the delay must still
// be the nearest one, with the polarity right at the peak, for every type above the
// subwoofer and at 10 to 40 dB SNR.
TEST (TransferFunctionAnalyser, CabinDelayIsNeverAFrameLate)
{
    struct Case { int driver; double metres; bool inverted; double snrDb; };
    for (const auto& c : { Case { 0, 0.84, true, 40.0 }, Case { 0, 1.21, true, 10.0 }, Case { 0, 1.63, false, 20.0 },
                           Case { 1, 0.98, true, 10.0 }, Case { 2, 1.12, false, 30.0 }, Case { 2, 2.05, true, 10.0 },
                           Case { 3, 1.70, true, 20.0 }, Case { 5, 0.92, true, 10.0 }, Case { 5, 2.73, false, 40.0 } })
    {
        auto scenario = SimulatedCarScenario::defaultCar();
        for (auto& sp : scenario.speakers)
            sp.connected = false;
        auto& sp = scenario.speakers[6];
        sp = SimulatedCarScenario::Speaker();
        sp.driverType = c.driver;
        sp.distanceMetres = c.metres;
        sp.inverted = c.inverted;
        scenario.noiseDbfs = 20.0 * std::log10 (0.5 / std::sqrt (3.0)) - c.snrDb;

        int latency = 0;
        const auto r = TransferFunctionRun::measureCabin (scenario, 6, 9, latency);
        ASSERT_TRUE (r.valid);
        const auto band = SweepArrivalTruth::bandPeak (c.driver, fs, 0.0, fs / 2.0);
        const double truth = latency + c.metres / scenario.speedOfSound * fs + band.offsetSamples;
        EXPECT_NEAR (r.delayMs * fs / 1000.0, truth, 1.0) << "driver " << c.driver << " at " << c.snrDb << " dB";
        EXPECT_EQ (r.impulse[(size_t) r.peakIndex] < 0.0f, c.inverted != band.negative) << "driver " << c.driver;
    }
}

// The direct sound survives the window, so the clarity read from the snapshot's impulse
// (from its peak on, as the acoustics panel does) matches that of the known path: an
// inverted direct sound 100 samples late and a sparse tail decaying 60 dB in 0.3 s, cut at
// 100 ms, with the acoustics panel's frame and window. The frame is long against the tail,
// since windowed frames weaken the late lags of any H1 estimate.
TEST (TransferFunctionAnalyser, ClarityFromTheSnapshotMatchesTheKnownImpulse)
{
    constexpr int delay = 100, tailEnd = 4800, length = 81920 + 4 * 32768;
    std::vector<float> path ((size_t) tailEnd, 0.0f);
    path[0] = -0.5f;
    juce::Random random (9);
    for (int k = 7; k < tailEnd; k += 7)
        path[(size_t) k] = (random.nextBool() ? 0.2f : -0.2f) * (float) std::pow (10.0, -3.0 * k / (0.3 * fs));

    std::vector<float> ref ((size_t) length), meas ((size_t) length, 0.0f);
    for (auto& v : ref)
        v = 2.0f * random.nextFloat() - 1.0f;
    for (int k = 0; k < tailEnd; ++k)
        if (path[(size_t) k] != 0.0f)
            for (int i = delay + k; i < length; ++i)
                meas[(size_t) i] += path[(size_t) k] * ref[(size_t) (i - delay - k)];

    auto analyser = TransferFunctionAnalyser::create();
    auto settings = analyser->getSettings();
    settings.fftOrder = 16;      // the acoustics panel's default frame and impulse window
    settings.irPreMs = 20.0f;
    settings.irPostMs = 1140.0f;
    settings.minFrames = 4;
    analyser->setSettings (settings);
    analyser->enabled = true;
    ASSERT_TRUE (TransferFunctionRun::feed (*analyser, ref, meas));
    const auto r = analyser->getResult();
    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.delayMs, delay * 1000.0 / fs, 1.0e-4);
    EXPECT_NEAR (r.impulse[(size_t) r.peakIndex], -1.0f, 0.01f);

    const auto truth = RoomAcoustics::clarity (path.data(), tailEnd, fs);
    const int count = (int) r.impulse.size() - r.peakIndex;
    const auto measured = RoomAcoustics::clarity (r.impulse.data() + r.peakIndex, count, fs);
    EXPECT_NEAR (measured.c50Db, truth.c50Db, 0.3);
    EXPECT_NEAR (measured.c80Db, truth.c80Db, 0.5);   // the later lags lose a little more
}
