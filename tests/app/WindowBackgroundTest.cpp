/*
 * Checks a long-lived WindowBackground against a fresh WindowBackground::render of the same size
 * and glow position, by counting pixels whose ARGB values differ.
 */
#include "app/WindowBackground.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image direct (int w, int h, int glowLeft)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        WindowBackground::render (g, w, h, glowLeft);
        return image;
    }

    // Walks the bounds of a only, so both images must have the same size; a larger b would have
    // its extra pixels ignored.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    ++count;
        return count;
    }
}

// The cached backdrop is the drawn one, pixel for pixel: whole, under a clip that only a
// part repaints (a chart, the status bar), and again after the size changes.
TEST (WindowBackground, CopyEqualsTheDirectDrawing)
{
    // One object serves both sizes, so the 500 x 300 pass fails if anything kept from 640 x 400 is
    // still drawn.
    WindowBackground background;
    for (const auto size : { juce::Point<int> (640, 400), juce::Point<int> (500, 300) })
    {
        const auto expected = direct (size.x, size.y, 72);

        juce::Image whole (juce::Image::ARGB, size.x, size.y, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so drawing is finished
            // by then.
            juce::Graphics g (whole);
            background.paint (g, size.x, size.y, 72);
        }
        EXPECT_EQ (differingPixels (whole, expected), 0);

        juce::Image part (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (100, 50, 200, 120);
            background.paint (g, size.x, size.y, 72);
        }
        const auto clip = juce::Rectangle<int> (100, 50, 200, 120);
        EXPECT_EQ (differingPixels (part.getClippedImage (clip), expected.getClippedImage (clip)), 0);
        // The clip covers x 100 to 299 and y 50 to 169, so (10, 10) must keep the cleared image's
        // zero.
        EXPECT_EQ (part.getPixelAt (10, 10).getARGB(), 0u);
    }
}
