#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The energy-decay curve of the latest impulse (dB over ms from the main peak) with dashed
    EDT, T20 and T30 lines. Wheel zoom (Ctrl: level), drag pan, double-click home; every
    new curve resets the view. */
class DecayChart final : public juce::Component
{
public:
    struct Marker
    {
        bool visible = false;
        float t0Ms = 0.0f, l0Db = 0.0f, t1Ms = 0.0f, l1Db = 0.0f;
        juce::uint32 colour = 0;
        juce::String label;
    };

    DecayChart();

    void setCurve (const std::vector<float>& newCurve, double fs);
    void setMarker (int index, bool visible, float rtMs, juce::uint32 colour, const juce::String& label);
    void resetView();
    void zoomTime (float f);
    void zoomDb (float f);
    void clampView();

    /** A round grid step for about @p count lines over @p span: 1, 2 or 5 times a power of ten. */
    static double niceStep (double span, int count);

    juce::Rectangle<float> plotArea() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::vector<float> curve;
    double sampleRate = 48000.0;
    float lengthMs = 1000.0f;
    float viewStartMs = 0.0f, viewEndMs = 1000.0f;
    float minDb = -80.0f, maxDb = 5.0f;
    ChartZoom zoom;
    std::array<Marker, 3> markers;

private:
    float xFor (float t) const;
    float yFor (float l) const;
    static juce::String gridLabel (double value, double step);

    juce::Point<float> dragStart;
    float dragStartMs = 0.0f, dragEndMs = 0.0f, dragMinDb = 0.0f, dragMaxDb = 0.0f;
};
