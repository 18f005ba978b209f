#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "engine/PinkNoise.h"
#include "model/HeardChanges.h"
#include "dsp/ChannelTargetScoring.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioEngine;
class ChannelBtn;
class ChannelGroupBox;
class HarmanGaugeComponent;
class SpectrumDisplay;

/** "channel_target": scores one speaker channel, or several playing together, against the
    target inside the pass band of its crossover. The response is the panel's own live
    pink-noise average (after a silent phase that measures the car's background noise) or
    the time-alignment sweep results; the corrections can be sent to the live EQ.

    Threads: the audio callback reads only the three atomics and its own noise buffer and
    generator; the microphone spectrum comes from the engine's input analyser, read by the
    timer on the message thread, where the averages live. */
class ChannelTargetPanel : public juce::Component,
                           public juce::AudioIODeviceCallback,
                           public juce::Timer,
                           public PanelActivity,
                           public KeepInSight,
                           public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    using Row = ChannelTargetScoring::Row;
    using Measured = ChannelTargetScoring::Measured;
    using LiveAverage = ChannelTargetScoring::LiveAverage;
    using TargetAdjust = ChannelTargetScoring::TargetAdjust;

    explicit ChannelTargetPanel (AudioEngine& engine);
    ~ChannelTargetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void timerCallback() override;
    void stopActivity() override;

    //==============================================================================
    void setEnabledChannels (const std::set<juce::String>& ids);
    void refreshMeasured();
    void setTarget (const std::vector<float>& frequencies, const std::vector<float>& levels);

    void rebuildChannels();
    void toggleChannel (const juce::String& key);
    void selectionChanged();
    void updateScore();
    void applyCorrections();
    void startMeasurement();
    void stopMeasurement();
    int computeOutputMask() const;
    juce::String selectionKey() const;
    juce::String selectionLabel() const;
    /** Each channel as this screen scores it alone, by its latest measurement. */
    std::vector<ChannelTargetScoring::Reading> readings() const;

    //==============================================================================
    std::function<std::vector<Measured>()> getMeasured;
    std::function<bool (const juce::String&, ChannelTarget::Band&)> getCrossoverBand;
    /** When something a measurement of a channel hears last changed (HeardChanges::lastHeard);
        may be empty (no reading goes out of date). */
    ChannelTargetScoring::ChangeProvider getHeardChange;
    std::function<void (const std::vector<std::pair<float, float>>&)> onApplyCorrections;

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> display;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::OwnedArray<ChannelGroupBox> groupBoxes;
    juce::OwnedArray<ChannelBtn> channelButtons;
    int groupRowHeight = 0;
    juce::Label introLabel, infoLabel, statusLabel, unitAverageLabel;
    juce::ComboBox tendencyCombo, outputCombo;
    juce::Slider levelSlider;
    juce::Label tendencyLabel, levelLabel;
    juce::TextButton playButton, clearButton, applyButton;
    /** On the simulated car: opens its DSP window, where the corrections are entered. */
    juce::TextButton virtualDspButton;
    std::function<void()> onOpenVirtualDsp;

    /** Rows, selection, measured records, target, live averages and target adjustments. */
    ChannelTargetScoring::State state;
    std::vector<Row>& rows = state.rows;
    std::set<juce::String>& selection = state.selection;
    std::vector<Measured>& measured = state.measured;
    std::map<juce::String, LiveAverage>& liveAverages = state.liveAverages;
    std::map<juce::String, TargetAdjust>& targetAdjust = state.targetAdjust;
    std::set<juce::String> enabledChannels;
    ChannelTargetScoring::Outcome outcome;
    const ChannelTarget::Score& score = outcome.score;

    /** A change heard in a shown channel's readings scores again at once (the card asks to
        measure again), with the car's DSP window open over the screen too. */
    struct HeardListener final : HeardChanges::Listener
    {
        std::function<void (const juce::String&)> onNoted;
        void heardChangeNoted (const juce::String& key) override { if (onNoted) onNoted (key); }
    } heardListener;

    std::atomic<bool> playing { false };
    std::atomic<bool> noisePhase { true };
    std::atomic<int> outputMask { -1 };
    bool callbackAdded = false;
    double sampleRate = 48000.0;
    std::vector<float> noiseBuffer;
    std::vector<float> spectrumScratch;

    /** Restarts the noise from a fixed seed, for a repeatable run; only while the callback
        is not registered. */
    void seedNoise (juce::int64 seed) { random.setSeed (seed); pink.reset(); }

    /** The score gauge and the corrections beside the chart, in this panel's coordinates:
        what a person reads while changing the car's DSP. */
    juce::Rectangle<int> readingArea() const;

    /** One text of the advice card, where it is drawn: every text gets the lines it needs at
        the card's width, so none loses its end; what does not fit below is left out whole. */
    struct AdviceItem
    {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        juce::Rectangle<int> bounds;
        bool wraps = true;      // drawn over as many lines as its box holds
    };
    /** The card's texts as paint draws them, in the card beside the chart (empty when the
        panel is too narrow for a card). */
    std::vector<AdviceItem> adviceItems() const;

private:
    PinkNoise pink;
    juce::Random random;

    juce::Rectangle<int> chartRow() const;
    juce::Rectangle<int> adviceCard() const;
    std::vector<AdviceItem> adviceItems (juce::Rectangle<int> card) const;
    void addRow (ChannelGroupBox& box, const Row& row, const juce::String& bandLabel);
    void onOutputChanged();
    void onTendencyChanged();
    void onLevelChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelTargetPanel)
};
