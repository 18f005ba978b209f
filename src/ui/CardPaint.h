#pragma once

#include <juce_graphics/juce_graphics.h>

/** The rounded card the charts and side cards sit on: filled, with a 1-pixel outline
    drawn half a pixel inside so it stays crisp. */
void paintCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, juce::Colour outline,
                float corner = 16.0f);
