#pragma once

#include "panels/acoustics/ThdMeasurement.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One bar per distortion component, its level re the fundamental on a 0 … −80 dB scale,
    with the total above. */
class THDBarDisplay final : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    using Bar = ThdMeasurement::Bar;

    void setResult (const std::vector<Bar>& newBars, float newTotalPct, const juce::String& newTitle,
                    const juce::String& newPrefix);

    /** Height of a bar: 85 % of the plot at 0 dB, a 2 px stub at −80 dB and below. */
    static float barHeight (float levelDb, float plotHeight);

    void paint (juce::Graphics& g) override;

    std::vector<Bar> bars;
    float totalPct = 0.0f;
    juce::String title { "THD" };
    juce::String prefix { "H" };
};
