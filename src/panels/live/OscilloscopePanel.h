#pragma once

#include "screen/PanelActivity.h"
#include "panels/live/ScopeCaptureRing.h"
#include "panels/live/ScopeDisplay.h"
#include "panels/live/ScopeGenerator.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The two-channel oscilloscope ("scope"): its own audio callback records device inputs
    1 and 2 (or, where an input is missing, its generator's signal) into two capture
    rings; a 25 ms timer cuts a window of ten divisions starting at a rising trigger
    crossing on CH1 and hands it to the display with the CH1 readout. The generator plays
    to every output while it is on, whether or not the scope captures. */
class OscilloscopePanel : public juce::Component,
                          public juce::Timer,
                          public juce::AudioIODeviceCallback,
                          public PanelActivity
{
public:
    static constexpr float timeBaseMs[] { 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f };
    static constexpr float voltsPerDiv[] { 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f };

    explicit OscilloscopePanel (AudioEngine& engine);
    ~OscilloscopePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void stopActivity() override;

    /** Sizes the generator block and both rings for a device start (message thread,
        before the callback can run). */
    void prepareCapture (double rate, int blockSize);
    void updateCallbackRegistration();
    int findTrigger (const std::vector<float>& ch1, int window) const;
    void renderGenerator (float* destination, int n) noexcept;

    void toggleRunning();
    void takeSnapshot();
    void clearSnapshots();

    //==============================================================================
    AudioEngine& engine;
    std::unique_ptr<ScopeDisplay> display;
    juce::TextButton ch1Button { "CH1" }, ch2Button { "CH2" };
    juce::TextButton mathButton { juce::String::fromUTF8 ("연산") };
    juce::ComboBox mathModeBox, ch1ScaleBox, ch2ScaleBox;
    juce::Slider ch1Position, ch2Position;
    juce::ComboBox timeBaseBox;
    juce::TextButton fasterButton { "<" }, slowerButton { ">" };
    juce::ComboBox triggerModeBox;
    juce::Slider triggerSlider;
    juce::Label triggerLabel;
    juce::TextButton cursorButton { juce::String::fromUTF8 ("커서") };
    juce::TextButton persistenceButton { juce::String::fromUTF8 ("잔상") };
    juce::TextButton snapshotButton { juce::String::fromUTF8 ("스냅") };
    juce::TextButton clearSnapshotsButton { juce::String::fromUTF8 ("스냅 지우기") };
    juce::TextButton startButton { juce::String::fromUTF8 ("시작") };
    juce::ComboBox waveformBox;
    juce::TextButton generatorButton { juce::String::fromUTF8 ("발생기: 끔") };
    juce::TextButton vibratoButton { juce::String::fromUTF8 ("비브라토") };
    juce::Slider frequencySlider;
    juce::Label frequencyLabel;

    // Read by the audio thread: atomics.
    std::atomic<bool> running { false };
    std::atomic<bool> generatorOn { false };
    std::atomic<double> sampleRate { 48000.0 };
    bool callbackRegistered = false;
    ScopeCaptureRing ch1Ring, ch2Ring;
    std::vector<float> generatorBuffer;
    std::mutex ringMutex;
    ScopeGenerator generator;

    float timePerDivMs = 10.0f;
    int timeBaseIndex = 5;
    float triggerLevel = 0.0f;
    int triggerMode = 0;
    bool singleCaptured = false;

    std::vector<ScopeDisplay::Snapshot> snapshots;
    std::vector<float> lastCh1, lastCh2;
    // Reused each tick so the copy made under ringMutex does not allocate while the audio thread waits.
    std::vector<float> ringCopy1, ringCopy2;
    int snapshotCounter = 0;
    juce::Label infoLabel;

private:
    void stopEverything();
    void updateFrequencyLabel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};
