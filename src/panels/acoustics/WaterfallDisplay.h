#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The waterfall as a time-frequency map: frequency across (logarithmic), time downward,
    each cell coloured by its level, with zoom and pan. */
class WaterfallDisplay : public juce::Component
{
public:
    WaterfallDisplay();

    void setData (const std::vector<std::vector<float>>& slices, const std::vector<float>& freqs, float sliceMs);
    void zoomFrequency (float factor);
    void zoomTime (float factor);

    /** Dark violet at -60 dB and below through slate blue and teal to bright green at 0 dB. */
    static juce::Colour levelColour (float levelDb);

    juce::Rectangle<float> plotArea() const;
    juce::Range<float> getFrequencyView() const { return { fMin, fMax }; }
    juce::Range<float> getTimeView() const { return { tMin, tMax }; }
    float getTotalMs() const { return totalMs; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float xFor (float f) const;
    float yFor (float t) const;
    void zoomFrequencyAbout (float centre, float factor);

    std::vector<std::vector<float>> slices;
    std::vector<float> freqs;
    float sliceMs = 10.0f;
    float fMinData = 20.0f, fMaxData = 20000.0f, totalMs = 200.0f;
    float fMin = 20.0f, fMax = 20000.0f, tMin = 0.0f, tMax = 200.0f;
    ChartZoom zoom;
    juce::Point<float> dragStart;
    float dragFMin = 0, dragFMax = 0, dragTMin = 0, dragTMax = 0;
};
