#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pixel comparisons for tests that tell real glyphs from missing-glyph boxes. */
namespace ImageInk
{
    /** Pixels brighter than half. */
    inline int litPixels (const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return lit;
    }

    /** True when the two images (of one size) match pixel for pixel. */
    inline bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}
