#pragma once

#include "screen/ConnectedScreen.h"
#include "panels/acoustics/CompareAnalysis.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Before and after the tuning, per channel: both magnitudes and the target on a chart,
    and a table of the error against the target, the delay and the polarity. */
class ComparePanel : public juce::Component,
                     public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    using Take = CompareAnalysis::Take;
    using Row = CompareAnalysis::Row;

    ComparePanel();

    std::function<std::vector<Take>()> getBefore, getAfter;
    std::function<bool (std::vector<float>& freqs, std::vector<float>& db)> getTarget;
    std::function<void()> onRebase;

    void refresh();
    void showRow (int index);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const std::vector<Row>& getRows() const { return rows; }
    juce::ComboBox& getChannelCombo() { return channelCombo; }
    juce::TextButton& getRebaseButton() { return rebaseButton; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    SpectrumDisplay& getChart() { return *chart; }

private:
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox channelCombo;
    juce::TextButton rebaseButton;
    juce::Label statusLabel;
    std::vector<Row> rows;
    std::vector<float> targetFreqs, targetDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComparePanel)
};
