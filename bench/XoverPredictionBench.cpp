#include "dsp/XoverResponse.h"

#include <benchmark/benchmark.h>

// One crossover prediction as the panel makes it on every control change while a slider
// is dragged: both filters at their steepest (four sections each) and four bands.
static void XoverPrediction (benchmark::State& state)
{
    XoverSettings s;
    s.hpfHz = 80.0f;   s.hpfSlope = 48; s.hpfType = 2;
    s.lpfHz = 3000.0f; s.lpfSlope = 42; s.lpfType = 1;
    s.peqs = { PeqBand { 120.0f, -3.0f, 2.0f }, PeqBand { 500.0f, 2.0f, 1.0f },
               PeqBand { 1200.0f, -4.0f, 3.0f }, PeqBand { 2500.0f, 1.5f, 0.7f } };
    for (auto _ : state)
        benchmark::DoNotOptimize (predictXoverResponse (s, 48000.0));
}
BENCHMARK (XoverPrediction)->Unit (benchmark::kMicrosecond);
