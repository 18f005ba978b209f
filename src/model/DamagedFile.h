#pragma once

#include <juce_core/juce_core.h>

/** A file we cannot read is never overwritten: before anything is written in its place it
    is kept beside itself with the suffix ".damaged" (replacing an older one of that name),
    and the caller gets a Korean message to show. */
namespace DamagedFile
{
    constexpr const char* suffix = ".damaged";

    /** Renames @p file to its name plus ".damaged". Returns the message for the user; on a
        failed rename the message says so (the caller then must not write the file). */
    juce::String keepAside (const juce::File& file, bool& kept);
}
