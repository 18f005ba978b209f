#include "model/AtomicFile.h"

#include <string>

namespace AtomicFile
{
    bool write (const juce::File& target, const void* data, size_t numBytes, juce::String& error)
    {
        error.clear();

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

        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        {
            error = juce::String::fromUTF8 ("폴더를 만들 수 없습니다: ") + folder.getFullPathName();
            return false;
        }

        const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        bool ok = false;
        {
            juce::FileOutputStream out (temp.getFile());
            ok = out.openedOk();

            if (ok && numBytes > 0)
                ok = out.write (data, numBytes);

            if (ok)
            {
                out.flush();
                ok = out.getStatus().wasOk();
            }
        }

        if (ok && temp.getFile().getSize() != (juce::int64) numBytes)
            ok = false;

        if (! ok)
        {
            temp.getFile().deleteFile();
            error = juce::String::fromUTF8 ("파일을 쓰지 못했습니다: ") + target.getFileName();
            return false;
        }

        if (! temp.overwriteTargetFileWithTemporary())
        {
            temp.getFile().deleteFile();
            error = juce::String::fromUTF8 ("파일을 바꾸지 못했습니다: ") + target.getFileName();
            return false;
        }

        return true;
    }

    bool writeText (const juce::File& target, const juce::String& text, bool withByteOrderMark,
                    juce::String& error)
    {
        juce::MemoryOutputStream bytes;
        if (withByteOrderMark)
        {
            bytes.writeByte ((char) 0xef);
            bytes.writeByte ((char) 0xbb);
            bytes.writeByte ((char) 0xbf);
        }
        bytes.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return write (target, bytes.getData(), bytes.getDataSize(), error);
    }

    juce::String withCrLf (const juce::String& text)
    {
        // Byte-wise: a line feed is one byte in UTF-8 and never part of another character.
        const char* bytes = text.toRawUTF8();
        const size_t size = text.getNumBytesAsUTF8();
        std::string out;
        out.reserve (size + size / 16 + 16);
        for (size_t i = 0; i < size; ++i)
        {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                out += '\r';
            out += bytes[i];
        }
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }
}
