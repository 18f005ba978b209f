#include "engine/AudioEngine.h"
#include "engine/HeardLevels.h"
#include "engine/SoundLevelMeter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

// What listening to the microphone costs while nothing is shown: the sound meter's
// callback (A-weighting into its ring; its generator and response analyser are off), and
// the engine's half-second levels alone, one 512-sample block at 48 kHz per iteration. Counter realTimePercent: the share of one core at that block rate.
namespace
{
    std::vector<float> noiseBlock()
    {
        std::vector<float> block (512);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 1.0e-4f * (float) std::sin (0.37 * (double) i * (double) i);
        return block;
    }

    void reportRealTime (benchmark::State& state, std::chrono::steady_clock::time_point start)
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (state.iterations() > 0)
            state.counters["realTimePercent"] = 100.0 * elapsed.count() / ((double) state.iterations() * 512.0 / 48000.0);
        state.SetItemsProcessed (state.iterations() * 512);
    }
}

static void BM_SoundMeterHiddenCallback512 (benchmark::State& state)
{
    AudioEngine engine;
    SoundLevelMeter meter (engine);
    meter.prepare (48000.0, 512);
    auto block = noiseBlock();
    const float* inputs[] { block.data() };
    std::vector<float> out0 (512), out1 (512);
    float* outputs[] { out0.data(), out1.data() };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        meter.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, 512, {});
        benchmark::ClobberMemory();
    }
    reportRealTime (state, start);
}
BENCHMARK (BM_SoundMeterHiddenCallback512)->Unit (benchmark::kMicrosecond);

static void BM_HeardLevelsPush512 (benchmark::State& state)
{
    HeardLevels heard;
    heard.reset (48000.0);
    auto block = noiseBlock();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        heard.push (block.data(), 512);
        benchmark::ClobberMemory();
    }
    reportRealTime (state, start);
}
BENCHMARK (BM_HeardLevelsPush512)->Unit (benchmark::kMicrosecond);
