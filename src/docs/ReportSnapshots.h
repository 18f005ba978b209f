#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace Report
{
    /** Titled panel pictures in report order. */
    using Snapshots = std::vector<std::pair<juce::String, juce::Image>>;
}
