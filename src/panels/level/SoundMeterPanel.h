#pragma once

#include "screen/PanelActivity.h"
#include "engine/SoundLevelMeter.h"
#include "panels/level/SMChart.h"
#include "panels/level/SoundMeterResponse.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class AudioEngine;

/** The sound meter ("soundmeter"): the weighted level of the microphone and, while its
    generator plays, the dual-FFT response of the system from its own pink noise (or a
    reference input) to the microphone, in up to three chart panes, with saved traces
    for comparison. It measures from its construction until it is stopped. */
class SoundMeterPanel : public juce::Component,
                        public juce::Timer,
                        public juce::AudioIODeviceCallback,
                        public PanelActivity
{
public:
    struct SavedTrace
    {
        std::vector<float> impulse, magnitudeDb, phaseDeg, coherence, groupDelayMs;
        float delayMs = 0.0f;
        float peakIndex = 0.0f;
        double sampleRate = 48000.0;
        juce::uint32 colour = 0;
        juce::String name;
        bool visible = true;
    };

    static constexpr juce::uint32 livePalette = 0xff4fc3f7;
    static const juce::uint32 savePalette[6];
    static const juce::uint32 cyclePalette[10];

    explicit SoundMeterPanel (AudioEngine& engine);
    ~SoundMeterPanel() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void stopActivity() override;

    void startMeasurement();
    void stopMeasurement();

    /** The level now, for readers outside the panel (the AUTO context and the assistant):
        a running meter reads its ring afresh, since its timer waits while the panel is
        hidden; a stopped one gives its last reading (0 before it ever ran). */
    float levelNowDb();
    void refreshInputChoices();
    void setCalibration (float offsetDb, bool calibrated);
    void updateReferenceGain();

    /** The transfer-function steps of a tick: result, panes, settings. */
    void processResponse();
    void takeResult (const TransferFunctionAnalyser::Snapshot& result);
    void feedPanes();
    void toggleDelayReference();
    void setMagnitudeOffsetText (const juce::String& text);
    void setReferenceGainText (const juce::String& text);
    /** Typed offsets: "," as ".", only "-+0123456789." kept; unparsable reads 0. */
    static float parseOffset (const juce::String& text);

    void saveTrace();
    void rebuildSourceRows();
    void cycleColour (int index);
    void setTraceVisible (int index, bool shouldShow);
    void setLiveVisible (bool shouldShow);
    void renameTrace (int index, const juce::String& text);
    void deleteTrace (int index);

    //==============================================================================
    AudioEngine& engine;
    SoundLevelMeter meter;
    SoundMeterResponse::Curves curves;
    float referenceDelayMs = -1.0f;
    std::array<std::unique_ptr<SMChart>, 3> panes;
    bool liveVisible = true;
    bool running = false;
    int paneCount = 3;
    std::uint64_t seenResult = 0;

    juce::ComboBox paneCountBox, outputBox, averagingTypeBox, averagingTimeBox, weightingBox;
    juce::ComboBox fftSizeBox, windowBox, smoothingBox, micInputBox, referenceInputBox;
    juce::ToggleButton generatorToggle { juce::String::fromUTF8 ("발생기") };
    juce::Label generatorLabel, magnitudeOffsetLabel, referenceGainLabel, levelLabel, delayCheckLabel;
    juce::Label calibrationLabel;   // says the level is not in dB SPL until the microphone is calibrated
    juce::TextButton calibrateButton, magnitudeDown { "-" }, magnitudeUp { "+" }, referenceDown { "-" },
        referenceUp { "+" }, delayButton, referenceButton, saveButton, startButton;

    juce::Viewport listView;
    juce::Component listContent;
    std::vector<std::unique_ptr<juce::Component>> sourceRows;
    std::vector<SavedTrace> savedTraces;
    int traceColourCounter = 0;

private:
    /** A running measurement always takes the microphone, so its level reading is live
        whether the panel was ever shown; its response analyser, which feeds only the
        charts, works only while the panel can be seen (hidden in the window, as it is from
        the start until first shown, it sleeps; on its own, outside a window, it works). */
    void updateListening();
    bool listening = false;

    std::unique_ptr<juce::Component> makeSourceRow (const juce::String& name, juce::uint32 colour, float delayMs,
                                                    bool isLive, int index, int width);
    std::function<void()> later (std::function<void()> action);
    void styleOffsetRow (juce::TextButton& down, juce::Label& label, juce::TextButton& up);
    bool validIndex (int index) const noexcept { return index >= 0 && index < (int) savedTraces.size(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundMeterPanel)
};
