#include "ui/CardBackground.h"

#include "ui/Theme.h"

#include <algorithm>

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (area, cornerRadius);

    // Half a pixel in, so the 1 px stroke's outer edge meets the fill's edge.
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 140));
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                            std::max (0.0f, area.getHeight() - 1.0f), cornerRadius, 1.0f);
}
