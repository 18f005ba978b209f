#pragma once

#include "panels/live/RtaAnalysis.h"
#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The real-time analyser's spectrum chart: every curve is 480 levels on the display
    grid (RtaAnalysis::gridFrequency). It draws the eased live trace with a glow and a
    fill, the average, snapshots A and B, the target, a falling peak hold, the octave
    bands against an NC curve and one highlighted point. Drag pans, the wheel zooms
    (frequency, or level with Shift), a double-click resets the view. */
class RtaChart : public juce::Component
{
public:
    struct Highlight
    {
        bool shown = false;
        float frequencyHz = 0.0f;
        float levelDb = 0.0f;
        juce::String label;
        juce::Colour colour;
    };

    RtaChart();

    void setCurrent (const std::vector<float>& levels);
    void setAverage (const std::vector<float>& levels);
    void setSnapshot (int index, const std::vector<float>& levels);
    void setTarget (const std::vector<float>& levels);
    void setShowTarget (bool show);
    void setPeakHold (bool on);
    void clearPeak();
    void setOctaveBands (const std::vector<float>& limits, const std::vector<float>& levels);
    void setDbRange (float lo, float hi);
    void resetView();
    void setUnitLabel (const juce::String& unit);
    void setEmptyText (const juce::String& text);
    void setHighlight (const Highlight& h);

    static float gridFrequency (int i) { return RtaAnalysis::gridFrequency (i); }
    static std::vector<float> resampleSpectrum (const std::vector<float>& bins, double sampleRate)
    {
        return RtaAnalysis::resampleSpectrum (bins, sampleRate);
    }
    static std::vector<float> resampleCurve (const std::vector<float>& freqs, const std::vector<float>& levels)
    {
        return RtaAnalysis::resampleCurve (freqs, levels);
    }

    /** One display frame of @p dt seconds: eases the displayed trace and lowers the
        peak hold. Returns whether anything still moves. */
    bool animationStep (double dt);

    juce::Rectangle<float> plotArea() const;
    float frequencyToX (float f) const;
    float levelToY (float v) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    std::vector<float> live, displayed, average;
    std::array<std::vector<float>, 2> snapshots;
    std::vector<float> target, peak, bandLimits, bandLevels;
    bool showTarget = true;
    bool peakHold = false;
    float homeDbMin = -90.0f, homeDbMax = 15.0f;
    float fMin = 20.0f, fMax = 20000.0f;
    float dbMin = -90.0f, dbMax = 15.0f;
    std::array<float, 4> dragStart {};
    juce::String unitLabel { "dBFS" };
    juce::String emptyText;
    Highlight highlight;
    Motion::Ticker ticker;

private:
    juce::Path tracePath (const std::vector<float>& levels) const;
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot);
    void drawBands (juce::Graphics&);
    void drawTraces (juce::Graphics&, juce::Rectangle<float> plot);
    void drawHighlight (juce::Graphics&, juce::Rectangle<float> plot);
    void drawLegend (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RtaChart)
};
