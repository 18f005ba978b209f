#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureHandOff.h"
#include "dsp/HarmonicDistortion.h"
#include "model/SessionData.h"
#include "panels/acoustics/DistortionChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** Swept harmonic distortion and rub & buzz of one loudspeaker: one exponential sweep to a
    chosen output (or all), the recording deconvolved and split into the harmonic impulse
    responses, shown as a chart, a headline, a table and a status text.

    Threads: the callback records into a buffer reserved before it is registered and, when
    the sweep and its tail are in, hands the end over to the message thread without
    allocating; there the callback is removed and the analysis runs. The hand-over carries a
    generation and lives and dies with the panel, so a stop (or a new start) or a deleted
    panel turns a pending one into nothing. A run that gets no microphone blocks ends 2 s
    after its recording should have. */
class DistortionPanel final : public juce::Component,
                              public juce::Timer,
                              public juce::AudioIODeviceCallback,
                              public PanelActivity,
                              public KeepInSight,
                              public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    explicit DistortionPanel (AudioEngine& engine);
    ~DistortionPanel() override;

    void startSweep();
    void stopActivity() override;

    /** The analysis of the finished recording (the posted message runs it). */
    void finishMeasurement();
    void updateResultText();

    /** The 200 ms progress tick; also ends a run that gets no blocks at all. */
    void timerCallback() override;
    void checkForStall (double nowMs);

    /** The session's block of the last result (not present when there is none), labelled
        with the output it was measured on. */
    Session::Distortion sessionBlock() const;

    /** A result with what it measured: the channels that played (on the simulated car, the
        speakers its DSP had on for that output; empty elsewhere), the output and the level. */
    struct UnitResult
    {
        juce::StringArray channels;
        juce::String output, level;
        Session::Distortion result;
    };

    /** The latest result of each channel, or set of channels, measured since start, in
        the order first measured: a sweep of one speaker does not replace another's. */
    const std::vector<UnitResult>& unitResults() const noexcept { return results; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** Opens the simulated car's DSP window, where one speaker is left on to measure it
        alone (the button shows only while the simulated car is the device). */
    std::function<void()> onOpenVirtualDsp;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** True while a sweep records or its analysis has not run yet. */
    bool isBusy() const noexcept { return measuring; }

    AudioEngine& engine;
    LogSweep sweep { 48000.0, 1000, 20.0, 20000.0 };
    std::vector<float> recording;
    std::atomic<bool> recordingActive { false };
    std::atomic<bool> playing { false };
    std::atomic<int> outputIndex { -1 };
    std::atomic<float> level { 0.25f };
    int playPosition = 0;
    int targetLength = 0;
    std::mutex captureMutex;
    HarmonicProfile profile;
    juce::String resultOutputText;          // the output box's text when the result was measured
    juce::StringArray resultChannels;       // the speakers heard then (the simulated car)
    std::optional<float> resultLevelDbfs;   // the level it was measured at
    std::optional<float> resultSweepOverNoiseDb;   // how far its sweep stood above the car's noise
    std::atomic<double> sampleRate { 48000.0 };
    bool measuring = false;

    std::unique_ptr<DistortionChart> chart;
    juce::TextButton startButton, virtualDspButton;
    juce::ComboBox lengthBox, levelBox, outputBox;
    juce::Label statusLabel, headlineLabel, tableLabel;

private:
    enum PostKind { completed, noInput };
    /** The end of a run, handed over from the callback: removes it and goes on. */
    void handOver (int kind, int gen);
    void endWithoutResult (const juce::String& message);

    juce::String measuringOutputText, measuringLevelText;
    float measuringLevelDbfs = 0.0f;
    juce::StringArray measuringChannels;
    std::vector<UnitResult> results;
    HarmonicFloor floor;                    // of the last sweep analysed
    juce::int64 stallLimitSamples = 0;
    double startedAtMs = 0.0;
    std::atomic<juce::int64> deviceSamples { 0 };
    std::atomic<int> generation { 0 };

    // Last, so it stops polling before anything its handler touches is gone.
    CaptureHandOff handOff { [this] (int kind, int gen) { handOver (kind, gen); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionPanel)
};
