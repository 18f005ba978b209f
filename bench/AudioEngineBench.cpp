#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"
#include "support/Mp3Files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
}

// The engine's audio callback at 48 kHz with 512-sample blocks and everything on: pink
// noise, both 16384-point spectrum analysers, the transfer-function feed, a live EQ with
// all 31 bands active and a crossover preview (two Linkwitz-Riley cascades and three
// parametric bands). The device is opened with the manual clock and never pumped, so
// only the engine's callback is timed. "realTimePercent" is the callback's share of one
// core: wall time per block over the block's duration; "cpuPercent" the same in the
// thread's CPU time, which a loaded machine does not inflate; "p99BlockPercent" the wall
// time of the slowest block in a hundred, the one that decides whether a block is late.
static void BM_AudioEngineCallback48k512 (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    AudioEngine engine;
    engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (
        SimulatedCarDevice::Clock::manual, SimulatedCarScenario::anechoic()));
    engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
    engine.initialise();

    auto* device = engine.deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->getCurrentBufferSizeSamples() != blockSize
        || device->getCurrentSampleRate() != sampleRate)
    {
        state.SkipWithError ("the simulated device did not open at 48 kHz / 512");
        return;
    }

    float gains[AudioEngine::numLiveEqBands];
    for (int i = 0; i < AudioEngine::numLiveEqBands; ++i)
        gains[i] = (i % 2 == 0 ? 1.5f : -2.0f);
    engine.setLiveEq (gains);
    engine.liveEqEnabled = true;
    engine.setCrossover (80.0f, 24, 0, 5000.0f, 24, 0,
                         { { 120.0f, -3.0f, 2.0f }, { 900.0f, 2.0f, 1.0f }, { 3500.0f, -4.0f, 4.0f } });
    engine.crossoverEnabled = true;
    engine.acquireTransferFunction();
    engine.setNoiseSeed (1);
    engine.startOutput (1);

    juce::Random random (3);
    std::vector<float> mic (blockSize), loop (blockSize), out0 (blockSize), out1 (blockSize);
    for (auto& v : mic)
        v = 0.1f * (2.0f * random.nextFloat() - 1.0f);
    const float* ins[] = { mic.data(), loop.data() };
    float* outs[] = { out0.data(), out1.data() };

    // Fill both analysers so every block pays for its full spectra.
    for (int i = 0; i < 40; ++i)
        engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, blockSize, {});

    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 20);
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto blockStart = start;
    for (auto _ : state)
    {
        engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, blockSize, {});
        benchmark::ClobberMemory();
        const auto now = std::chrono::steady_clock::now();
        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back (std::chrono::duration<double> (now - blockStart).count());
        blockStart = now;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = threadCpuSeconds() - cpuStart;

    if (state.iterations() > 0)
    {
        const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realTimePercent"] = 100.0 * elapsed.count() / audioSeconds;
        state.counters["cpuPercent"] = 100.0 * cpu / audioSeconds;
        const auto p99 = blockSeconds.begin() + (long) (blockSeconds.size() * 99 / 100);
        std::nth_element (blockSeconds.begin(), p99, blockSeconds.end());
        state.counters["p99BlockPercent"] = 100.0 * *p99 / (blockSize / sampleRate);
    }
    engine.shutdown();
}
BENCHMARK (BM_AudioEngineCallback48k512)->Unit (benchmark::kMicrosecond);

// How long a chosen music file holds the message thread: five minutes of stereo MP3 at
// 44.1 kHz (lame, 192 kbit/s), whose full scan for its true length is the slow part. Arg 0
// opens it on the message thread (loadFile), arg 1 in the background (loadFileInBackground).
// "messageThreadMs" is the longest single stretch the message loop could not answer while
// the file arrived (for arg 0 the whole loadFile); "arrivalMs" the time until it is in place.
static void BM_LoadFiveMinuteMp3 (benchmark::State& state)
{
    static const juce::File mp3 = [] {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvex-bench-5min.mp3");
        if (! file.existsAsFile())
        {
            const auto error = Mp3Files::encode (Mp3Files::source (44100.0, 2, 300 * 44100), 44100.0, file, { "-b", "192" });
            if (error.isNotEmpty())
                return juce::File();
        }
        return file;
    }();
    if (mp3 == juce::File())
    {
        state.SkipWithError ("lame could not make the MP3");
        return;
    }

    auto* messages = juce::MessageManager::getInstance();
    AudioEngine engine;
    double longestMs = 0.0, arrivalMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto msSince = [] (std::chrono::steady_clock::time_point from)
        { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - from).count(); };
        double longest = 0.0;
        if (state.range (0) == 0)
        {
            engine.loadFile (mp3);
            longest = msSince (start);
        }
        else
        {
            bool arrived = false;
            engine.loadFileInBackground (mp3, [&arrived] (bool) { arrived = true; });
            longest = msSince (start);
            while (! arrived)
            {
                // Each turn of the loop waits up to 1 ms for a message: what is beyond that
                // is a message that held it.
                const auto turn = std::chrono::steady_clock::now();
                messages->runDispatchLoopUntil (1);
                longest = std::max (longest, msSince (turn) - 1.0);
            }
        }
        longestMs = std::max (longestMs, longest);
        arrivalMs += msSince (start);
    }
    state.counters["messageThreadMs"] = longestMs;
    state.counters["arrivalMs"] = arrivalMs / (double) std::max<benchmark::IterationCount> (1, state.iterations());
}
BENCHMARK (BM_LoadFiveMinuteMp3)->Arg (0)->Arg (1)->Iterations (10)->Unit (benchmark::kMillisecond);
