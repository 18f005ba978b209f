#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"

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
