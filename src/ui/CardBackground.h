#pragma once

#include <juce_graphics/juce_graphics.h>

/** The dark rounded card drawn behind a panel's content: one fill and one outline for
    every card, the outline lying wholly inside @p area. Leaves @p g's colour changed. */
void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);
