#pragma once

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "panels/acoustics/THDBarDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

/** THD and SMPTE IMD meter: its own callback plays a steady tone (or two) on every output
    and keeps the last 2 s of the microphone; every 500 ms the newest half second is
    analysed. A start that gets no microphone samples ends with a message. */
class THDPanel final : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    using Analysis = ThdMeasurement::Analysis;

    explicit THDPanel (AudioEngine& engine);
    ~THDPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 500 ms analysis tick (tests call it directly). */
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void stopActivity() override;
    void start();

    /** Ends a run that has had no microphone samples for the capture length plus 2 s. */
    void checkForStall (double nowMs);

    static Analysis analyseThd (const std::vector<float>& samples, double toneHz, double sampleRate)
    {
        return ThdMeasurement::analyseThd (samples, toneHz, sampleRate);
    }
    static Analysis analyseImd (const std::vector<float>& samples, double highHz, double lowHz, double sampleRate)
    {
        return ThdMeasurement::analyseImd (samples, highHz, lowHz, sampleRate);
    }

    AudioEngine& engine;
    bool running = false;
    std::atomic<int> mode { 0 };
    std::atomic<float> toneHz { 1000.0f };
    std::atomic<float> lowToneHz { 60.0f };
    std::atomic<float> outputGain { 0.25f };
    std::atomic<double> sampleRate { 48000.0 };

    juce::TextButton startButton;
    juce::ComboBox modeBox, levelBox;
    juce::Slider toneSlider, lowToneSlider;
    juce::Label toneLabel, lowToneLabel, resultLabel;
    THDBarDisplay display;

private:
    float phaseHigh = 0.0f, phaseLow = 0.0f;   // audio thread only

    std::mutex captureMutex;
    std::vector<float> capture;
    int writePos = 0;
    int filled = 0;
    std::atomic<juce::int64> capturedSamples { 0 };
    double startedAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (THDPanel)
};
