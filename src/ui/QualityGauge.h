#pragma once

#include "ui/Motion.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A quality figure between 0 and 1 as a 270-degree arc (open at the bottom) with a value
    text in the middle and a caption below. The arc glides to a new value. */
class QualityGauge : public juce::Component
{
public:
    QualityGauge();

    void setValue (float fraction, const juce::String& valueText, juce::Colour valueColour);
    void clear();
    void setCaption (const juce::String& newCaption);

    void paint (juce::Graphics&) override;

    juce::String caption;
    juce::String text { "-" };
    juce::Colour colour = Theme::good;
    bool hasValue = false;
    Motion::Smoothed smoothed { 0.0f, 0.0f, 0.18f };
    Motion::Ticker ticker;

private:
    void moveTo (float fraction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QualityGauge)
};
