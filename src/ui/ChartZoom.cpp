#include "ui/ChartZoom.h"

#include "ui/Theme.h"

#include <cmath>

ChartZoom::ChartZoom() = default;

void ChartZoom::attachTo (juce::Component& chart, Axes axesToShow)
{
    axes = axesToShow;
    for (auto* button : { &yIn, &yOut, &xIn, &xOut })
    {
        if (axes == horizontalOnly && (button == &yIn || button == &yOut))
            continue;
        button->getProperties().set ("cornerRadius", 4.0f);
        button->setColour (juce::TextButton::buttonColourId, Theme::white.withAlpha ((juce::uint8) 0x30));
        button->setColour (juce::TextButton::textColourOffId, Theme::chartButtonText);
        chart.addAndMakeVisible (*button);
    }

    const auto call = [] (std::function<void (float)>& zoom, float factor) {
        return [&zoom, factor] { if (zoom) zoom (factor); };
    };
    xIn.onClick = call (onZoomX, zoomInFactor);
    xOut.onClick = call (onZoomX, zoomOutFactor);
    yIn.onClick = call (onZoomY, zoomInFactor);
    yOut.onClick = call (onZoomY, zoomOutFactor);
}

void ChartZoom::layout (juce::Rectangle<int> plot)
{
    xIn.setBounds (plot.getRight() - 44, plot.getBottom() - 18, 20, 16);
    xOut.setBounds (plot.getRight() - 22, plot.getBottom() - 18, 20, 16);
    if (axes == both)
    {
        yIn.setBounds (plot.getX() + 2, plot.getY() + 2, 20, 16);
        yOut.setBounds (plot.getX() + 24, plot.getY() + 2, 20, 16);
    }
}

juce::Range<float> ChartZoom::scaleLogSpan (float lo, float hi, float centre, float factor)
{
    return { centre / std::pow (centre / lo, factor), centre * std::pow (hi / centre, factor) };
}
