#pragma once

#include "screen/ConnectedScreen.h"
#include "panels/live/EQ31Display.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AudioEngine;

/** The target-curve editor ("target"): a built-in shape or a user curve on a 31-band
    editor, tilted about 1 kHz, shown on a chart. Other panels read the current curve
    through getTarget; "곡선 적용" pushes it through onApply. */
class TargetPanel : public juce::Component,
                    public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    explicit TargetPanel (AudioEngine& engine);
    ~TargetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Recomputes the curve from the shape, the tilt and the user gains, and redraws it. */
    void recompute();

    /** The 301-point grid and the current curve, applied or not. */
    void getTarget (std::vector<float>& freqsHz, std::vector<float>& dB) const;

    /** Pushes the current curve to onApply and confirms it. */
    void apply();

    std::function<void (const std::vector<float>& freqsHz, const std::vector<float>& dB)> onApply;

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox curveBox;
    juce::Slider tiltSlider;
    juce::Label tiltLabel;
    juce::Label infoLabel;
    juce::TextButton applyButton;
    std::unique_ptr<EQ31Display> userEditor;
    juce::TextButton resetButton;
    std::vector<float> frequencies;
    std::vector<float> targetDb;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPanel)
};
