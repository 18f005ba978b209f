#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Named response curves over a logarithmic frequency axis, the overlap band shaded,
    with a legend, zoom buttons, wheel zoom, drag to pan and double-click home. */
class XoverAlignChart : public juce::Component
{
public:
    struct Curve
    {
        std::vector<float> freqs, levelsDb;
        juce::Colour colour;
        juce::String name;
        float width = 1.5f;
    };

    XoverAlignChart();

    void setCurves (std::vector<Curve>&& newCurves);
    void setBand (float lo, float hi);
    void zoomFrequency (float factor);
    void zoomLevel (float factor);
    void resetView();

    /** Puts the level view's top at @p topDb, 60 dB deep, and makes that the view a
        double-click returns to: measured levels sit anywhere, and a fixed view pinned the
        louder drivers and their sum to its top edge. */
    void fitLevels (float topDb);

    const std::vector<Curve>& getCurves() const { return curves; }
    float getBandLo() const { return bandLo; }
    float getBandHi() const { return bandHi; }
    float getLevelTop() const { return dbTop; }
    float getLevelBottom() const { return dbBottom; }
    juce::Rectangle<float> plotArea() const;

    /** Left edge of the legend row, clear of the Y zoom buttons at the plot's top-left. */
    static constexpr float legendLeft = 96.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float xFor (float f) const;
    float yFor (float v) const;
    void setFrequencyAbout (float centre, float factor);

    ChartZoom zoom;
    float fMin = 20.0f, fMax = 20000.0f, dbTop = 10.0f, dbBottom = -50.0f;
    float homeTop = 10.0f, homeBottom = -50.0f;
    // A measurement through the car reads in the tens of dB: the level view reaches them.
    static constexpr float minTop = -40.0f, maxTop = 160.0f, minBottom = -140.0f, maxBottom = 100.0f;
    juce::Point<float> dragStartPos;
    float dragFMin = 20.0f, dragFMax = 20000.0f, dragTop = 10.0f, dragBottom = -50.0f;
    std::vector<Curve> curves;
    float bandLo = 0.0f, bandHi = 0.0f;
};
