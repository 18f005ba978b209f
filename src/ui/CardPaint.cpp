/*
 * Paints the fill first so the outline stays visible over it.
 */
#include "ui/CardPaint.h"

void paintCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, juce::Colour outline, float corner)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (outline);
    // The stroke straddles its path, so the inset keeps it inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}
