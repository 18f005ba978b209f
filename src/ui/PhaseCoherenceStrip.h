#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The narrow strip under a response chart: phase (-180..180 degrees) and, below it,
    coherence (0..1) on a log frequency axis that pans and zooms horizontally only. Both
    vectors are on the bin grid: n values from 0 Hz to half the sample rate inclusive. */
class PhaseCoherenceStrip : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    PhaseCoherenceStrip();

    void setData (const std::vector<float>& phase, const std::vector<float>& coherenceValues, double rate);
    void clear();
    void setShowCoherence (bool show);
    void zoomFrequency (float factor);

    juce::Rectangle<int> phaseArea() const;
    juce::Rectangle<int> coherenceArea() const;
    float frequencyToX (float f, juce::Rectangle<int> area) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<float> phaseDeg;
    std::vector<float> coherence;
    double sampleRate = 48000.0;
    float minHz = 20.0f, maxHz = 20000.0f;
    bool showCoherence = true;
    ChartZoom zoom;
    juce::Point<float> dragStart;
    float dragStartMinHz = 20.0f, dragStartMaxHz = 20000.0f;

    /** The box of a frequency label under the grid line at @p x, kept inside the strip. */
    static juce::Rectangle<int> frequencyLabelBox (int x, int areaBottom, int componentWidth);

private:
    /** Sets the view to lo..hi within the strip's limits (10..19000 Hz for the lower
        bound, up to 24000 Hz and at least 5 % above it for the upper one). */
    void setView (float lo, float hi);
    int plotWidth() const { return juce::jmax (0, getWidth() - 46); }
    /** Points of the bins (value i at i * (sampleRate / 2) / (n - 1) Hz) within the view;
        needs at least two values. */
    std::vector<juce::Point<float>> binPoints (const std::vector<float>& values, juce::Rectangle<int> area,
                                               const std::function<float (float)>& toY) const;
    void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<int> area, bool withLabels);


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseCoherenceStrip)
};
