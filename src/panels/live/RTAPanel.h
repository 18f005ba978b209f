#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "engine/SpectrumAnalyser.h"
#include "panels/live/RtaAnalysis.h"
#include "panels/live/RtaChart.h"
#include "panels/live/SpectrogramStrip.h"
#include "ui/PhaseCoherenceStrip.h"
#include "ui/QualityGauge.h"
#include "ui/Segmented.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The real-time analyser. In RTA mode it shows the microphone's spectrum (calibrated,
    as the power of each fractional-octave band, on the 480-point grid) with a spectrogram, peak hold, averaging, octave
    bands with an NC rating, the deviation from the target and a next-step advice; in
    transfer-function mode it plays the engine's pink noise and shows the transfer
    function's magnitude, phase and coherence. Everything but the silent audio callback
    runs on the message thread, the analysis in a 33 ms timer. */
class RTAPanel final : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity,
                       public KeepInSight,
                       public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    explicit RTAPanel (AudioEngine& engine);
    ~RTAPanel() override;

    /** Fills (frequencies, dB) with the current target; true when there is one. */
    std::function<bool (std::vector<float>&, std::vector<float>&)> targetProvider;
    /** Opens another panel by key (the advice's action). */
    std::function<void (const juce::String&)> onOpenPanel;

    /** "가상 차량 DSP": shown only while the simulated car is the device, where the head
        unit's source and each speaker are set while the RTA runs. */
    juce::TextButton virtualDspButton;
    std::function<void()> onOpenVirtualDsp;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** One analysis step; the timer calls it every 33 ms while measuring. */
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void startMeasurement();
    void stopActivity() override;

    void setCalibration (bool isCalibrated, float offsetDb);
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& dB);
    void storeSnapshot (int which);
    void calibrateFromReference();
    void applyMode();
    void applyNcCurve();
    void analyseTargetDeviation (const std::vector<float>& curve);
    void updateAdvice();

    /** The values of the results card's two rows and of its note (empty: no note). */
    struct ResultRows { juce::String target, largest, note; };
    ResultRows resultRows() const;

    /** Fractional-octave power smoothing of a dB spectrum on bins (shared with the live EQ). */
    static void smoothSpectrum (std::vector<float>& spectrumDb, double sampleRate, float octaves);

    /** Heights of the side column's quality, results and next-step cards in @p rest pixels
        (two 12 px gaps between them). Quality 176 and next step 156 at most; when that
        leaves the results card less than 124 px, too little for its two value tiles, the
        next-step card gives way down to 100 and then the quality card down to 128. */
    struct SideColumn { int quality = 0, results = 0, nextStep = 0; };
    static SideColumn sideColumn (int rest);

    /** A label whose text may hold symbols the Hangul face lacks (the minus sign). */
    struct SymbolLabel final : public juce::Label
    {
        void paint (juce::Graphics&) override;
    };

    //==============================================================================
    // State, readable by tests and the screenshot mode.
    AudioEngine& engine;
    std::atomic<double> sampleRate { 48000.0 };
    float smoothingOctaves = 1.0f / 6.0f;

    /** The microphone over a look four times the engine's frame, fed by this panel's own
        audio callback while it runs: the lowest bands, which that frame holds in a bin or
        two, are read from it once it is full (RtaAnalysis::takeLowBands). */
    SpectrumAnalyser longLook { 65536 };

    std::unique_ptr<SpectrumDisplay> transferDisplay;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;
    RtaChart chart;
    SpectrogramStrip spectrogram;
    QualityGauge snrGauge, levelGauge, deviationGauge;
    juce::TextButton adviceButton;
    SymbolLabel snrHintLabel;
    juce::ComboBox modeBox;
    bool transferMode = false;
    juce::TextButton startButton;
    Segmented smoothingChoice, averagingChoice;
    juce::ComboBox rangeBox;
    juce::TextButton peakHoldButton, targetButton, snapshotAButton, snapshotBButton, resetViewButton, clearPeakButton;
    juce::Slider referenceSplSlider;
    juce::Label referenceSplLabel, calibrationLabel;
    juce::TextButton calibrateButton;
    float splOffsetDb = 0.0f;
    float totalLevelDb = -120.0f;
    bool calibrated = false;
    std::vector<float> currentCurve;
    std::vector<float> displayCurve;
    juce::ComboBox ncBox;
    juce::Label ncLabel;
    bool running = false;
    bool peakHold = false;
    bool averaging = false;
    bool showTarget = true;
    RtaAnalysis::RunningAverage average;
    std::vector<float> snapshotA, snapshotB;
    std::vector<float> targetCurve480;
    RtaAnalysis::LevelHistory levelHistory;
    RtaAnalysis::BandLevels bandLevels {};
    int ncRating = -1;
    RtaAnalysis::Deviation deviation;
    /** The run hears only the background (RtaAnalysis::hearsOnlyBackground, decided on each
        tick of a run): no deviation, highlight or advice to correct is given for it. Kept
        with the run's results after it stops; a new run or the other mode clears it. */
    bool onlyBackground = false;
    juce::String adviceText, adviceTarget;
    juce::Rectangle<int> toolbarArea, controlRowArea, qualityCard, resultsCard, nextStepCard;
    std::vector<int> separators;

    /** Last transfer-function result this panel has read. */
    std::uint64_t transferSeen = 0;

private:
    void fetchTargetCurve();
    void transferTick();
    void rtaTick();
    void applyRange();
    void restartPeakAndAverage();
    void clearResults();
    /** How far the microphone's last half second stands above the quietest it heard in
        the last minutes, before or during this run (0 while not known). */
    float heardRiseDb() const;
    const std::vector<float>& curveToJudge() const;
    void showReading (QualityGauge&, const RtaAnalysis::Reading&);

    void drawCard (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title) const;
    void drawValueTile (juce::Graphics&, juce::Rectangle<int> area, const juce::String& value,
                        const juce::String& caption, juce::Colour valueColour) const;
    void drawValueRow (juce::Graphics&, juce::Rectangle<int>& remaining, const juce::String& label,
                       const juce::String& value) const;
    void drawResults (juce::Graphics&) const;
    void drawNextStep (juce::Graphics&) const;

    std::vector<float> spectrumBuffer, longSpectrumBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTAPanel)
};
