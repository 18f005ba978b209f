#include "panels/acoustics/ThdMeasurement.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One 500 ms tick of the THD meter: half a second at 48 kHz, a 32768-point spectrum and
// the band sums of nine harmonics (or four sideband pairs).
static std::vector<float> halfSecondTone()
{
    std::vector<float> x (24000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        x[i] = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t)
                        + 0.002 * std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * t));
    }
    return x;
}

static void BM_ThdTick (benchmark::State& state)
{
    const auto x = halfSecondTone();
    for (auto _ : state)
        benchmark::DoNotOptimize (ThdMeasurement::analyseThd (x, 1000.0, 48000.0));
}
BENCHMARK (BM_ThdTick)->Unit (benchmark::kMillisecond);

static void BM_ImdTick (benchmark::State& state)
{
    const auto x = halfSecondTone();
    for (auto _ : state)
        benchmark::DoNotOptimize (ThdMeasurement::analyseImd (x, 1000.0, 60.0, 48000.0));
}
BENCHMARK (BM_ImdTick)->Unit (benchmark::kMillisecond);
