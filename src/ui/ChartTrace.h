#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One curve handed to a chart: x and y values of the same length (the chart draws the
    first min(count) pairs), its colour, its label and whether it is drawn. */
struct ChartTrace
{
    std::vector<float> x;
    std::vector<float> y;
    juce::uint32 colour = 0xffffffff;
    juce::String label;
    bool visible = true;
};
