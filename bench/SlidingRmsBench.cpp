#include "engine/SlidingRms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One meter push per audio block: 512 samples into a 0.5 s window at 48 kHz (the level
// panels) or a 1 s window (the loopback monitor). The figure is the average over many
// blocks, the sum's once-per-window recomputation included.
static void BM_SlidingRmsPush512 (benchmark::State& state)
{
    SlidingRms meter;
    meter.reset ((int) state.range (0));
    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * (float) std::sin (0.1 * (double) i);

    for (auto _ : state)
    {
        meter.push (block.data(), (int) block.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) block.size());
}
BENCHMARK (BM_SlidingRmsPush512)->Arg (24000)->Arg (48000)->Unit (benchmark::kMicrosecond);
