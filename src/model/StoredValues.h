#pragma once

#include <juce_core/juce_core.h>

/** How a measurement's stored extras read when they are not known: a level a session did
    not keep (older files, or one out of range) and a noise allowance the file held damaged.
    The cards that sum channels or judge noise say so in these words. */
namespace StoredValues
{
    /** Whether @p levelDb says what a curve's 0 dB stands for: 0 is the mark of a level not
        known, and no level is infinite. */
    bool levelKnown (float levelDb) noexcept;

    /** The card's line when channels were summed as stored (each reads 0 dB at its own
        1 kHz) because a level was not known. */
    juce::String levelsUnknownText();

    /** The card's line naming the channels (@p names) whose stored noise allowance could not
        be read; empty without any. */
    juce::String allowanceDamagedText (const juce::StringArray& names);
}
