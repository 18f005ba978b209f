#include "model/SettingsLoader.h"

#include "model/BoundedFile.h"
#include "model/DamagedFile.h"
#include "model/DataFolder.h"
#include "model/TextBytes.h"

#include <cstring>

namespace SettingsLoader
{
namespace
{
    /** A strict reader of the layout JUCE writes: it consumes the text or gives up. */
    struct Scanner
    {
        const char* p;
        const char* end;

        void skipSpace()
        {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
        }

        bool take (const char* word)
        {
            const auto n = std::strlen (word);
            if ((size_t) (end - p) < n || std::memcmp (p, word, n) != 0)
                return false;
            p += n;
            return true;
        }

        bool isNameChar (char c) const
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
        }

        /** name="text" with no markup in the text. */
        bool attribute()
        {
            const auto* start = p;
            while (p < end && isNameChar (*p))
                ++p;
            if (p == start)
                return false;
            skipSpace();
            if (! take ("="))
                return false;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            while (p < end && *p != quote)
                if (*p++ == '<')
                    return false;
            return p++ < end;
        }

        /** Attributes up to "/>" (or ">" when @p mayOpen). Returns 0 on failure, 1 for an
            empty element, 2 for an opened one. */
        int attributesUntilClose (bool mayOpen)
        {
            for (;;)
            {
                skipSpace();
                if (take ("/>"))
                    return 1;
                if (mayOpen && take (">"))
                    return 2;
                if (! attribute())
                    return 0;
            }
        }

        bool declaration()
        {
            if (! take ("<?xml"))
                return true;  // optional
            while (p + 1 < end && ! (p[0] == '?' && p[1] == '>'))
                if (*p++ == '<')
                    return false;
            return take ("?>");
        }

        bool properties()
        {
            skipSpace();
            if (! declaration())
                return false;
            skipSpace();
            if (! take ("<PROPERTIES"))
                return false;
            const int opened = attributesUntilClose (true);
            if (opened == 0)
                return false;
            if (opened == 2)
            {
                for (;;)
                {
                    skipSpace();
                    if (take ("</PROPERTIES>"))
                        break;
                    if (! take ("<VALUE") || attributesUntilClose (false) != 1)
                        return false;
                }
            }
            skipSpace();
            return p == end;
        }
    };
}

bool looksLikeProperties (const juce::MemoryBlock& bytes)
{
    if ((juce::int64) bytes.getSize() > maxBytes)
        return false;

    // An empty file (what a crash during a save or a full disk leaves) is damaged too; an
    // empty block has no data pointer at all.
    const auto size = bytes.getSize();
    if (size == 0)
        return false;
    const auto* text = static_cast<const char*> (bytes.getData());
    if (! TextBytes::isValidUtf8 (text, size))
        return false;

    Scanner scanner { text, text + size };
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        scanner.p += 3;
    return scanner.properties();
}

std::unique_ptr<juce::PropertiesFile> open (const juce::File& file, const juce::String& name, juce::String& problem)
{
    problem.clear();
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        if (BoundedFile::read (file, maxBytes, bytes) != BoundedFile::Result::ok || ! looksLikeProperties (bytes))
        {
            bool kept = false;
            problem = DamagedFile::keepAside (file, kept);
            // When the damaged file cannot be moved, the settings live in memory only, so
            // nothing is written over it.
            if (! kept)
                return std::make_unique<juce::PropertiesFile> (juce::File(), DataFolder::settingsOptions (name));
        }
    }
    return std::make_unique<juce::PropertiesFile> (file, DataFolder::settingsOptions (name));
}
}
