/*
 * Turns a window size into the rectangles of the bars, the drawer and the panel, holding no state.
 * compute places the fixed-height bars, takes the space between them from contentArea and hangs
 * the AUTO bar under that result, so the two cannot disagree about where the panel ends.
 */
#include "app/MainLayout.h"

namespace MainLayout
{
    juce::Rectangle<int> contentArea (int width, int height, bool autoMode)
    {
        // Each removal clamps at zero, so a window smaller than its bars gives an empty area
        // at the usual corner rather than a negative size.
        const int besideRail = juce::jmax (0, width - railWidth);
        const int belowBars = juce::jmax (0, juce::jmax (0, height - topBarHeight - flowBarHeight) - statusBarHeight);
        juce::Rectangle<int> area (railWidth + 22, topBarHeight + flowBarHeight + 12,
                                   juce::jmax (0, besideRail - 44), juce::jmax (0, belowBars - 24));
        // At 1100 × 700 the area is 956 × 482; AUTO takes 8 + 56 off it and leaves 418.
        if (autoMode)
            area.removeFromBottom (juce::jmin (autoBarGap + autoBarHeight, area.getHeight()));
        return area;
    }

    Areas compute (int w, int h, bool autoMode)
    {
        Areas a;
        a.stageRail = { 0, 0, railWidth, juce::jmax (0, h - statusBarHeight) };
        a.topBar = { railWidth, 0, juce::jmax (0, w - railWidth), topBarHeight };
        a.flowBar = { railWidth, topBarHeight, juce::jmax (0, w - railWidth), flowBarHeight };
        a.statusBar = { 0, h - statusBarHeight, juce::jmax (0, w), statusBarHeight };
        a.drawer = { w - 416, 142, 392, juce::jmax (0, h - 218) };
        a.content = contentArea (w, h, autoMode);
        // Filled in without AUTO too, but only with autoMode has contentArea kept this room free.
        a.autoBar = { a.content.getX(), a.content.getBottom() + autoBarGap, a.content.getWidth(), autoBarHeight };
        return a;
    }

    juce::Rectangle<int> menuInfoBounds (juce::Rectangle<int> content, int preferredHeight)
    {
        // The cap has the same floor, so a content height of 90 gives 70, not 50.
        const int height = juce::jmin (juce::jmax (preferredHeight, 70), juce::jmax (content.getHeight() - 40, 70));
        return { content.getX(), content.getY(), content.getWidth(), height };
    }

    juce::Rectangle<int> windowSize (juce::Rectangle<int> userArea)
    {
        const int w = userArea.getWidth(), h = userArea.getHeight();
        // A 1280 × 720 display gives 1240 × 700: the height of 680 is raised to the minimum.
        return { 0, 0, juce::jmin (juce::jmax (w - 40, minWindowWidth), 1440),
                 juce::jmin (juce::jmax (h - 40, minWindowHeight), 900) };
    }
}
