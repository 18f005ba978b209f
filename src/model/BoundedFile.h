#pragma once

#include <juce_core/juce_core.h>

/** Reads a whole file from outside that has a size limit: a file above the limit is
    refused before it is read, and at most one byte more than the limit is ever read, in
    case it grows meanwhile. */
namespace BoundedFile
{
    enum class Result { ok, tooLarge, unreadable };

    Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
}
