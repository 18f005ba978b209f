#pragma once

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "engine/PinkNoise.h"
#include "engine/TransferFunctionAnalyser.h"
#include "model/SessionData.h"
#include "panels/acoustics/BandRTStrip.h"
#include "panels/acoustics/DecayChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** Decay of the car's interior: pink noise on every output against the microphone through a
    transfer-function analyser of the panel's own; each new impulse gives EDT, T20, T30,
    clarity and (one result in fifteen) the STI and the octave-band T20. A run that gets
    no microphone samples ends after 2 s with a message. */
class AcousticsPanel final : public juce::Component,
                             public juce::Timer,
                             public juce::AudioIODeviceCallback,
                             public PanelActivity
{
public:
    explicit AcousticsPanel (AudioEngine& engine);
    ~AcousticsPanel() override;

    void start();
    void stopActivity() override;
    void applyAnalyserSettings();
    void onLevelChanged();

    /** The 66 ms tick: analyses a new result of the analyser (tests call it directly). */
    void timerCallback() override;
    void checkForStall (double nowMs);

    /** Makes the noise repeatable (the generator is seeded randomly); only while stopped. */
    void seedNoise (juce::int64 seed) { random.setSeed (seed); pink.reset(); }

    /** A copy of the result block. */
    Session::Acoustics getResult() const { return acoustics; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    AudioEngine& engine;
    std::unique_ptr<TransferFunctionAnalyser> analyser;
    std::unique_ptr<DecayChart> decayChart;
    std::unique_ptr<BandRTStrip> bandStrip;
    Session::Acoustics acoustics;
    TransferFunctionAnalyser::Settings settings;

    juce::ComboBox fftCombo, windowCombo;
    juce::TextButton startButton;
    juce::Slider levelSlider;
    juce::Label levelLabel, hintLabel;
    juce::Label edtLabel, t20Label, t30Label, c50Label, c80Label, d50Label, tsLabel, stiLabel;

    bool running = false;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<float> gain { 0.16f };
    int tickCount = 0;
    float stiValue = 0.0f;
    const char* stiGrade = "N/A";

private:
    void addResultLabel (juce::Label& label, const char* text);

    // Audio thread only, sized before the callback runs.
    juce::Random random;
    std::vector<float> noiseBuffer;
    PinkNoise pink;

    std::atomic<juce::int64> pushedSamples { 0 };
    double startedAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AcousticsPanel)
};
