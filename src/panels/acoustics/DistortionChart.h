#pragma once

#include "dsp/HarmonicDistortion.h"
#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** THD, H2 … H5 and rub & buzz in percent over frequency, both axes logarithmic, with the
    measurement's noise floor dashed. Points where the analysis' own floor is too high to
    trust are drawn dimmed. Wheel zoom (Ctrl: percent), drag pan, double-click home. */
class DistortionChart final : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    DistortionChart();

    void setProfile (const HarmonicProfile& p);
    void clear();

    /** Non-empty: the profile is the car's noise, not a finding (a sweep that did not stand
        clear of it): every curve is drawn faint and this text over them. clear() empties it. */
    void setNotJudged (const juce::String& why);
    const juce::String& notJudgedText() const noexcept { return notJudged; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<float> plotArea() const;
    float xFor (float hz) const;
    float yFor (float pct) const;

    /** Scales the frequency (percent) span by @p z about its geometric centre, within the limits. */
    void zoomHz (float z);
    void zoomPct (float z);

    /** "20", "300", "1k", "5k"; "0.02%", "0.5%", "1%", "20%". */
    static juce::String frequencyLabel (float hz);
    static juce::String percentLabel (float pct);

    HarmonicProfile profile;
    ChartZoom zoom;
    float minHz = 20.0f, maxHz = 5000.0f;
    float minPct = 0.01f, maxPct = 100.0f;

private:
    void setHzRange (float lo, float hi);
    void setPctRange (float lo, float hi);

    juce::String notJudged;
    float dragMinHz = 0.0f, dragMaxHz = 0.0f, dragMinPct = 0.0f, dragMaxPct = 0.0f;
    juce::Point<float> dragStart;
};
