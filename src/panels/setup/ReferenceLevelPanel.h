#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "engine/SlidingRms.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioEngine;
class ReferenceLevels;

/** The "reflevel" screen: the output reference (the RMS of the test pink noise and the
    SPL it should make at the listening position), the microphone monitor with its input
    meter, the SPL calibration of the microphone, its calibration file and the target
    recording level. Every value lives in ReferenceLevels and is saved at each change.
    The panel's own audio callback only meters the microphone; the reference noise is
    the engine's. */
class ReferenceLevelPanel final : public juce::Component,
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

    explicit ReferenceLevelPanel (AudioEngine& engine);
    ~ReferenceLevelPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** Stops the reference and the monitor; the audio callback goes with them. */
    void stopActivity() override;

    struct Layout
    {
        juce::Rectangle<int> header, footer, outputCard, inputCard;
    };

    /** Header, footer and the two cards: side by side from 860 px inside the margin,
        stacked below that. */
    static Layout computeLayout (juce::Rectangle<int> bounds);

    /** The three wide gaps of the input card's column (12 px), narrowed down to 6 px when
        the column is too short to leave the input hint its two lines. */
    static int inputSectionGap (int columnHeight);

    void playClicked();
    void startReference();
    void stopReference();
    void monitorClicked();
    void calibrateClicked();
    void clearClicked();
    void resetClicked();
    void calibratorChosen();
    void loadFileClicked();

    /** The chooser's result: loads @p file into the microphone calibration; a null file
        (cancelled) changes nothing. */
    void fileChosen (const juce::File& file);
    void removeFileClicked();
    void refreshCalibrationFile();
    void refreshCalibrationLabel();

    /** The folder the calibration chooser opens in: the documents folder, else home. */
    static juce::File chooserStartFolder();

    bool isAudioActive() const noexcept { return audioActive; }
    bool isReferencePlaying() const noexcept { return referencePlaying; }
    float inputLevelDb() const noexcept { return meter.levelDb.load(); }
    float peakHold() const noexcept { return peakHoldDb.load(); }
    bool isClipped() const noexcept { return clipped.load(); }

    std::function<void (float offsetDb, bool calibrated)> onCalibrationChanged;
    /** Opens the simulated car's DSP window, where its input gain is set (the button shows
        only while the simulated car is the device). */
    std::function<void()> onOpenVirtualDsp;

    AudioEngine& engine;
    ReferenceLevels* levels;

    juce::Label introLabel, outputRefLabel, targetSplLabel;
    juce::Slider outputRefSlider, targetSplSlider;
    juce::TextButton playButton;
    juce::Label referenceStatusLabel, usageLabel;
    juce::TextButton monitorButton, virtualDspButton;
    juce::Label inputLevelLabel, calibratorLabel;
    juce::ComboBox calibratorBox;
    juce::Slider calibratorSlider;
    juce::TextButton calibrateButton, clearButton;
    juce::Label calibrationLabel;
    juce::Label calFileLabel;
    juce::TextButton loadFileButton, removeFileButton;
    juce::Label calFileStatusLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Label inputTargetLabel;
    juce::Slider inputTargetSlider;
    juce::Label inputHintLabel;
    juce::TextButton resetButton;
    juce::Label footerLabel;
    juce::Rectangle<int> meterBounds;

private:
    void syncAudio();
    void notifyCalibration();
    void outputRefChanged();
    void targetSplChanged();
    void inputTargetChanged();
    void calibratorChanged();
    void showMonitorButton();
    void drawCard (juce::Graphics&, juce::Rectangle<int> card, const juce::String& title, const juce::String& subtitle) const;
    void drawMeter (juce::Graphics&) const;

    bool referencePlaying = false;
    bool savedLiveEq = false;
    bool savedCrossover = false;
    bool monitorRequested = false;
    bool audioActive = false;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<float> peakHoldDb { -120.0f };
    std::atomic<bool> clipped { false };
    SlidingRms meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceLevelPanel)
};
