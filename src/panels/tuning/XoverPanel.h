#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "panels/tuning/XoverModel.h"
#include "ui/IconButton.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;
class ChannelRow;

/** The crossover designer ("xover"): per speaker channel a high-pass, a low-pass and
    parametric bands, the predicted magnitude on a chart (also handed to the live EQ
    through onResponse), an audible preview of the selected channel on pink noise through
    the engine, and an L/R link that copies the filters to the partner channel. */
class XoverPanel : public juce::Component,
                   public PanelActivity,
                   public KeepInSight,
                   public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    using ChannelSettings = XoverChannelSettings;

    explicit XoverPanel (AudioEngine& engine);
    ~XoverPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void stopActivity() override;

    //==============================================================================
    void selectChannel (const juce::String& id);
    void computeResponse();
    void updatePreview();
    void mirrorToPartner();

    /** One button per catalogue channel (the selection kept while it is listed). */
    void rebuildChannelButtons();

    /** Shows only the buttons of @p ids (all of them for an empty set). */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Replaces the model (sessions, AUTO); values are brought into the allowed range. */
    void setSettings (const std::vector<ChannelSettings>& records);
    std::vector<ChannelSettings> getSettings() const;
    bool getCrossover (const juce::String& id, ChannelTarget::Band& band) const;
    int countChannelsWithCrossover() const;

    /** "가상 차량 DSP": shown only while the simulated car is the device, where the same
        crossover is entered in the car's DSP. */
    juce::TextButton virtualDspButton;
    std::function<void()> onOpenVirtualDsp;
    void visibilityChanged() override;

    /** Receives every prediction: 8193 bin frequencies and their dB values. */
    std::function<void (const std::vector<float>& freqsHz, const std::vector<float>& dB)> onResponse;

    //==============================================================================
    void addBand();
    void resetChannel();
    void toggleLink();
    void togglePreview();

    /** The channel button of a catalogue position, or null. */
    juce::Button* channelButton (int index) const;

    /** The sliders of one band row (frequency, gain, Q), or null. */
    juce::Slider* bandSlider (int row, int field) const;
    juce::Button* bandDeleteButton (int row) const;
    juce::String bandRowTitle (int row) const;

    /** "HPF: 2500 Hz" / "HPF: 끔". */
    static juce::String cornerText (const juce::String& prefix, double hz);

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> display;
    juce::OwnedArray<ChannelRow> channelButtons;
    std::vector<juce::String> channelIds;
    juce::String selectedChannel;
    juce::Slider hpfSlider, lpfSlider;
    juce::Label hpfLabel, lpfLabel;
    juce::ComboBox hpfSlopeBox, lpfSlopeBox, hpfTypeBox, lpfTypeBox;
    IconButton addBandButton, resetButton, linkButton, previewButton;
    bool linkOn = false;
    /** A filter of the selected channel changed here (HeardChanges); settings loaded from a
        session or file are no change. */
    void markChanged();
    bool previewOn = false, startedOutput = false;
    juce::Viewport bandViewport;
    juce::Component bandContent;
    juce::OwnedArray<juce::Component> peqRows;
    juce::Rectangle<int> channelCard, chartCard, filterCard, bandCard;
    std::set<juce::String> enabledChannels;
    XoverModel::Map settings;

private:
    void rebuildPEQRows();
    void layoutFilterRow (juce::Label& label, juce::Slider& slider, juce::ComboBox& slope, juce::ComboBox& type,
                          juce::Rectangle<int> row);
    void onFilterChanged();
    void showPreviewState (bool on);
    double sampleRate() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverPanel)
};
