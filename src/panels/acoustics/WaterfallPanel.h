/*
 * Declares the panel that joins a magnitude chart, a phase strip and a waterfall map for one
 * measured channel. Data enters through setMeasurement and is kept, so the refresh button and the
 * selectors can rebuild their views without a new measurement. The getters hand out the live child
 * components, so changes made through them act on the panel itself.
 */
#pragma once

#include "panels/acoustics/WaterfallDisplay.h"
#include "ui/PhaseCoherenceStrip.h"
#include "ui/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** How the latest measured channel decays: the waterfall of its impulse response, its
    magnitude and its measured, minimum or excess phase. */
class WaterfallPanel : public juce::Component
{
public:
    explicit WaterfallPanel (AudioEngine&);

    /* Copies all four inputs and refreshes every view. The derived phase views need magnitude and
       phase of equal length. */
    void setMeasurement (const std::vector<float>& impulse, double sampleRate, const std::vector<float>& magnitudeDb,
                         const std::vector<float>& phaseDeg);
    /** The measured channel's name, which the chart's legend shows (empty: unnamed). */
    void setChannelName (const juce::String& name);
    /* Reads the window and span selectors at the time of the call; an empty impulse changes only
       the status text. */
    void computeWaterfall();
    void updatePhaseView();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox& getWindowBox() { return windowBox; }
    juce::ComboBox& getSpanBox() { return spanBox; }
    juce::ComboBox& getPhaseBox() { return phaseBox; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getDelayText() const { return delayLabel.getText(); }
    WaterfallDisplay& getDisplay() { return display; }
    PhaseCoherenceStrip& getPhaseStrip() { return phaseStrip; }
    SpectrumDisplay& getSpectrum() { return spectrum; }

private:
    void showMagnitude();

    /* Held by reference, so the engine must outlive the panel. */
    AudioEngine& engine;
    std::vector<float> impulse, magnitudeDb, phaseDeg;
    double sampleRate = 48000.0;
    juce::String channelName;

    juce::TextButton refreshButton;
    juce::ComboBox windowBox, spanBox, phaseBox;
    juce::Label delayLabel, statusLabel;
    SpectrumDisplay spectrum;
    PhaseCoherenceStrip phaseStrip;
    WaterfallDisplay display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallPanel)
};
