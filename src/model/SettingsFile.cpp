#include "model/SettingsFile.h"

#include "model/AtomicFile.h"

#include <cstring>

namespace
{
    /** A strict reader of the layout JUCE writes: it consumes the text or gives up. */
    struct Scanner
    {
        const char* p;
        const char* end;
        juce::StringPairArray& values;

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

        static bool isNameChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
        }

        /** One escape after its '&'; appended to @p out as UTF-8. */
        bool entity (juce::MemoryOutputStream& out)
        {
            static const struct { const char* name; char c; } named[] {
                { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
            };
            for (const auto& e : named)
                if (take (e.name))
                {
                    out.writeByte (e.c);
                    return true;
                }

            if (! take ("#"))
                return false;
            const bool hex = take ("x") || take ("X");
            juce::uint32 code = 0;
            int digits = 0;
            for (; p < end && *p != ';'; ++p)
            {
                const char c = *p;
                int d = -1;
                if (c >= '0' && c <= '9')                d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')    d = c - 'A' + 10;
                if (d < 0 || ++digits > 8)
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) d;
            }
            if (digits == 0 || ! take (";"))
                return false;

            // What a JUCE string can hold comes back as it was (a path with stray bytes
            // included); anything else, and NUL, as the replacement character.
            if (code == 0 || code > 0x1fffff)
                code = 0xfffd;
            char utf8[8] {};
            const auto n = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor ((juce::juce_wchar) code);
            juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) code);
            out.write (utf8, n);
            return true;
        }

        /** name="text" with no markup in the text; the unescaped text lands in @p value. */
        bool attribute (juce::String& attributeName, juce::String& value)
        {
            const auto* start = p;
            while (p < end && isNameChar (*p))
                ++p;
            if (p == start)
                return false;
            attributeName = juce::String (start, (size_t) (p - start));
            skipSpace();
            if (! take ("="))
                return false;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return false;

            const char quote = *p++;
            juce::MemoryOutputStream out;
            while (p < end && *p != quote)
            {
                const char c = *p++;
                if (c == '<')
                    return false;
                if (c == '&')
                {
                    if (! entity (out))
                        return false;
                }
                else
                {
                    out.writeByte (c);
                }
            }
            if (p++ >= end)
                return false;
            value = out.getDataSize() > 0 ? juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize())
                                          : juce::String();
            return true;
        }

        /** Attributes up to "/>" (or ">" when @p mayOpen). Returns 0 on failure, 1 for an
            empty element, 2 for an opened one. A VALUE's name and val are stored. */
        int attributesUntilClose (bool mayOpen, bool isValue)
        {
            juce::String key, val;
            for (;;)
            {
                skipSpace();
                if (take ("/>"))
                {
                    if (isValue && key.isNotEmpty())
                        values.set (key, val);
                    return 1;
                }
                if (mayOpen && take (">"))
                    return 2;
                juce::String attributeName, value;
                if (! attribute (attributeName, value))
                    return 0;
                if (attributeName == "name")
                    key = value;
                else if (attributeName == "val")
                    val = value;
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
            if (end - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
                p += 3;
            skipSpace();
            if (! declaration())
                return false;
            skipSpace();
            if (! take ("<PROPERTIES"))
                return false;
            const int opened = attributesUntilClose (true, false);
            if (opened == 0)
                return false;
            if (opened == 2)
            {
                for (;;)
                {
                    skipSpace();
                    if (take ("</PROPERTIES>"))
                        break;
                    if (! take ("<VALUE") || attributesUntilClose (false, true) != 1)
                        return false;
                }
            }
            skipSpace();
            return p == end;
        }
    };

    void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
    {
        for (auto c = text.getCharPointer(); ! c.isEmpty();)
        {
            const auto ch = (juce::uint32) c.getAndAdvance();
            switch (ch)
            {
                case '&':  out << "&amp;"; break;
                case '<':  out << "&lt;"; break;
                case '>':  out << "&gt;"; break;
                case '"':  out << "&quot;"; break;
                default:
                    // Control characters, and everything beyond ASCII, as numbers: the file
                    // stays valid UTF-8 (ASCII) whatever bytes a value's string holds.
                    if (ch >= 0x20 && ch < 0x7f)
                        out.writeByte ((char) ch);
                    else
                        out << "&#" << juce::String ((juce::int64) ch) << ";";
                    break;
            }
        }
    }
}

SettingsFile::SettingsFile (const juce::File& f, int millisecondsBeforeSaving)
    : juce::PropertySet (false), file (f), delayMs (millisecondsBeforeSaving)
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();
    if (file == juce::File())
        return false;

    // Settings live in the program's own data folder, which may be made again.
    if (! file.getParentDirectory().isDirectory() && ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::String error;
    const auto text = toText (getAllProperties());
    if (! AtomicFile::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), error))
        return false;
    needsWriting = false;
    return true;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock sl (getLock());
    needsWriting = true;
    if (delayMs > 0)
        startTimer (delayMs);
    else if (delayMs == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

juce::String SettingsFile::toText (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n";
    for (int i = 0; i < values.size(); ++i)
    {
        out << "  <VALUE name=\"";
        writeEscaped (out, values.getAllKeys()[i]);
        out << "\" val=\"";
        writeEscaped (out, values.getAllValues()[i]);
        out << "\"/>\r\n";
    }
    out << "</PROPERTIES>\r\n";
    return out.toString();
}

bool SettingsFile::parse (const char* text, size_t size, juce::StringPairArray& values)
{
    Scanner scanner { text, text + size, values };
    return scanner.properties();
}
