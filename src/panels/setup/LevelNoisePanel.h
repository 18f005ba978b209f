#pragma once

#include "screen/PanelActivity.h"
#include "engine/LevelProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;

/** What the level-matching and speaker-level panels share: a list of items each with a
    play button, quiet pink noise for the one playing, the microphone button that
    registers the panel's callback and its 100 ms timer, the output selector and the
    calibrated microphone spectrum. Idle, listening, or playing item i. */
class LevelNoisePanel : public juce::Component,
                        public juce::Timer,
                        public juce::AudioIODeviceCallback,
                        public PanelActivity
{
public:
    ~LevelNoisePanel() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** Stops the noise, the microphone and the timer. */
    void stopActivity() override;

    void toggleMic();

    /** A repeatable noise (tests); only while the microphone is off. */
    void seedNoise (juce::int64 seed) { probe.seedNoise (seed); }

    int getPlayingIndex() const noexcept { return playingIndex.load(); }
    bool isMicRunning() const noexcept { return micRunning; }

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> spectrum;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;

protected:
    explicit LevelNoisePanel (AudioEngine& engine);

    /** The play buttons of the items, in order. */
    virtual std::vector<juce::TextButton*> playButtons() = 0;

    /** The text of item @p index's play button. */
    virtual juce::String playText (int index, bool playing) const = 0;

    /** Stops item @p index when it plays, else plays it (starting the microphone on a
        posted click). */
    void playToggled (int index);

    /** The noise stops; the microphone runs on. */
    void stopNoise();

    void refreshPlayButtons();

    bool isPlaying (int index) const noexcept { return probe.playing.load() && index == playingIndex.load(); }

    /** The microphone's level now, and the spectrum shown with the calibration file. */
    float meterLevel() const noexcept { return probe.levelDb(); }
    void showMicSpectrum();

    bool micRunning = false;
    std::atomic<int> playingIndex { -1 };
    LevelProbe probe;
};
