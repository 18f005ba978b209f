#pragma once

#include <juce_core/juce_core.h>

/** Writes a whole file so that a failure never leaves a half-written target: the data
    goes to a temporary file beside it (every write and the flush checked), which then
    replaces the target. On failure the temporary file is deleted, the old target is
    kept, and a Korean message is returned in @p error. */
namespace AtomicFile
{
    bool write (const juce::File& target, const void* data, size_t numBytes, juce::String& error);

    /** UTF-8 text, optionally preceded by a byte-order mark. */
    bool writeText (const juce::File& target, const juce::String& text, bool withByteOrderMark,
                    juce::String& error);

    /** @p text with every line feed that does not follow a carriage return turned into
        CR LF, for the files whose lines end that way. */
    juce::String withCrLf (const juce::String& text);
}
