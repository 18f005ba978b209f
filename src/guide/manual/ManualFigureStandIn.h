#pragma once

#include <juce_graphics/juce_graphics.h>

/** Stand-in for the manual's drawn figures until they exist: a framed box of a fixed
    height naming the figure. Same three calls as the figures (height, caption, draw), so
    swapping them in changes only the calls in ManualPanel.cpp. */
namespace ManualFigureStandIn
{
    int height (int kind, int width);
    juce::String caption (int kind);
    void draw (juce::Graphics& g, int kind, juce::Rectangle<float> area);
}
