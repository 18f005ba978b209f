#include "engine/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<float> block512()
    {
        std::vector<float> block (512);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.5f * (float) std::sin (0.1 * (double) i);
        return block;
    }
}

// One engine push: a 512-sample block at 48 kHz into a full 16384-point analyser. The
// audio thread only copies the block into the ring.
static void BM_SpectrumAnalyserPush512 (benchmark::State& state)
{
    SpectrumAnalyser analyser (16384);
    const auto block = block512();
    for (int i = 0; i < 40; ++i)
        analyser.push (block.data(), (int) block.size());

    for (auto _ : state)
    {
        analyser.push (block.data(), (int) block.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_SpectrumAnalyserPush512)->Unit (benchmark::kMicrosecond);

// A push followed by one read: the window, the real FFT and 8193 logarithms that the
// reader's thread pays once per new block it reads (the audio thread paid it for every
// block when the push transformed).
static void BM_SpectrumAnalyserPushAndRead512 (benchmark::State& state)
{
    SpectrumAnalyser analyser (16384);
    const auto block = block512();
    for (int i = 0; i < 40; ++i)
        analyser.push (block.data(), (int) block.size());

    std::vector<float> spectrum;
    for (auto _ : state)
    {
        analyser.push (block.data(), (int) block.size());
        benchmark::DoNotOptimize (analyser.getSpectrum (spectrum));
    }
}
BENCHMARK (BM_SpectrumAnalyserPushAndRead512)->Unit (benchmark::kMicrosecond);
