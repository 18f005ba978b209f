/*
 * Empties the caller's block before any check, so an oversized or unopenable file leaves no old
 * bytes; a missing file counts as unreadable.
 */
#include "model/BoundedFile.h"

namespace BoundedFile
{
Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (file.getSize() > maxBytes)
        return Result::tooLarge;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return Result::unreadable;
    if ((juce::int64) in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) > maxBytes)
        return Result::tooLarge;
    return Result::ok;
}
}
