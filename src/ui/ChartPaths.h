#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Straight segments through @p points in order (empty for no points). */
juce::Path polyline (const std::vector<juce::Point<float>>& points);
