#pragma once

#include <juce_graphics/juce_graphics.h>

/** Layouts take bands of a fixed size off the sides of what remains of a rectangle, never
    more than remains: a window too small for a band gets a thinner band, never a negative
    size. */
namespace LayoutBands
{
    inline juce::Rectangle<int> top (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromTop (juce::jlimit (0, area.getHeight(), size));
    }

    inline juce::Rectangle<int> bottom (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromBottom (juce::jlimit (0, area.getHeight(), size));
    }

    inline juce::Rectangle<int> left (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromLeft (juce::jlimit (0, area.getWidth(), size));
    }

    inline juce::Rectangle<int> right (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromRight (juce::jlimit (0, area.getWidth(), size));
    }
}
