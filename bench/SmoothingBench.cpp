#include "dsp/SpectrumSmoothing.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    std::vector<float> measuredLooking (int n)
    {
        juce::Random random (5);
        std::vector<float> x ((size_t) n);
        for (int k = 0; k < n; ++k)
            x[(size_t) k] = (float) (-3.0 * std::log2 (1.0 + k) + 12.0 * (random.nextDouble() - 0.5));
        return x;
    }

    // The form smoothSpectrum had before: prefix sums too, but std::pow and std::log10 for
    // every bin and fresh buffers for every call. Kept here to be timed side by side.
    void smoothWithPowAndLog (std::vector<float>& x, float widthOctaves)
    {
        const int n = (int) x.size();
        std::vector<double> prefix ((size_t) n + 1, 0.0);
        for (int k = 0; k < n; ++k)
            prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, x[(size_t) k] / 10.0);
        const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
        for (int i = 1; i < n; ++i)
        {
            const int lo = (int) std::clamp (a * i, 1.0, (double) (n - 1)), hi = (int) std::clamp (b * i, 1.0, (double) (n - 1));
            if (hi > lo)
                x[(size_t) i] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
        }
    }

    void writeFloats (const juce::File& file, const std::vector<float>& values)
    {
        file.replaceWithData (values.data(), values.size() * sizeof (float));
    }

    /** With SORVEX_BENCH_DUMP set to a folder, the input and its smoothed form go there as
        raw float32, so bench/smoothing_compare.py can check and time numpy on the same data. */
    void dumpForComparison (const std::vector<float>& input)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("SORVEX_BENCH_DUMP", {});
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            return;
        const juce::File dir (folder);
        const juce::String n (input.size());
        auto smoothed = input;
        smoothSpectrum (smoothed, 1.0f / 3.0f);
        writeFloats (dir.getChildFile ("smoothing_in_" + n + ".f32"), input);
        writeFloats (dir.getChildFile ("smoothing_out_" + n + ".f32"), smoothed);
    }

    template <typename Smooth>
    void run (benchmark::State& state, Smooth smooth)
    {
        const auto input = measuredLooking ((int) state.range (0));
        auto x = input;
        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), x.begin());
            smooth (x, 1.0f / 3.0f);
            benchmark::DoNotOptimize (x.data());
        }
    }
}

// Third-octave smoothing of a spectrum of 8193 bins (the live analysers) and 65537 bins
// (a sweep's curve), as every panel's curve takes it. bench/smoothing_compare.py times
// numpy doing the same job on the same input.
static void BM_SmoothSpectrum (benchmark::State& state)
{
    run (state, [] (auto& x, float w) { smoothSpectrum (x, w); });
    dumpForComparison (measuredLooking ((int) state.range (0)));
}
static void BM_SmoothSpectrumPowLog (benchmark::State& state) { run (state, smoothWithPowAndLog); }
BENCHMARK (BM_SmoothSpectrum)->Arg (8193)->Arg (65537)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SmoothSpectrumPowLog)->Arg (8193)->Arg (65537)->Unit (benchmark::kMicrosecond);
