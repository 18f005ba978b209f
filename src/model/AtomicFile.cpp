/*
 * Replaces a file in stages: check the place, sweep old temporaries, fill a new one, close it,
 * compare its size, then swap it in. The two write overloads and writeText end in the streaming
 * write, which turns a failed stream status into a cause and the cause into a message. The sweep
 * and the writers share one locked set of paths, so a sweep on one thread leaves alone the
 * temporary that another thread is still filling.
 */
#include "model/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace AtomicFile
{
namespace
{
    // Temporary files being written right now by this process: never taken for stale.
    std::mutex inFlightMutex;
    // Full paths, guarded by inFlightMutex; InFlight adds and erases them, isInFlight reads them.
    std::set<juce::String> inFlight;

    // Registers a path for the lifetime of the object, so every return from write, or an exception
    // thrown by the content callback, takes it out again.
    struct InFlight
    {
        explicit InFlight (const juce::File& f) : path (f.getFullPathName())
        {
            const std::lock_guard<std::mutex> lock (inFlightMutex);
            inFlight.insert (path);
        }
        ~InFlight()
        {
            // Erases by the stored path, the same key the constructor inserted, even when the file
            // has meanwhile been moved over the target.
            const std::lock_guard<std::mutex> lock (inFlightMutex);
            inFlight.erase (path);
        }
        juce::String path;
    };

    bool isInFlight (const juce::File& f)
    {
        const std::lock_guard<std::mutex> lock (inFlightMutex);
        return inFlight.count (f.getFullPathName()) != 0;
    }

    // Words the message from the cause and the bare file name, without the folder. A cause without
    // its own advice, none included, gets the general sentence.
    juce::String failureText (Failure cause, const juce::File& target)
    {
        const auto name = "\"" + target.getFileName() + "\"";
        // The literals hold Korean text in UTF-8, and a juce::String built straight from a char
        // pointer expects plain ASCII.
        const auto ko = [] (const char* text) { return juce::String::fromUTF8 (text); };
        switch (cause)
        {
            case Failure::diskFull:
                return ko ("디스크가 가득 차서 ") + name + ko ("을(를) 저장하지 못했습니다. 공간을 비우거나 다른 드라이브에 저장하세요.");
            case Failure::tooLarge:
                return name + ko ("이(가) 이 위치에 쓸 수 있는 크기를 넘어 저장하지 못했습니다. 다른 드라이브에 저장하세요.");
            case Failure::noPermission:
                return ko ("이 폴더에 쓸 권한이 없어 ") + name + ko ("을(를) 저장하지 못했습니다. 다른 폴더를 고르세요.");
            case Failure::readOnly:
                return ko ("읽기 전용 위치라 ") + name + ko ("을(를) 저장하지 못했습니다. 다른 폴더를 고르세요.");
            case Failure::none:
            case Failure::other:
            default:
                return ko ("파일을 쓰지 못했습니다: ") + target.getFileName();
        }
    }

    // The empty check is needed because containsOnly is true for an empty text. "1f" passes; "1F",
    // "" and nine digits do not.
    bool isLowerHex (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 8 && text.containsOnly ("0123456789abcdef");
    }
}

    bool isTemporaryOf (const juce::File& candidate, const juce::File& target)
    {
        if (candidate.getParentDirectory() != target.getParentDirectory())
            return false;

        // For the target "a.json" the prefix is ".a_temp" (7 characters) and the extension ".json"
        // (5). The candidate ".a_temp1f.json" has 14 characters, so the part from 7 to 9, "1f", is
        // tested as hex.
        const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
        const auto extension = target.getFileExtension();
        const auto name = candidate.getFileName();
        if (! name.startsWith (prefix) || ! name.endsWith (extension)
            || name.length() < prefix.length() + extension.length())
            return false;
        return isLowerHex (name.substring (prefix.length(), name.length() - extension.length()));
    }

    int removeStaleTemporaries (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        if (target == juce::File() || ! folder.isDirectory())
            return 0;

        int removed = 0;
        // Looks in this folder alone, not in subfolders. findFiles without the flag that ignores
        // hidden files also lists names that start with a dot.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& candidate = entry.getFile();
            // The cheap name test comes first, so the lock is taken just for files that match. A
            // file that cannot be deleted is not counted and stays for a later sweep.
            if (isTemporaryOf (candidate, target) && ! candidate.isSymbolicLink() && ! isInFlight (candidate)
                && candidate.deleteFile())
                ++removed;
        }
        return removed;
    }

    int removeStaleTemporariesIn (const juce::File& folder, const juce::String& extension)
    {
        if (folder == juce::File() || ! folder.isDirectory())
            return 0;

        // A set, because several temporaries may belong to one target, and each target costs one
        // more pass over the folder.
        std::set<juce::String> targets;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*_temp*", juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName();
            // Works back from the temporary to its target: in ".a_temp1f.json" the last "_temp" is
            // at 2, the rest is "1f.json", and the target becomes "a" + ".json". The last
            // occurrence is taken since the target's own name may contain "_temp" too.
            const int temp = name.lastIndexOf ("_temp");
            const auto rest = name.substring (temp + 5);
            const int dot = rest.indexOfChar ('.');
            const auto target = folder.getChildFile (name.substring (1, temp) + (dot < 0 ? juce::String() : rest.substring (dot)));
            // The wildcard is loose, so the rebuilt target has to pass the exact name test before
            // it counts.
            if (isTemporaryOf (entry.getFile(), target) && (extension.isEmpty() || target.getFileExtension() == extension))
                targets.insert (target.getFullPathName());
        }

        int removed = 0;
        for (const auto& target : targets)
            removed += removeStaleTemporaries (juce::File (target));
        return removed;
    }

    Failure causeOf (const juce::Result& streamStatus)
    {
        // Both no space left and an exceeded quota map to diskFull. Texts are compared with
        // strerror at run time, so they match in whatever language the system words them.
        const struct { int code; Failure cause; } known[] = {
            { ENOSPC, Failure::diskFull },     { EDQUOT, Failure::diskFull }, { EFBIG, Failure::tooLarge },
            { EACCES, Failure::noPermission }, { EPERM, Failure::noPermission }, { EROFS, Failure::readOnly },
        };
        if (streamStatus.failed())
            for (const auto& k : known)
                if (streamStatus.getErrorMessage() == juce::String (std::strerror (k.code)))
                    return k.cause;
        // Reached for a status without an error as well, which is how a short write shows up;
        // write then probes for the cause.
        return Failure::other;
    }

    bool explains (Failure why) noexcept
    {
        return why != Failure::none && why != Failure::other;
    }

    bool write (const juce::File& target, const void* data, size_t numBytes, juce::String& error, Failure* why)
    {
        // Zero bytes succeed without touching the stream, so data may be null for an empty file.
        // The lambda may capture by reference because write calls it before returning.
        return write (target, [&] (juce::OutputStream& out) { return numBytes == 0 || out.write (data, numBytes); },
                      error, why);
    }

    bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                juce::String& error, Failure* why)
    {
        error.clear();
        // Set before the first check, so the early returns below and a failed replacement report
        // other without setting it again.
        if (why != nullptr)
            *why = Failure::other;

        if (target == juce::File() || target.getFullPathName().isEmpty())
        {
            error = juce::String::fromUTF8 ("저장할 위치가 없습니다.");
            return false;
        }

        if (target.isDirectory())
        {
            error = juce::String::fromUTF8 ("같은 이름의 폴더가 있어 저장할 수 없습니다: ") + target.getFileName();
            return false;
        }

        // A folder that does not exist is the caller's mistake (a mistyped or removed path),
        // not something to create behind the user's back.
        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
        {
            error = juce::String::fromUTF8 ("폴더가 없습니다: ") + folder.getFullPathName();
            return false;
        }

        // What a save killed half-way left beside this target.
        removeStaleTemporaries (target);

        const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        // Registered before the stream creates the file, so there is no moment at which another
        // thread's sweep could see it unregistered. It comes after temp because it needs its name.
        const InFlight writing (temp.getFile());
        bool ok = false;
        juce::int64 written = 0;
        // The block closes the stream before the size is read and the file replaces the target.
        auto cause = Failure::other;
        {
            juce::FileOutputStream out (temp.getFile());
            ok = out.openedOk() && writeContent (out);

            if (ok)
            {
                out.flush();
                ok = out.getStatus().wasOk();
                // The position counts the bytes handed to the stream; the size on disk is held
                // against it below.
                written = out.getPosition();
            }

            // Must be read while the stream still exists. It also covers a file that could not be
            // opened, where the content callback is not run.
            if (! ok)
                cause = causeOf (out.getStatus());
        }

        if (ok && temp.getFile().getSize() != written)
            ok = false;

        // A short write (the last space, the last bytes allowed) sets no error: one more
        // byte at the end of the temporary file asks the system why, before deleting the
        // file frees that space again.
        if (! ok && cause == Failure::other && temp.getFile().existsAsFile())
        {
            // FileOutputStream appends to an existing file, so the byte lands after what was
            // written. The probe is closed at the end of this block, before the file is deleted.
            juce::FileOutputStream probe (temp.getFile());
            if (probe.openedOk() && probe.writeByte (0))
                probe.flush();
            cause = causeOf (probe.getStatus());
        }

        if (! ok)
        {
            temp.getFile().deleteFile();
            if (why != nullptr)
                *why = cause;
            error = failureText (cause, target);
            return false;
        }

        // The old target stays in place until this step. On failure the cause remains other, as
        // set at the start.
        if (! temp.overwriteTargetFileWithTemporary())
        {
            temp.getFile().deleteFile();
            error = juce::String::fromUTF8 ("파일을 바꾸지 못했습니다: ") + target.getFileName();
            return false;
        }

        if (why != nullptr)
            *why = Failure::none;
        return true;
    }

    bool writeText (const juce::File& target, const juce::String& text, bool withByteOrderMark,
                    juce::String& error, Failure* why)
    {
        // Collects the mark and the text in memory first, so they go out as one block through the
        // same checked write.
        juce::MemoryOutputStream bytes;
        if (withByteOrderMark)
        {
            bytes.writeByte ((char) 0xef);
            bytes.writeByte ((char) 0xbb);
            bytes.writeByte ((char) 0xbf);
        }
        bytes.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return write (target, bytes.getData(), bytes.getDataSize(), error, why);
    }

    juce::String withCrLf (const juce::String& text)
    {
        // Byte-wise: a line feed is one byte in UTF-8 and never part of another character.
        const char* bytes = text.toRawUTF8();
        const size_t size = text.getNumBytesAsUTF8();
        std::string out;
        // Room for one added byte in sixteen, to save regrowth on usual text; more line feeds just
        // make the string grow.
        out.reserve (size + size / 16 + 16);
        for (size_t i = 0; i < size; ++i)
        {
            // "a\nb\r\nc" becomes "a\r\nb\r\nc": the first line feed gains a carriage return, the
            // second has one. A line feed at the very start gains one too.
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                out += '\r';
            out += bytes[i];
        }
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }
}
