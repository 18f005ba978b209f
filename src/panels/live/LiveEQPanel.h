#pragma once

#include "screen/PanelActivity.h"
#include "engine/TransferFunctionAnalyser.h"
#include "panels/live/EQ31Display.h"
#include "panels/live/LiveEqAnalysis.h"
#include "ui/HarmanGaugeComponent.h"
#include "ui/PhaseCoherenceStrip.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;

/** The live 31-band graphic equaliser ("liveeq"): pink noise or a music file plays
    through the engine's live EQ while the chart shows the played signal against what the
    microphone hears (or the engine's H1 transfer function), with a target score, an
    automatic EQ and one EQ set per speaker channel. The panel has no audio callback: it
    writes the engine's state and polls its analysers every 33 ms. */
class LiveEQPanel : public juce::Component,
                    public juce::Timer,
                    public PanelActivity
{
public:
    using Gains = LiveEqAnalysis::Gains;
    using ChannelEqMap = std::map<juce::String, Gains>;

    explicit LiveEQPanel (AudioEngine& engine);
    ~LiveEQPanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void stopActivity() override;

    //==============================================================================
    void startPlayback();
    void browseForFile();
    /** The chooser's result (an empty File when it was cancelled). */
    void onFileChosen (const juce::File& file);
    /** A chosen file in place (@p loaded) or refused: what the chooser's result leads to. */
    void fileLoaded (const juce::File& file, bool loaded);
    void updatePlaybackUi();
    void applyVolume();
    static juce::String formatTime (double seconds);

    //==============================================================================
    void storeChannelEq();
    void rebuildChannelCombo();
    void setEnabledChannels (const std::set<juce::String>& ids);
    ChannelEqMap getChannelEqs();
    void setChannelEqs (const ChannelEqMap& eqs, bool eqOn);
    void applyEqToChannels (const juce::StringArray& ids, const Gains& set);
    void applyBandCorrections (const std::vector<std::pair<float, float>>& corrections);
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db);
    void setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& db);
    bool isEqOn() const { return eqOn; }

    /** Replaces the file dialog (tests); empty: the desktop's chooser. */
    std::function<void()> launchChooser;

    //==============================================================================
    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> display;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::TextButton transferButton { juce::String::fromUTF8 ("전달함수") };
    bool transferMode = false;
    /** Last transfer-function result this panel has read. */
    std::uint64_t transferSeen = 0;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;
    LiveEqAnalysis::Target target;
    float smoothedScore = 0.0f;
    bool scoreValid = false;
    juce::ComboBox sourceBox;
    juce::TextButton browseButton { "..." };
    juce::Label fileLabel;
    juce::Slider volumeSlider;
    juce::Label volumeLabel;
    juce::TextButton playButton { juce::String::fromUTF8 ("재생") };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Slider positionSlider;
    juce::Label positionCaption;
    juce::Label timeLabel;
    bool draggingPosition = false;
    juce::ComboBox delayBox;
    juce::Label delayCaption;
    int graphDelayMs = 0;
    LiveEqAnalysis::SourceHistory sourceFrames;
    juce::ComboBox smoothingBox;
    float smoothingOctaves = 1.0f / 6.0f;
    juce::TextButton barButton { juce::String::fromUTF8 ("막대") };
    juce::TextButton crossoverButton { juce::String::fromUTF8 ("크로스오버") };
    bool crossoverShown = false;
    std::vector<float> crossoverFreqs, crossoverDb;
    juce::ComboBox channelBox;
    juce::String selectedChannel;
    ChannelEqMap channelEqs;
    std::set<juce::String> enabledChannels;
    std::vector<juce::String> listedChannelIds;
    std::unique_ptr<EQ31Display> eqDisplay;
    juce::TextButton eqButton { juce::String::fromUTF8 ("EQ: 끔") };
    juce::TextButton autoButton { juce::String::fromUTF8 ("자동 EQ") };
    juce::TextButton resetButton { juce::String::fromUTF8 ("초기화") };
    bool eqOn = false, autoEqOn = false;
    std::deque<std::vector<float>> micHistory, sourceHistory;
    LiveEqAnalysis::Background background;
    /** The microphone bins' powers of the last step. */
    std::vector<double> micPower;
    /** The played-signal spectrum last drawn, its band powers and drawn curve, at that
        smoothing and rate: a stopped output leaves the same spectrum in the analyser, and
        the same spectrum needs no second working out. */
    std::vector<float> drawnSource, drawnSourceBands, drawnSourceCurve;
    float drawnSourceOctaves = -1.0f;
    double drawnSourceRate = 0.0;
    Gains gains {};

    /** When the last step ran (Time::getMillisecondCounterHiRes). */
    std::int64_t lastStepMs = 0;
    /** The display's frames: they take the rest steps while the panel is on screen. */
    juce::VBlankAttachment frames { this, [this] { stepOnFrame(); } };

    /** Set while the output runs because this panel started it: only then does the
        automatic EQ correct, never for output another panel switched on. */
    bool ownPlayback = false;
    /** Whether this panel holds one user of the engine's transfer-function analyser. */
    bool transferUserHeld = false;

private:
    void toggleTransferMode();
    void onSourceChanged();
    void onPlayClicked();
    void startOutputWithSource();
    void holdTransferUser (bool hold);
    void syncPlayButton();
    void switchEqOn();
    void setEqOn (bool on);
    void showGains();
    void selectChannelFromBox();
    void showCrossover();
    void step (std::int64_t nowMs);
    /** A step, then the timer's pace for what runs now. */
    void tick (std::int64_t nowMs);
    void stepOnFrame();
    void runAutomaticEq (bool srcOk, const std::vector<float>& src, bool micOk, const std::vector<float>& mic,
                         bool tooQuiet, const TransferFunctionAnalyser::Snapshot* snap);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveEQPanel)
};
