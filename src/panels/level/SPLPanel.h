#pragma once

#include "screen/PanelActivity.h"
#include "engine/SlidingRms.h"
#include "ui/HarmanGaugeComponent.h"
#include "ui/SpectrumDisplay.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;

/** The SPL panel ("spl"): while it runs, the engine plays pink noise with the live EQ
    and the crossover preview switched off, and every 200 ms the panel shows the
    microphone level in dBFS and dB SPL, the calibrated, smoothed microphone spectrum (or
    the engine's transfer function) against the target curve, and the 0–100 score of its
    tonal balance against that target. */
class SPLPanel : public juce::Component,
                 public juce::Timer,
                 public juce::AudioIODeviceCallback,
                 public PanelActivity
{
public:
    static constexpr float lowSignalDbfs = -50.0f;

    explicit SPLPanel (AudioEngine& engine);
    ~SPLPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void stopActivity() override;

    void setCalibration (float offsetDb, bool calibrated);
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db);

    void start();
    /** The level step of a tick: from the last second of the microphone. */
    void updateLevel();
    /** The spectrum steps of a tick on a given spectrum: calibration, smoothing, curve,
        score and target. */
    void showSpectrum (std::vector<float> spectrum);
    void calibrate();
    /** Puts the target back where the score compares it, and keeps it there. */
    void fitTargetLevel();
    /** The level of the target's 1 kHz point at which the score compares it with the shown
        curve (the score's mean band offset). */
    float scoredTargetLevel() const;

    bool hasTarget() const noexcept { return ! targetDb.empty() && targetDb.size() == targetFreqs.size(); }
    /** The target at @p hz: the received curve, else flat to 2 kHz and −3 dB/octave above. */
    float targetAt (float hz) const;
    static float defaultTargetDb (float hz) noexcept;
    float calcHarmanScore (const std::vector<float>& spectrum) const;

    //==============================================================================
    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> display;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::Slider refSlider, targetLevelSlider, volumeSlider;
    juce::Label refLabel, levelLabel, calLabel, statusLabel, targetLevelLabel, volumeLabel;
    juce::TextButton startButton, calibrateButton, barButton, tfButton, fitButton;
    juce::ComboBox smoothingBox;
    bool tfMode = false;
    /** The target is drawn where the score compares it until the user moves its level. */
    bool targetFollowsScore = true;
    float smoothingOctaves = 1.0f / 6.0f;
    bool running = false;
    float calOffsetDb = 0.0f;
    float measuredDbfs = -120.0f;
    float score = 0.0f;
    std::atomic<double> sampleRate { 48000.0 };
    std::vector<float> targetFreqs, targetDb;
    std::vector<float> displaySpectrum;
    bool savedLiveEq = false, savedCrossover = false;

private:
    /** The last second of the microphone: sized at the device start, pushed by the
        audio thread, read through its atomic level. */
    SlidingRms capture;
    std::atomic<bool> captured { false };
    int generation = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SPLPanel)
};
