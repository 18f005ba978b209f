#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The four small zoom buttons every chart shows inside its plot: "X+"/"Y+" report a
    factor of 0.8 (narrower span), "X-"/"Y-" 1.25. The chart decides what zooming means. */
class ChartZoom
{
public:
    enum Axes { both = 0, horizontalOnly = 1 };

    static constexpr float zoomInFactor = 0.8f;
    static constexpr float zoomOutFactor = 1.25f;

    ChartZoom();

    /** Styles the buttons and adds them to @p chart (only "X+" and "X-" for horizontalOnly). */
    void attachTo (juce::Component& chart, Axes axesToShow);

    /** Places "X+"/"X-" in the bottom-right and "Y+"/"Y-" in the top-left corner of @p plot. */
    void layout (juce::Rectangle<int> plot);

    /** The logarithmic span lo..hi scaled by @p factor about @p centre (which stays put);
        the chart applies its own limits to the result. */
    static juce::Range<float> scaleLogSpan (float lo, float hi, float centre, float factor);

    std::function<void (float)> onZoomX, onZoomY;
    Axes axes = both;
    juce::TextButton xIn { "X+" }, xOut { "X-" }, yIn { "Y+" }, yOut { "Y-" };

    JUCE_DECLARE_NON_COPYABLE (ChartZoom)
};
