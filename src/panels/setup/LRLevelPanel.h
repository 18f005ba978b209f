#pragma once

#include "panels/setup/LevelNoisePanel.h"

#include <memory>
#include <vector>

/** The "lr_level" screen: six fixed speaker positions, each played with quiet pink noise
    on an output of its own choosing, its 0.5 s microphone level read and optionally
    stored for side-by-side comparison under the calibrated microphone spectrum. */
class LRLevelPanel final : public LevelNoisePanel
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

    const std::vector<Slot>& getSlots() const noexcept { return slots; }

private:
    std::vector<juce::TextButton*> playButtons() override;
    juce::String playText (int index, bool playing) const override;
    int indexOf (const juce::String& id) const;
    void showLevels();

    std::vector<Slot> slots;
    juce::Label hintLabel;  // what to press, beside the top row's controls

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRLevelPanel)
};
