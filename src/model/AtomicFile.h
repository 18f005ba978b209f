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
    /** Why a write failed, where the system says so. */
    enum class Failure
    {
        none,
        diskFull,       // no space left (or the user's quota used up)
        tooLarge,       // larger than the file system or the process may write
        noPermission,   // the folder or the old file may not be written
        readOnly,       // a read-only file system
        other           // no place, no folder, a folder of that name, anything else
    };

    /** @p why, when given, says why a write failed: the callers that word their own
        message keep ours for the causes the user can act on (see explains). */
    bool write (const juce::File& target, const void* data, size_t numBytes, juce::String& error,
                Failure* why = nullptr);

    /** The same with the content written by @p writeContent into the temporary file's
        stream, piece by piece; it returns false when it could not write all of it. */
    bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                juce::String& error, Failure* why = nullptr);

    /** The cause of a failed write from the stream's status: JUCE keeps only the system's
        text of the error, which maps back to its code. */
    Failure causeOf (const juce::Result& streamStatus);

    /** True for the causes whose message says what to do about them (a full disk, a
        file too large, no permission, a read-only place): a caller shows ours then. */
    bool explains (Failure why) noexcept;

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
                    juce::String& error, Failure* why = nullptr);

    /** @p text with every line feed that does not follow a carriage return turned into
        CR LF, for the files whose lines end that way. */
    juce::String withCrLf (const juce::String& text);
}
