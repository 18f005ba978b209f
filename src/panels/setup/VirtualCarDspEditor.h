#pragma once

#include "engine/SimulatedCarScenario.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class AudioEngine;
class SimulatedCarDevice;

/** The "가상 차량 DSP" window's content: the simulated car's DSP as an installer sees it,
    one row per speaker under its channel name (on/off, the interface output it takes,
    polarity, delay and gain) and the EQ bands of the chosen speaker. Every change goes to
    the running car at once and into the data folder; "초기화" puts the car's own values
    back. Without the simulated car as the device it says so and offers nothing. */
class VirtualCarDspEditor final : public juce::Component,
                                  private juce::ChangeListener
{
public:
    static constexpr int numBands = 6;

    explicit VirtualCarDspEditor (AudioEngine& engine);
    ~VirtualCarDspEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One speaker's controls. */
    struct Row
    {
        int speaker = 0;                  // index in the car's scenario
        juce::String key;                 // settings key (the channel id)
        juce::String name;                // channel name shown
        juce::ToggleButton onToggle;
        juce::TextButton soloButton;      // "이것만": this speaker on, every other off
        juce::ComboBox inputBox;          // 1 = outputs 1+2, n + 2 = output n (0-based)
        juce::ToggleButton polarityToggle;
        juce::Slider delaySlider, gainSlider;
        juce::TextButton eqButton;        // shows this speaker's EQ below
    };

    /** One EQ band of the chosen speaker; a band at 0 dB is off. */
    struct Band
    {
        juce::Label label;
        juce::Slider hzSlider, gainSlider, qSlider;
    };

    /** The row of @p channelId, or null. */
    Row* rowFor (const juce::String& channelId);
    int numRows() const noexcept { return (int) rows.size(); }
    Row& row (int index) { return *rows[(size_t) index]; }
    Band& band (int index) { return bands[(size_t) index]; }
    int selectedRow() const noexcept { return selected; }

    juce::TextButton allOnButton, resetButton;
    juce::Label titleLabel, hintLabel, statusLabel, eqTitleLabel;

    /** The text of an input choice: "Out 1+2", "Out 3". */
    static juce::String inputText (int input);

    /** Reads the car again (after a device change). */
    void rebuild();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    SimulatedCarDevice* car() const;
    void selectRow (int index);
    void showRow (int index);
    void showBands();
    /** The values of row @p index as the controls hold them. */
    SimulatedCarScenario::OutputDsp valuesOf (int index) const;
    /** Sends row @p index to the car and saves every row. */
    void apply (int index);
    void saveAll();
    void soloClicked (int index);
    void allOnClicked();
    void resetClicked();

    AudioEngine& engine;
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::vector<PeqBand>> extraBands;   // bands beyond the editor's slots, kept
    std::array<Band, numBands> bands;
    int selected = 0;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspEditor)
};
