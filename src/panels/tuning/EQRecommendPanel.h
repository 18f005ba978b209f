#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "dsp/EqRecommend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class AudioEngine;
class SpectrumDisplay;

/** "eq_recommend": fits the live EQ's 31 bands to bring a measured channel, a left/right
    pair or the average of all measured channels to a target, shows the measured,
    predicted and EQ curves with a card of band gains, copies the table and applies it to
    the live EQ. A fit may continue from the gains applied before (numbered rounds). */
class EQRecommendPanel : public juce::Component,
                         public KeepInSight,
                         public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    using Measured = EqRecommend::Measured;
    using Source = EqRecommend::Source;
    using HistoryEntry = EqRecommend::HistoryEntry;
    using HistoryRecord = EqRecommend::HistoryRecord;

    explicit EQRecommendPanel (AudioEngine& engine);
    ~EQRecommendPanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void refreshChannels();
    void rebuildSources();
    bool gatherMeasured (const Source& source, std::vector<float>& hz, std::vector<float>& db) const;
    void getTargetCurve (std::vector<float>& hz, std::vector<float>& db) const;
    void setTarget (const std::vector<float>& hz, const std::vector<float>& db);
    EqFit::Options makeOptions() const;
    juce::String historyKey() const;
    void compute();
    std::vector<HistoryRecord> getHistory() const;
    void setHistory (const std::vector<HistoryRecord>& records);

    void clearResult();
    /** Copies the table of the shown result; false when there is none or the copy failed. */
    bool copyTable();
    void applyToLiveEq();

    std::function<bool (std::vector<float>& hz, std::vector<float>& db)> targetProvider;
    std::function<std::vector<Measured>()> measuredProvider;
    std::function<void (const juce::StringArray& keys, const EqRecommend::Gains& gains)> onApply;
    /** The crossover band set for a channel; the fit keeps inside the channel's band. */
    EqRecommend::CrossoverBand crossoverBand;

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox channelBox, bandsBox, targetBox;
    juce::Slider cutSlider, boostSlider, minCorrSlider;
    juce::Label cutLabel, boostLabel, minCorrLabel;
    juce::Label statusLabel;
    juce::ToggleButton continueToggle;
    juce::TextButton computeButton, copyButton, applyButton;

    std::vector<Measured> measured;
    std::vector<Source> sources;
    std::vector<float> targetHz, targetDb;
    std::map<juce::String, HistoryEntry> history;
    bool hasResult = false;
    EqFit::Result result;
    juce::String resultKey;
    // The channels and label the result was fitted for: applying after the list changed
    // still writes to them, never to whatever entry now has the same index.
    juce::StringArray resultKeys;
    juce::String resultLabel;
    int round = 0;
    float maxChangeDb = 0.0f;
    // What the result does to the channel's pink-noise level, and the card's line saying
    // which gain keeps the matched levels (empty when it does not move them).
    float levelChangeDb = 0.0f;
    juce::String levelLine;
    // The card's line for an end of the band a crossover sets and the EQ may not fill.
    juce::String edgeLine;
    juce::String readingLine;   // what the measurements could not give (levels, a damaged allowance)

private:
    void setupSlider (juce::Slider& slider, juce::Label& caption, double min, double max, double value,
                      const juce::String& name);
    void updateSliderLabel (juce::Slider& slider, juce::Label& caption, const juce::String& name);
    juce::Rectangle<int> cardBounds() const;
    void paintCard (juce::Graphics& g, juce::Rectangle<int> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQRecommendPanel)
};
