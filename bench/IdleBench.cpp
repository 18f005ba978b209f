#include "app/MainComponent.h"
#include "model/DataFolder.h"
#include "ui/Motion.h"
#include "ui/WindowSystemAtoms.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace
{
    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
               + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
    }

    const char* const idlePanels[] = { "device", "manual", "session", "rta", "liveeq" };
}

// The whole workbench left alone: the main component on the simulated car (its real-time
// clock running, as when no sound card is present), one panel shown, nothing playing or
// recording. Each iteration runs the message loop for one second; "cpuPercent" is the
// CPU time of the whole process (every thread) in that time, as a share of one core.
// Needs a display (xvfb-run), like the application.
static void BM_IdleWorkbench (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ensureWindowSystemAtoms();
    const auto folder = juce::File::createTempFile ("sorvex-idle-bench");
    folder.createDirectory();
    DataFolder::setOverride (folder);

    {
        MainComponent main;
        main.setSize (1440, 900);
        main.showPanel (idlePanels[state.range (0)]);
        state.SetLabel (idlePanels[state.range (0)]);

        // Start-up work (fonts, first paint, device start) is over after a second.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

        double cpu = 0.0, wall = 0.0;
        for (auto _ : state)
        {
            const double cpuBefore = processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
            wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            cpu += processCpuSeconds() - cpuBefore;
        }
        state.counters["cpuPercent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    }

    DataFolder::setOverride ({});
    folder.deleteRecursively();
}
BENCHMARK (BM_IdleWorkbench)->DenseRange (0, 4)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
