#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Impedance magnitude (ohms, linear) and phase over a logarithmic frequency axis, with
    the charts' zoom buttons, wheel zoom, drag to pan and double-click home. */
class ImpedanceDisplay : public juce::Component
{
public:
    ImpedanceDisplay();

    void setData (const std::vector<float>& freqHz, const std::vector<float>& ohms, const std::vector<float>& phaseDeg);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<float> plotArea() const;

    /** The ohm grid step for a range: an eighth of it in multiples of 0.5, at least 0.5. */
    static float ohmStep (float minOhms, float maxOhms);
    static juce::String ohmLabel (float value, float step);

    float getMinHz() const { return minHz; }
    float getMaxHz() const { return maxHz; }
    float getMinOhms() const { return minOhms; }
    float getMaxOhms() const { return maxOhms; }
    void setOhmRange (float lo, float hi) { minOhms = lo; maxOhms = hi; repaint(); }
    bool hasData() const { return ! freqHz.empty(); }

private:
    float xFor (float hz) const;
    float yFor (float ohm) const;
    void zoomFrequencyAbout (float centre, float z);

    std::vector<float> freqHz, ohms, phaseDeg;
    float autoTopOhms = 32.0f;
    float minHz = 20.0f, maxHz = 20000.0f;
    float minOhms = 0.0f, maxOhms = 32.0f;
    ChartZoom zoom;
    juce::Point<float> dragStart;
    float dragMinHz = 0, dragMaxHz = 0, dragMinOhms = 0, dragMaxOhms = 0;
};
