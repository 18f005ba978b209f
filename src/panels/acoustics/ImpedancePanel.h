/*
 * Declares a panel that is at once the view, the poll timer and the audio callback of its own
 * measurement. startMeasurement opens a run, the audio callback fills the captures and
 * computeImpedance closes the run. Atomics carry the run's flags and sample rate between threads,
 * and captureMutex guards the two captures.
 */
#pragma once

#include "screen/PanelActivity.h"
#include "panels/acoustics/ImpedanceDisplay.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <mutex>

class AudioEngine;

/** Speaker impedance with a reference resistor in series: one sweep to every output,
    input 1 across the driver, input 2 across R_ref. */
class ImpedancePanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    explicit ImpedancePanel (AudioEngine&);
    ~ImpedancePanel() override;

    void startMeasurement();
    void computeImpedance();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void stopActivity() override;

    /** Milliseconds on a steady clock; tests replace it to reach the no-input limit. */
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    bool isMeasuring() const { return recordingActive.load(); }
    /* Takes captureMutex, which is not recursive, so a caller must not already hold it. */
    size_t recordedSamples();
    ImpedanceDisplay& getDisplay() { return *display; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getResultText() const { return resultLabel.getText(); }
    juce::Slider& getReferenceSlider() { return referenceSlider; }
    double getSampleRate() const { return sampleRate.load(); }

private:
    AudioEngine& engine;
    std::vector<float> sweepSignal, speakerCapture, referenceCapture;
    std::mutex captureMutex;
    /* playing ends with the last sweep sample, recordingActive with computeImpedance, so recording
       can go on after playback. */
    std::atomic<bool> recordingActive { false }, playing { false }, referencePresent { false };
    /* Reset before the callback is registered, then advanced by the audio thread without a lock. */
    int playPosition = 0;
    int targetLength = 0;
    /* Chosen in startMeasurement, then replaced by the device's own rate when it starts. */
    std::atomic<double> sampleRate { 48000.0 };
    float referenceOhms = 10.0f;
    double startedMs = 0.0;
    /* Picks between the two messages for an empty speaker capture. */
    bool timedOut = false;

    std::unique_ptr<ImpedanceDisplay> display;
    juce::Slider referenceSlider;
    juce::Label referenceLabel;
    juce::TextButton measureButton, stopButton;
    juce::Label statusLabel, resultLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedancePanel)
};
