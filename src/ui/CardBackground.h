#pragma once

#include <juce_graphics/juce_graphics.h>

/** The dark rounded card several panels draw behind their content: filled in the card
    colour and outlined 1 px just inside its edge, so neighbouring cards never overlap.
    Leaves @p g's colour changed. */
void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

/** The outline's rectangle: @p area inset by half a pixel, never of negative size. */
juce::Rectangle<float> cardOutlineArea (juce::Rectangle<float> area);
