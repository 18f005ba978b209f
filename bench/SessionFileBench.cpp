#include "model/SessionFile.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A session as the time-alignment panel fills it with 1 s sweeps at 48 kHz: per channel a
// 255 ms impulse and magnitude and phase on a 262144-point grid (131073 bins), current and
// baseline results.
Session::Data measuredSession (int channels)
{
    Session::Data d;
    for (int c = 0; c < channels; ++c)
    {
        ChannelMeasurement m;
        m.id = "ch" + juce::String (c);
        m.ir.resize (12240);
        m.magDb.resize (131073);
        m.phaseDeg.resize (131073);
        for (size_t i = 0; i < m.ir.size(); ++i)
            m.ir[i] = std::exp (-(float) i * 0.001f) * std::sin ((float) i * (0.1f + 0.01f * (float) c));
        for (size_t i = 0; i < m.magDb.size(); ++i)
        {
            m.magDb[i] = -6.0f * std::sin ((float) i * 1.0e-4f);
            m.phaseDeg[i] = std::fmod ((float) i * 0.37f, 360.0f) - 180.0f;
        }
        d.channels.push_back (m);
        d.baseline.push_back (m);
    }
    return d;
}

/** With SORVEX_BENCH_DUMP set to a folder, the saved file goes there too, so
    bench/session_json_compare.py can time Python's json on exactly the same file. */
void dumpForComparison (const juce::File& file, int channels)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("SORVEX_BENCH_DUMP", {});
    if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
        file.copyFileTo (juce::File (folder).getChildFile ("session_" + juce::String (channels) + ".sorvex"));
}

void rate (benchmark::State& state, const juce::File& file)
{
    const double megabytes = (double) file.getSize() / 1.0e6;
    state.counters["fileMB"] = megabytes;
    state.counters["MBps"] = benchmark::Counter (megabytes * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void SessionFileSave (benchmark::State& state)
{
    const auto data = measuredSession ((int) state.range (0));
    const auto file = juce::File::createTempFile ("sorvex");
    juce::String error;
    for (auto _ : state)
        benchmark::DoNotOptimize (Session::save (data, file, error));
    rate (state, file);
    dumpForComparison (file, (int) state.range (0));
    file.deleteFile();
}

void SessionFileLoad (benchmark::State& state)
{
    const auto file = juce::File::createTempFile ("sorvex");
    juce::String error;
    Session::save (measuredSession ((int) state.range (0)), file, error);
    for (auto _ : state)
    {
        Session::Data d;
        benchmark::DoNotOptimize (Session::load (d, file, error));
    }
    rate (state, file);
    file.deleteFile();
}

// 200 MB of random bytes chosen as a session: refused as soon as its first bytes are read.
void SessionFileLoadRandomBytes (benchmark::State& state)
{
    const auto file = juce::File::createTempFile ("sorvex");
    {
        juce::FileOutputStream out (file);
        juce::Random random (7);
        std::vector<juce::int64> block (1 << 17);
        for (int i = 0; i < 200; ++i)
        {
            for (auto& word : block)
                word = random.nextInt64();
            out.write (block.data(), block.size() * sizeof (juce::int64));
        }
    }
    juce::String error;
    for (auto _ : state)
    {
        Session::Data d;
        benchmark::DoNotOptimize (Session::load (d, file, error));
    }
    state.counters["fileMB"] = (double) file.getSize() / 1.0e6;
    file.deleteFile();
}
}

BENCHMARK (SessionFileSave)->Arg (8)->Arg (19)->Unit (benchmark::kMillisecond);
BENCHMARK (SessionFileLoad)->Arg (8)->Arg (19)->Unit (benchmark::kMillisecond);
BENCHMARK (SessionFileLoadRandomBytes)->Unit (benchmark::kMillisecond);
