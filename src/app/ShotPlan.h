#pragma once

#include <juce_core/juce_core.h>

/** What the screenshot mode renders and under which file names. */
namespace ShotPlan
{
    /** The keys as given, or every stage-menu item in menu order when none are given. */
    juce::StringArray keysToRender (const juce::StringArray& keys);

    /** A key becomes a file name: only ASCII letters, digits, "_" and "-" are allowed, so
        no key can name a file outside the output folder. */
    bool isSafeFileKey (const juce::String& key);
}
