// Painting one sweep chart with every default channel measured: 19 curves of 131073 bins
// (the impulse chart: 19 impulses of 255 ms at 48 kHz) at 1296 × 682. One frame is 16 ms.
#include "model/ChannelCatalogue.h"
#include "panels/timealign/SweepChart.h"

#include "FreshProcess.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr int bins = 131073;
    constexpr double fs = 48000.0;

    ChartTrace makeTrace (SweepChartView::Mode mode, int channel, juce::Random& random)
    {
        ChartTrace t;
        t.colour = 0xff000000u | (juce::uint32) random.nextInt (0xffffff);
        t.label = "Channel " + juce::String (channel + 1);
        const double delayMs = 1.0 + 0.4 * channel;

        if (mode == SweepChartView::impulse)
        {
            const int n = (int) (0.255 * fs);
            const int peak = (int) (0.005 * fs);
            for (int i = 0; i < n; ++i)
            {
                const double t0 = (i - peak) / fs;
                const double decay = std::exp (-std::abs (t0) * 400.0);
                t.x.push_back ((float) (t0 * 1000.0 + delayMs));
                t.y.push_back ((float) (decay * std::cos (t0 * 2.0 * juce::MathConstants<double>::pi * 900.0)
                                        + 0.01 * (random.nextFloat() - 0.5f)));
            }
            return t;
        }

        const double spacing = fs * 0.5 / (bins - 1);
        for (int i = 1; i < bins; ++i)
        {
            const double hz = i * spacing;
            t.x.push_back ((float) hz);
            if (mode == SweepChartView::frequency)
            {
                t.y.push_back ((float) (-6.0 * std::log2 (1.0 + hz / (2000.0 + 500.0 * channel)) + 2.0 * (random.nextFloat() - 0.5f)));
            }
            else
            {
                // The as-measured phase: a turn every 1 / delay Hz, the most strokes a chart draws.
                const double degrees = std::fmod (-360.0 * hz * delayMs / 1000.0, 360.0);
                t.y.push_back ((float) (degrees < -180.0 ? degrees + 360.0 : degrees));
            }
        }
        return t;
    }

    /** With SORVEX_BENCH_DUMP set to a folder, the first picture of each mode goes there as
        a PNG, so a change to the drawing can be compared pixel by pixel with the one before. */
    void dumpPicture (const juce::Image& image, SweepChartView::Mode mode)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("SORVEX_BENCH_DUMP", {});
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            return;
        const auto file = juce::File (folder).getChildFile ("sweepchart_" + juce::String ((int) mode) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** A curve for every default channel. */
    std::vector<ChartTrace> channelCurves (SweepChartView::Mode mode)
    {
        const int channels = (int) ChannelCatalogue::instance().channels.size();
        juce::Random random (7);
        std::vector<ChartTrace> curves;
        for (int c = 0; c < channels; ++c)
            curves.push_back (makeTrace (mode, c, random));
        return curves;
    }

    /** A new chart that takes the curves over (none for an empty chart) and paints once. */
    std::unique_ptr<SweepChart> paintNewChart (SweepChartView::Mode mode, std::vector<ChartTrace> handed, juce::Image& image)
    {
        auto chart = std::make_unique<SweepChart>();
        chart->setMode (mode);
        chart->setSize (image.getWidth(), image.getHeight());
        for (size_t c = 0; c < handed.size(); ++c)
            chart->setTrace ("ch" + juce::String ((int) c).paddedLeft ('0', 2), std::move (handed[c]));
        juce::Graphics g (image);
        chart->paintEntireComponent (g, false);
        return chart;
    }
}

static void BM_SweepChartPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto mode = (SweepChartView::Mode) state.range (0);
    const int channels = (int) ChannelCatalogue::instance().channels.size();

    SweepChart chart;
    chart.setMode (mode);
    chart.setSize (1296, 682);
    juce::Random random (7);
    for (int c = 0; c < channels; ++c)
        chart.setTrace ("ch" + juce::String (c).paddedLeft ('0', 2), makeTrace (mode, c, random));

    juce::Image image (juce::Image::RGB, 1296, 682, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    state.counters["channels"] = channels;
    state.SetLabel (mode == SweepChartView::impulse ? "impulse" : mode == SweepChartView::frequency ? "magnitude" : "phase as measured");
}
BENCHMARK (BM_SweepChartPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_SweepChartDecimate (benchmark::State& state)
{
    juce::Random random (7);
    const auto trace = makeTrace (SweepChartView::frequency, 3, random);
    const auto view = SweepChartView::homeView (SweepChartView::frequency);
    const auto plot = SweepChartView::plotArea (1296, 682);
    const auto blocks = SweepChartView::BlockExtremes::of (trace.x.data(), trace.y.data(), (int) trace.x.size());
    for (auto _ : state)
        benchmark::DoNotOptimize (SweepChartView::decimate (SweepChartView::frequency, view, plot, trace.x.data(), trace.y.data(),
                                                            (int) trace.x.size(), SweepChartView::Order::ascending, &blocks));
}
BENCHMARK (BM_SweepChartDecimate)->Unit (benchmark::kMicrosecond);

// The first picture of a new chart as the user meets it: 19 curves handed to a chart that
// has never painted (moved in, as the time-alignment panel does after a measurement), then
// one paint, in a process that has drawn such a chart before (the running application has
// drawn text, curves and charts long before this measurement). The curves are made and
// copied before the clock runs; the summaries the chart builds from them and the paint are
// timed in CPU time of the process, which a loaded machine does not inflate as it does
// wall time.
static void BM_SweepChartFirstPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto mode = (SweepChartView::Mode) state.range (0);
    const int channels = (int) ChannelCatalogue::instance().channels.size();

    const auto curves = channelCurves (mode);
    juce::Image image (juce::Image::RGB, 1296, 682, true);
    paintNewChart (mode, curves, image);

    for (auto _ : state)
    {
        auto handed = curves;
        const double cpuBefore = FreshProcess::processCpuSeconds();
        const auto painted = paintNewChart (mode, std::move (handed), image);
        benchmark::ClobberMemory();
        state.SetIterationTime (FreshProcess::processCpuSeconds() - cpuBefore);
    }
    dumpPicture (image, mode);
    state.counters["channels"] = channels;
    state.SetLabel (mode == SweepChartView::impulse ? "impulse" : mode == SweepChartView::frequency ? "magnitude" : "phase as measured");
}
BENCHMARK (BM_SweepChartFirstPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseManualTime();

// The first chart of 19 curves a process ever draws, as after opening a measured session
// in a freshly started workbench: the process has drawn text and an empty chart (the
// screen as it opens), never curves, so the summaries' and the renderer's first large
// allocations fall into this paint. Timed in a process of its own, CPU time of every thread.
namespace
{
    void firstChartOfTheProcess (SweepChartView::Mode mode, const std::function<void (const std::function<void()>&)>& measure)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        auto curves = channelCurves (mode);
        juce::Image image (juce::Image::RGB, 1296, 682, true);
        paintNewChart (mode, {}, image);
        std::unique_ptr<SweepChart> painted;
        measure ([&] { painted = paintNewChart (mode, std::move (curves), image); });
    }

    const bool firstChartJobs = FreshProcess::add ("first-chart-impulse", [] (const auto& measure) { firstChartOfTheProcess (SweepChartView::impulse, measure); })
                                && FreshProcess::add ("first-chart-magnitude", [] (const auto& measure) { firstChartOfTheProcess (SweepChartView::frequency, measure); })
                                && FreshProcess::add ("first-chart-phase", [] (const auto& measure) { firstChartOfTheProcess (SweepChartView::phase, measure); });
}

static void BM_SweepChartFirstPaintFreshProcess (benchmark::State& state)
{
    const char* jobs[] = { "first-chart-impulse", "first-chart-magnitude", "first-chart-phase" };
    FreshProcess::timeEachRun (state, jobs[state.range (0)]);
    state.SetLabel (state.range (0) == 0 ? "impulse" : state.range (0) == 1 ? "magnitude" : "phase as measured");
}
BENCHMARK (BM_SweepChartFirstPaintFreshProcess)->Arg (0)->Arg (1)->Arg (2)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
