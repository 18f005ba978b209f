#include "CarSweepCapture.h"
#include "dsp/SweepDsp.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The analysis of one time-alignment recording at 48 kHz, as the message thread runs it when
// a capture is complete: 0.3 s of pre-roll, the sweep at 0.7 of full scale through the
// simulated car's front-left speaker, 0.5 s of tail.
namespace
{
    constexpr double fs = 48000.0;

    struct Capture
    {
        LogSweep sweep;
        std::vector<float> recording, preRoll;
    };

    Capture makeCapture (int seconds)
    {
        Capture c;
        c.sweep = LogSweep (fs, seconds * 1000, 20.0, 20000.0);

        const int preRoll = (int) (0.3 * fs), tail = (int) (0.5 * fs);
        const auto mic = recordSweepOnCar (c.sweep, 0, preRoll, preRoll + (int) c.sweep.sweep.size() + tail);

        c.preRoll.assign (mic.begin(), mic.begin() + preRoll);
        c.recording.assign (mic.begin() + preRoll, mic.end());
        return c;
    }

    const Capture& capture (int seconds)
    {
        static std::map<int, Capture> captures;
        auto it = captures.find (seconds);
        if (it == captures.end())
            it = captures.emplace (seconds, makeCapture (seconds)).first;
        return it->second;
    }

    void writeFloats (const juce::File& file, const std::vector<float>& data)
    {
        file.replaceWithData (data.data(), data.size() * sizeof (float));
    }

    /** With SORVEX_BENCH_DUMP set to a folder, the inputs and the impulse go there as raw
        float32, so bench/fftconvolve_compare.py can time scipy on exactly the same data. */
    void dumpForComparison (int seconds, const SweepImpulse& ir)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("SORVEX_BENCH_DUMP", {});
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            return;
        const juce::File dir (folder);
        const auto& c = capture (seconds);
        writeFloats (dir.getChildFile ("recording_" + juce::String (seconds) + "s.f32"), c.recording);
        writeFloats (dir.getChildFile ("inverse_" + juce::String (seconds) + "s.f32"), c.sweep.inverse);
        writeFloats (dir.getChildFile ("impulse_" + juce::String (seconds) + "s.f32"), ir.impulse);
    }
}

static void BM_SweepDeconvolve (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const auto& c = capture (seconds);
    SweepImpulse ir;
    for (auto _ : state)
    {
        ir = SweepDsp::deconvolve (c.recording, c.sweep);
        benchmark::DoNotOptimize (ir.impulse.data());
    }
    dumpForComparison (seconds, ir);
    state.counters["M"] = (double) ir.impulse.size();
}
BENCHMARK (BM_SweepDeconvolve)->Arg (1)->Arg (5)->Unit (benchmark::kMillisecond);

// Everything the time-alignment analysis computes from one capture: impulse, peak,
// magnitude spectrum around the arrival, impulse SNR, octave-band SNR and level advice.
static void BM_SweepAnalysis (benchmark::State& state)
{
    const auto& c = capture ((int) state.range (0));
    float peak = 0.0f;
    for (float v : c.recording)
        peak = std::max (peak, std::abs (v));

    for (auto _ : state)
    {
        const auto ir = SweepDsp::deconvolve (c.recording, c.sweep);
        const auto spectrum = SweepDsp::windowedSpectrum (ir.impulse, ir.peakIndex, 8192, 16384);
        const float snr = SweepDsp::impulseSnrDb (ir.impulse, ir.peakIndex, fs, c.preRoll, c.sweep.inverse);
        const auto bands = SweepDsp::bandSnr (ir.impulse, ir.peakIndex, fs, c.preRoll, c.sweep.inverse);
        const auto advice = SweepDsp::levelAdvice (peak, snr);
        benchmark::DoNotOptimize (spectrum.data());
        benchmark::DoNotOptimize (bands.data());
        benchmark::DoNotOptimize (advice);
    }
}
BENCHMARK (BM_SweepAnalysis)->Arg (1)->Arg (5)->Unit (benchmark::kMillisecond);
