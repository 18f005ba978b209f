#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/** A picture of one panel drawn at a requested size, with the rectangles (in picture
    coordinates) of the requested buttons that were found by their texts. The image is
    invalid when no picture was made. */
struct PanelShot
{
    juce::Image image;
    std::map<juce::String, juce::Rectangle<int>> buttons;
};
