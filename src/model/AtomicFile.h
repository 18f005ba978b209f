#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a whole file so that a failure never leaves a half-written target: the data
    goes to a hidden temporary file beside it (".<name>_temp<hex>.<ext>"; every write and
    the flush checked), which then replaces the target. On failure the temporary file is
    deleted, the old target is kept, and a Korean message is returned in @p error. The
    target's folder must exist: a missing one is an error, never created here (the data
    folder creates itself, DataFolder). Every write first removes the temporary files a
    save killed half-way left beside the same target. */
namespace AtomicFile
{
    bool write (const juce::File& target, const void* data, size_t numBytes, juce::String& error);

    /** The same with the content written by @p writeContent into the temporary file's
        stream, piece by piece; it returns false when it could not write all of it. */
    bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                juce::String& error);

    /** True when @p candidate is named exactly as our temporary file for @p target
        (".<name without extension>_temp", 1 to 8 lower-case hex digits, the extension),
        in the same folder. */
    bool isTemporaryOf (const juce::File& candidate, const juce::File& target);

    /** Deletes the temporary files of @p target that no write of this process is using;
        returns how many. Nothing else is touched: not the target, not a symbolic link,
        not a file whose name differs in any character from the pattern. */
    int removeStaleTemporaries (const juce::File& target);

    /** The same for every target in @p folder: any ".<name>_temp<hex><ext>" there is a
        temporary file of "<name><ext>". With @p extension (".sorvex"), only temporaries of
        targets with that extension, for a folder that also holds other programs' files;
        without, every one, for a folder whose files are all ours (the data folder, at
        start). Returns how many were deleted. */
    int removeStaleTemporariesIn (const juce::File& folder, const juce::String& extension = {});

    /** UTF-8 text, optionally preceded by a byte-order mark. */
    bool writeText (const juce::File& target, const juce::String& text, bool withByteOrderMark,
                    juce::String& error);

    /** @p text with every line feed that does not follow a carriage return turned into
        CR LF, for the files whose lines end that way. */
    juce::String withCrLf (const juce::String& text);
}
