#include "model/SettingsFile.h"

#include "model/AtomicFile.h"

#include <cstring>

namespace
{
    // A byte of a value that starts no UTF-8 character (0x80 … 0xff) is written as the
    // number of this code point plus its low seven bits.
    constexpr juce::uint32 strayByteBase = 0xdc80;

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

            // A stray byte of a value comes back as that byte; anything that is no character
            // (a surrogate, beyond U+10FFFF, NUL) as the replacement character.
            if (code >= strayByteBase && code < strayByteBase + 0x80)
            {
                out.writeByte ((char) (code - strayByteBase + 0x80));
                return true;
            }
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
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

    /** The strict UTF-8 character starting at @p p, or -1 (with @p length 1) for a byte that
        starts none. */
    long decodeOne (const unsigned char* p, const unsigned char* end, int& length)
    {
        length = 1;
        const unsigned c = *p;
        if (c < 0x80)
            return (long) c;

        int extra = 0;
        juce::uint32 value = 0, lowest = 0;
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; value = c & 0x1f; lowest = 0x80; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; value = c & 0x0f; lowest = 0x800; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; value = c & 0x07; lowest = 0x10000; }
        else                             return -1;

        if (end - p <= extra)
            return -1;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return -1;
            value = (value << 6) | (p[i] & 0x3f);
        }
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return -1;
        length = extra + 1;
        return (long) value;
    }

    void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
    {
        // Byte by byte: a JUCE string holds whatever bytes it was made from (a Linux path
        // need not be UTF-8), and such a path must come back byte for byte to still work.
        const auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
        const auto* end = p + text.getNumBytesAsUTF8();
        while (p < end)
        {
            int length = 1;
            const auto ch = decodeOne (p, end, length);
            p += length;
            switch (ch)
            {
                case '&':  out << "&amp;"; break;
                case '<':  out << "&lt;"; break;
                case '>':  out << "&gt;"; break;
                case '"':  out << "&quot;"; break;
                default:
                    // Control characters and everything beyond ASCII as numbers, so the file
                    // stays ASCII; a stray byte as U+DC80 + its low bits, which no UTF-8
                    // text holds and the reader turns back into that byte.
                    if (ch >= 0x20 && ch < 0x7f)
                        out.writeByte ((char) ch);
                    else
                        out << "&#" << juce::String ((juce::int64) (ch < 0 ? (long) (strayByteBase + p[-1] - 0x80) : ch)) << ";";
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
