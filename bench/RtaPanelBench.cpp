#include "panels/live/RTAPanel.h"
#include "ui/Motion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One timer tick of the real-time analyser at 48 kHz with every display option on:
// 1/6-octave smoothing, peak hold, an NC curve, a target with its deviation and advice,
// calibration, the spectrogram, and "누적" averaging holding the frames of range(0)
// earlier ticks (18182 = ten minutes at 33 ms). The tick should cost the same whatever
// the averaging holds.
static void BM_RtaTimerTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    animationsEnabled = false;

    AudioEngine engine;
    auto panel = std::make_unique<RTAPanel> (engine);
    panel->setSize (1440, 804);

    // The microphone hears pink-ish noise: a full analyser frame.
    juce::Random random (3);
    std::vector<float> block (16384);
    double state1 = 0.0;
    for (auto& s : block)
    {
        state1 = 0.98 * state1 + 0.02 * (2.0 * random.nextDouble() - 1.0);
        s = (float) (4.0 * state1);
    }
    engine.inputAnalyser->push (block.data(), (int) block.size());

    panel->setCalibration (true, 110.0f);
    panel->setTargetCurve ({ 20.0f, 200.0f, 1000.0f, 20000.0f }, { 6.0f, 0.0f, 0.0f, -6.0f });
    panel->ncBox.setSelectedId (7, juce::sendNotificationSync);
    panel->peakHoldButton.triggerClick();
    panel->averagingChoice.setSelected (2, true);
    panel->timerCallback();

    const auto held = (int) state.range (0);
    for (int i = 0; i < held; ++i)
        panel->average.add (panel->displayCurve);

    for (auto _ : state)
    {
        panel->timerCallback();
        benchmark::DoNotOptimize (panel->average.mean().data());
    }

    state.counters["framesHeld"] = (double) panel->average.frameCount();
    panel.reset();
    animationsEnabled = true;
}
BENCHMARK (BM_RtaTimerTick)->Arg (0)->Arg (18182)->Unit (benchmark::kMicrosecond)->Iterations (2000);
