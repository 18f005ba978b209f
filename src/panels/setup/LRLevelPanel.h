#pragma once

#include "app/PanelActivity.h"
#include "engine/LevelProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;

/** The "lr_level" screen: six fixed speaker positions, each played with quiet pink noise
    on an output of its own choosing, its 0.5 s microphone level read and optionally
    stored for side-by-side comparison under the calibrated microphone spectrum. */
class LRLevelPanel final : public juce::Component,
                           public juce::Timer,
                           public juce::AudioIODeviceCallback,
                           public PanelActivity
{
public:
    struct Slot
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float currentDb = -120.0f;
        float savedDb = -120.0f;
        bool saved = false;
        int output = -1;
        std::unique_ptr<juce::TextButton> playButton, saveButton;
        std::unique_ptr<juce::Label> levelLabel;
    };

    static constexpr int numSlots = 6;

    explicit LRLevelPanel (AudioEngine& engine);
    ~LRLevelPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** Stops the noise, the microphone and the timer. */
    void stopActivity() override;

    void toggleMic();
    void togglePlay (const juce::String& id);
    void saveSlot (const juce::String& id);
    void clearAll();
    void outputChanged();

    /** The live level of the playing slot, else the stored one, else the last measured. */
    float displayedLevel (int index) const;

    /** Height of the chart over the slots for the height R left below the top row. */
    static int chartHeight (int remaining);

    /** Top of slot @p index's card. */
    int slotTop (int index) const;

    /** A repeatable noise (tests); only while the microphone is off. */
    void seedNoise (juce::int64 seed) { probe.seedNoise (seed); }

    const std::vector<Slot>& getSlots() const noexcept { return slots; }
    int getPlayingIndex() const noexcept { return playingIndex.load(); }
    bool isMicRunning() const noexcept { return micRunning; }

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> spectrum;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;

private:
    int indexOf (const juce::String& id) const;
    void refreshPlayButtons();
    void showLevels();

    std::vector<Slot> slots;
    bool micRunning = false;
    std::atomic<int> playingIndex { -1 };
    LevelProbe probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRLevelPanel)
};
