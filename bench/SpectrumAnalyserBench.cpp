#include "engine/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One engine push: a 512-sample block at 48 kHz into a full 16384-point analyser
// (ring copy, window, real FFT and 8193 logarithms).
static void BM_SpectrumAnalyserPush512 (benchmark::State& state)
{
    SpectrumAnalyser analyser (16384);
    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * (float) std::sin (0.1 * (double) i);

    for (int i = 0; i < 40; ++i)
        analyser.push (block.data(), (int) block.size());

    for (auto _ : state)
    {
        analyser.push (block.data(), (int) block.size());
        benchmark::ClobberMemory();
    }

}
BENCHMARK (BM_SpectrumAnalyserPush512)->Unit (benchmark::kMicrosecond);
