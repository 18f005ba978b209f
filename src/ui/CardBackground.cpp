/*
 * Supplies the theme's colours to paintCard and computes an outline rectangle.
 */
#include "ui/CardBackground.h"

#include "ui/CardPaint.h"
#include "ui/Theme.h"

juce::Rectangle<float> cardOutlineArea (juce::Rectangle<float> area)
{
    // An area 0.6 wide would shrink to -0.4, so the size stops at 0.
    return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
             juce::jmax (0.0f, area.getHeight() - 1.0f) };
}

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    paintCard (g, area, Theme::cardFill, Theme::outline.withAlpha ((juce::uint8) 140), cornerRadius);
}
