/*
 * Times three acoustic panel computations on synthetic input: impedance, waterfall and crossover
 * alignment. Input is built before each timing loop, and results go through DoNotOptimize so the
 * work is not removed.
 */
#include "panels/acoustics/ImpedanceAnalysis.h"
#include "panels/acoustics/WaterfallAnalysis.h"
#include "panels/acoustics/XoverAlignment.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One impedance computation at 48 kHz: two 2^18-point transforms over 96000 samples.
static void BM_ImpedanceCompute (benchmark::State& state)
{
    const auto sweep = ImpedanceAnalysis::makeSweep (48000.0);
    // The reference is the sweep scaled by 0.6, so the two signals differ by a constant factor.
    std::vector<float> reference (sweep.size());
    for (size_t i = 0; i < sweep.size(); ++i)
        reference[i] = 0.6f * sweep[i];
    for (auto _ : state)
    {
        const auto curve = ImpedanceAnalysis::compute (sweep, reference, sweep.size(), 48000.0, 10.0f);
        benchmark::DoNotOptimize (ImpedanceAnalysis::figures (curve));
    }
}
BENCHMARK (BM_ImpedanceCompute)->Unit (benchmark::kMillisecond);

// The largest waterfalls: 400 slices of 1024 points, or 40 of 8192.
static void BM_Waterfall (benchmark::State& state)
{
    std::vector<float> impulse (96000);
    // A sine near 993 Hz that decays by a factor of e every 4800 samples (100 ms).
    for (size_t i = 0; i < impulse.size(); ++i)
        impulse[i] = (float) (std::exp (-(double) i / 4800.0) * std::sin (0.13 * (double) i));
    // The window sets the slice count: 2000 / 5 gives 400 and 2000 / 50 gives 40.
    const float windowMs = (float) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (WaterfallAnalysis::compute (impulse, 48000.0, windowMs, 2000.0f));
}
BENCHMARK (BM_Waterfall)->Arg (5)->Arg (50)->Unit (benchmark::kMillisecond);

// The automatic crossover alignment: 1202 scores over the 320-point grid.
static void BM_XoverAutoSearch (benchmark::State& state)
{
    XoverAlignment::Measured m;
    for (int i = 0; i < 8193; ++i)
    {
        m.magDb.push_back (-0.001f * (float) i);
        // fmod keeps the sign, so -450 becomes -90.
        m.phaseDeg.push_back (std::fmod (-0.3f * (float) i, 360.0f));
    }
    const auto a = XoverAlignment::prepareChannel (m), b = XoverAlignment::prepareChannel (m);
    // Preparation and band finding stay outside the loop; the search alone is timed.
    const auto band = XoverAlignment::overlapBand (a, b);
    for (auto _ : state)
        benchmark::DoNotOptimize (XoverAlignment::search (a, b, band.lo, band.hi));
}
BENCHMARK (BM_XoverAutoSearch)->Unit (benchmark::kMillisecond);
