#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;

/** The distance-to-delay calculator ("delay_calc"): a distance per switched-on channel and
    the air temperature give the delay each channel needs to arrive with a reference
    channel (the farthest by default); the table can be copied as CSV. No audio. */
class DelayCalcPanel : public juce::Component
{
public:
    struct Row
    {
        juce::String key;
        juce::String name;
        float distanceCm = 0.0f;
        float delayMs = 0.0f;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> nameLabel;
        std::unique_ptr<juce::Label> valueLabel;
    };

    explicit DelayCalcPanel (AudioEngine& engine);
    ~DelayCalcPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The switched-on channels; empty lists every catalogue channel. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the rows and the reference list from the catalogue, keeping distances
        and the chosen reference. */
    void refreshChannels();

    void recompute();
    void onTemperatureChanged();
    void onDistanceChanged (const juce::String& key);

    /** The table as copied: header and one line per row with the last delays. */
    juce::String tableText() const;

    /** Puts tableText on the clipboard; false when it could not. */
    bool copyTable();

    AudioEngine& engine;
    juce::Slider temperatureSlider;
    juce::Label temperatureLabel;
    juce::Label speedLabel;
    juce::ComboBox referenceBox;
    juce::TextButton computeButton;
    juce::TextButton copyButton;
    std::vector<Row> rows;
    std::set<juce::String> enabledChannels;
    std::map<juce::String, float> savedDistances;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCalcPanel)
};
