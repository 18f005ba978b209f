#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's backdrop: the panel colour with a soft radial glow from above the
    right of the content area. Every repaint of a panel's part that is not opaque (a chart
    that redraws its curves, the status bar's meter) draws the backdrop beneath it, and
    the radial gradient, per pixel, cost more than the rest of such a repaint; so it is
    rendered once per size and scale and copied from then on. */
class WindowBackground
{
public:
    /** Fills the component's bounds (width × height) as the backdrop, from the left edge
        of the glow (the stage rail's width) on. */
    void paint (juce::Graphics& g, int width, int height, int glowLeft);

    /** The backdrop drawn directly, without a cache: what the cached image holds. */
    static void render (juce::Graphics& g, int width, int height, int glowLeft);

private:
    juce::Image cache;
    int cachedWidth = 0, cachedHeight = 0, cachedGlowLeft = -1;
    float cachedScale = 0.0f;
};
