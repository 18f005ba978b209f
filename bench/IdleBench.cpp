#include "app/MainComponent.h"
#include "app/SorvexApplication.h"
#include "model/DataFolder.h"
#include "ui/DisplayPacing.h"
#include "ui/WindowSystemAtoms.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace juce
{
    // What MessageManager::runDispatchLoop runs: dispatches one message, waiting for it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
               + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
    }

    // Times any thread of the process gave up the processor to wait (timers, events, audio
    // blocks): the wake-ups an idle program should keep few.
    long long processWaits()
    {
        long long total = 0;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    total += std::stoll (line.substr (line.find (':') + 1));
        }
        return total;
    }

    // "window" is an empty window of the same kind and size: what the toolkit's own window
    // costs, the floor under every panel; "auto" is the workbench right after the chooser's
    // AUTO start (its first step, the AUTO bar and guide on screen).
    const char* const idlePanels[] = { "device", "manual", "session", "rta", "liveeq", "window", "auto" };

    struct EmptyWindow final : public juce::DocumentWindow
    {
        explicit EmptyWindow (juce::Rectangle<int> bounds)
            : juce::DocumentWindow ("idle", juce::Colours::black, juce::DocumentWindow::allButtons, true)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new juce::Component(), false);
            setBounds (bounds);
            setVisible (true);
        }
        void closeButtonPressed() override {}
    };

    // The message loop as the application runs it: wait in the event queue for the next
    // message. (JUCE's runDispatchLoopUntil polls every millisecond on Linux instead, and
    // those thousand wake-ups a second would be most of what this measures.)
    void runFor (int ms)
    {
        bool due = false;
        juce::Timer::callAfterDelay (ms, [&due] { due = true; });
        while (! due)
            juce::dispatchNextMessageOnSystemQueue (false);
    }
}

// The whole workbench left alone on screen: the application's own main window, visible on
// the (virtual) desktop so every repaint is really drawn and sent to the display, the main
// component on the simulated car (its real-time clock running, as when no sound card is
// present), one panel shown, nothing playing or recording. Each iteration runs the message
// loop for one second; "cpuPercent" is the CPU time of the whole process (every thread) in
// that time, as a share of one core; "wakesPerSecond" how often its threads woke (voluntary
// context switches of every thread per second). Needs a display (xvfb-run), like the application.
static void BM_IdleWorkbench (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ensureWindowSystemAtoms();
    paceUnratedDisplays();
    const auto folder = juce::File::createTempFile ("sorvex-idle-bench");
    folder.createDirectory();
    DataFolder::setOverride (folder);

    const juce::String key = idlePanels[state.range (0)];
    state.SetLabel (key.toStdString());
    {
        std::unique_ptr<juce::DocumentWindow> window;
        if (key == "window")
        {
            window = std::make_unique<EmptyWindow> (SorvexApplication::MainWindow::userArea()
                                                        .withSizeKeepingCentre (1440, 900));
        }
        else
        {
            window = std::make_unique<SorvexApplication::MainWindow> ("Sorvex", false);
            if (auto* main = dynamic_cast<MainComponent*> (window->getContentComponent()))
            {
                if (key == "auto")
                    main->startAutoMode (0);
                else
                    main->showPanel (key);
            }
        }
        window->toFront (true);

        // Start-up work (fonts, first paint, device start, the window manager's answers) is
        // over after a second and a half; the tooltips stop following a pointer that has
        // rested for three seconds. Idle is what follows.
        runFor (4000);
        if (! window->isShowing())
            state.SkipWithError ("the window is not on a display");

        double cpu = 0.0, wall = 0.0;
        long long waits = 0;
        for (auto _ : state)
        {
            const double cpuBefore = processCpuSeconds();
            const long long waitsBefore = processWaits();
            const auto start = std::chrono::steady_clock::now();
            runFor (1000);
            wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            cpu += processCpuSeconds() - cpuBefore;
            waits += processWaits() - waitsBefore;
        }
        state.counters["cpuPercent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
        state.counters["wakesPerSecond"] = wall > 0.0 ? (double) waits / wall : 0.0;
    }

    DataFolder::setOverride ({});
    folder.deleteRecursively();
}
BENCHMARK (BM_IdleWorkbench)->DenseRange (0, 6)->Iterations (8)->Unit (benchmark::kMillisecond)->UseRealTime();
