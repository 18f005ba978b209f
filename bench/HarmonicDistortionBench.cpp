#include "dsp/HarmonicDistortion.h"

#include <benchmark/benchmark.h>

#include <vector>

// The swept-distortion analysis of one recording, with the sweep's own floor computed in the
// call or beforehand (once per sweep): Arg is the sweep length in seconds at 48 kHz.
namespace
{
    struct Distorted
    {
        LogSweep sweep;
        SweepImpulse ir;

        explicit Distorted (int seconds) : sweep (48000.0, seconds * 1000, 20.0, 20000.0)
        {
            std::vector<float> recording (sweep.sweep.size() + 24000, 0.0f);
            for (size_t i = 0; i < sweep.sweep.size(); ++i)
            {
                const float x = 0.5f * sweep.sweep[i];
                recording[i] = x + 0.02f * x * x + 0.01f * x * x * x;
            }
            ir = SweepDsp::deconvolve (recording, sweep);
        }
    };

    void BM_HarmonicDistortionWithFloor (benchmark::State& state)
    {
        const Distorted d ((int) state.range (0));
        for (auto _ : state)
            benchmark::DoNotOptimize (SweepDsp::harmonicDistortion (d.ir, d.sweep));
    }
    BENCHMARK (BM_HarmonicDistortionWithFloor)->Arg (1)->Arg (5)->Unit (benchmark::kMillisecond);

    void BM_HarmonicDistortionFloorGiven (benchmark::State& state)
    {
        const Distorted d ((int) state.range (0));
        const auto floor = SweepDsp::harmonicFloor (d.sweep);
        for (auto _ : state)
            benchmark::DoNotOptimize (SweepDsp::harmonicDistortion (d.ir, d.sweep, floor));
    }
    BENCHMARK (BM_HarmonicDistortionFloorGiven)->Arg (1)->Arg (5)->Unit (benchmark::kMillisecond);
}
