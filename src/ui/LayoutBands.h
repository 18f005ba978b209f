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

    /** @p box moved sideways, as little as needed, to lie within left … right: axis labels
        centred on a grid line at the edge of a chart stay whole. */
    template <typename T>
    juce::Rectangle<T> keepWithin (juce::Rectangle<T> box, T left, T right)
    {
        return box.withX (juce::jmax (left, juce::jmin (box.getX(), right - box.getWidth())));
    }

    /** Axis labels along one axis, in drawing order: a label whose box would meet the last
        one kept is left out, so a crowded axis thins out instead of overprinting. */
    class LabelSpacing
    {
    public:
        bool keep (juce::Rectangle<float> box)
        {
            if (hasLast && box.intersects (last))
                return false;
            last = box;
            hasLast = true;
            return true;
        }

    private:
        juce::Rectangle<float> last;
        bool hasLast = false;
    };
}
