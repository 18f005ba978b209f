#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/PanelActivity.h"
#include "panels/acoustics/XoverAlignChart.h"
#include "panels/acoustics/XoverAlignment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Two time-alignment measurements side by side: channel A as reference, a delay and a
    polarity on B, set by hand or found automatically, and their sum on a chart. */
class XoverAlignPanel : public juce::Component,
                        public PanelActivity,
                        public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    using Measured = XoverAlignment::Measured;
    using PreparedChannel = XoverAlignment::PreparedChannel;

    XoverAlignPanel();

    std::function<std::vector<Measured>()> getMeasured;

    void refreshChannels();
    void analyse();
    void autoAlign();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    XoverAlignChart& getChart() { return *chart; }
    juce::ComboBox& getChoiceA() { return choiceA; }
    juce::ComboBox& getChoiceB() { return choiceB; }
    juce::Slider& getDelaySlider() { return delaySlider; }
    juce::TextButton& getPolarityButton() { return polarityButton; }
    juce::TextButton& getAutoButton() { return autoButton; }
    juce::String getResultText() const { return resultLabel.getText(); }
    juce::String getHelpText() const { return helpLabel.getText(); }
    /** Whether the result line shows whole in its row. */
    bool resultFits() const
    {
        return resultLabel.getFont().getStringWidthFloat (resultLabel.getText())
               <= (float) resultLabel.getBorderSize().subtractedFrom (resultLabel.getLocalBounds()).getWidth();
    }
    bool isBInverted() const { return invertB; }

private:
    bool pairUsable (int& a, int& b) const;

    std::unique_ptr<XoverAlignChart> chart;
    juce::ComboBox choiceA, choiceB;
    juce::Slider delaySlider;
    juce::TextButton polarityButton, autoButton, refreshButton;
    juce::Label delayCaption, resultLabel, helpLabel;
    std::vector<Measured> measured;
    bool invertB = false;
    bool levelsToFit = true;   // the next analysis fits the chart's level view

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignPanel)
};
