#include "CarSweepCapture.h"

#include "panels/image/ChannelCenterAnalysis.h"
#include "panels/image/ImagingAnalysis.h"

#include <benchmark/benchmark.h>

// What the imaging panel does on the message thread when a side ends: the analysis of one
// recording of the default 5 s sweep plus 0.5 s through the built-in car at 48 kHz.
static void ImagingSideAnalysis (benchmark::State& state)
{
    const LogSweep sweep (48000.0, (int) state.range (0) * 1000, 20.0, 20000.0);
    const auto recording = recordSweepOnCar (sweep, 0, 0, (int) sweep.sweep.size() + 24000);
    const auto grid = Imaging::frequencyGrid (3);
    for (auto _ : state)
        benchmark::DoNotOptimize (Imaging::analyseSide (recording, sweep, 48000.0, grid, 3));
}
BENCHMARK (ImagingSideAnalysis)->Arg (5)->Arg (60)->Unit (benchmark::kMillisecond);

// What the channel-centre panel does at the end of each pass: the correlation of 2.1 s of
// recording with the 0.6 s burst (131072-point transforms at 48 kHz).
static void ChannelCenterPassAnalysis (benchmark::State& state)
{
    const auto burst = ChannelCenter::makeMatchedNoise (48000.0);
    std::vector<float> recording (3 * burst.size() + 14400, 0.0f);
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < burst.size(); ++i)
            recording[100 + k * burst.size() + i] = 0.5f * burst[i];
    for (auto _ : state)
        benchmark::DoNotOptimize (ChannelCenter::analyse (recording, burst, 48000.0));
}
BENCHMARK (ChannelCenterPassAnalysis)->Unit (benchmark::kMillisecond);
