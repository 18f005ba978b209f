#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the main component puts its bars, the drawer and the current panel, as plain
    rectangle arithmetic so it is checked without a window. Sizes never go negative. */
namespace MainLayout
{
    constexpr int railWidth = 100;
    constexpr int topBarHeight = 80;
    constexpr int flowBarHeight = 50;
    constexpr int statusBarHeight = 64;
    constexpr int autoBarGap = 8;
    constexpr int autoBarHeight = 56;

    struct Areas
    {
        juce::Rectangle<int> stageRail, topBar, flowBar, statusBar, drawer, content, autoBar;
    };

    /** The rectangle the current panel gets; with AUTO running the AUTO bar's room is
        taken off its bottom. */
    juce::Rectangle<int> contentArea (int width, int height, bool autoMode);

    Areas compute (int width, int height, bool autoMode);

    /** The menu information card over the top of @p content: as tall as it wants, at
        least 70 px and at most the content height less 40 px (never less than 70). */
    juce::Rectangle<int> menuInfoBounds (juce::Rectangle<int> content, int preferredHeight);

    /** First size of the main window on a display whose user area is @p userArea: that
        area less 40 px, within 1100…1440 × 700…900. */
    juce::Rectangle<int> windowSize (juce::Rectangle<int> userArea);

    constexpr int minWindowWidth = 1100, minWindowHeight = 700;
    constexpr int maxWindowWidth = 3840, maxWindowHeight = 2160;
}
