#pragma once

#include "screen/PanelActivity.h"
#include "dsp/FrameAverage.h"
#include "engine/PinkNoise.h"
#include "ui/SpectrumDisplay.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;

/** A simple pink-noise RTA ("pinknoise"): while running, its own callback plays pink
    noise to every output and a 33 ms tick shows the calibrated microphone spectrum of
    the engine's input analyser as third-octave band power (flat for pink noise), live
    ("실시간") and averaged in power over the last 1, 3, 5 or 10 frames ("평균").
    Snapshots keep the live curve for comparison. */
class PinkNoisePanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    static constexpr int framesForChoice[] { 1, 3, 5, 10 };
    static constexpr int firstSnapshotSlot = 2, snapshotSlots = 4;
    static constexpr float bandOctaves = 1.0f / 3.0f;

    explicit PinkNoisePanel (AudioEngine& engine);
    ~PinkNoisePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void stopActivity() override;

    void start();
    /** One tick on a given spectrum (the timer passes the analyser's). */
    void takeFrame (std::vector<float> spectrum);
    void takeSnapshot();
    /** The slot of the n-th snapshot (from 1): slots 2 to 5 in turn. */
    static int snapshotSlot (int n) noexcept { return firstSnapshotSlot + (n - 1) % snapshotSlots; }

    //==============================================================================
    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> display;
    juce::TextButton startButton, snapshotButton;
    juce::Slider volumeSlider;
    juce::Label volumeLabel;
    juce::ComboBox averagingBox;
    juce::Label statusLabel;
    bool running = false;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<float> gain { 0.0f };
    FrameAverage frames;
    std::vector<float> average;
    int frameCount = 0;
    std::vector<float> lastLive;
    std::vector<std::vector<float>> snapshots;

private:
    PinkNoise noise;     // audio thread only
    juce::Random random; // audio thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinkNoisePanel)
};
