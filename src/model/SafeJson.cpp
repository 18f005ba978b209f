#include "model/SafeJson.h"

#include "model/BoundedFile.h"
#include "model/SafeNumbers.h"
#include "model/TextBytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace SafeJson
{
namespace
{
    juce::String tooLargeText() { return juce::String::fromUTF8 ("파일이 너무 큽니다."); }
    juce::String tooDeepText() { return juce::String::fromUTF8 ("JSON이 너무 깊게 중첩되어 있습니다."); }
    juce::String badNumberText() { return juce::String::fromUTF8 ("JSON에 읽을 수 없는 숫자가 있습니다."); }
    juce::String notJsonText() { return juce::String::fromUTF8 ("올바른 JSON이 아닙니다."); }

    bool isNumberChar (char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    /** True when the digits of the literal [begin, end) before its point or exponent are
        beyond what JUCE's reader sums in a signed 64-bit integer. */
    bool wholePartOverflows (const char* begin, const char* end)
    {
        if (begin < end && (*begin == '-' || *begin == '+'))
            ++begin;
        const auto* digitsEnd = std::find_if (begin, end, [] (char c) { return c < '0' || c > '9'; });
        return ! SafeNumbers::jsonLiteralReadable (begin, digitsEnd);
    }

    int hexValue (const char* p)
    {
        int value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char c = p[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool isHighSurrogate (int c) { return c >= 0xd800 && c <= 0xdbff; }
    bool isLowSurrogate (int c)  { return c >= 0xdc00 && c <= 0xdfff; }

    /** The text as JUCE's reader should see it, when it must differ from @p text.
        JUCE keeps each surrogate escape as a character of its own, so a pair became two
        characters that no UTF-8 text holds and a lone one saved back as something else: a
        pair becomes its character and a lone surrogate the replacement character, as the
        session reader reads them. A number whose digits before its point or exponent
        overflow JUCE's 64-bit sum (a plain integer is refused before this) is handed over
        as the exponent form of the very double it is. */
    std::optional<std::string> forJuce (const juce::String& text)
    {
        const auto* begin = text.toRawUTF8();
        const auto* copied = begin;
        std::string out;
        bool changed = false;
        const auto replace = [&] (const char* from, const char* to, const std::string& with) {
            if (! changed)
                out.reserve (text.getNumBytesAsUTF8() + 16);
            changed = true;
            out.append (copied, from);
            out += with;
            copied = to;
        };

        for (const auto* p = begin; *p != 0;)
        {
            if (*p == '"')
            {
                for (++p; *p != 0 && *p != '"'; ++p)
                {
                    if (*p != '\\' || p[1] == 0)
                        continue;
                    const int c = p[1] == 'u' ? hexValue (p + 2) : -1;
                    if (isHighSurrogate (c) && p[6] == '\\' && p[7] == 'u' && isLowSurrogate (hexValue (p + 8)))
                    {
                        const auto joined = (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (hexValue (p + 8) - 0xdc00));
                        replace (p, p + 12, juce::String::charToString (joined).toStdString());
                        p += 11;
                    }
                    else if (isHighSurrogate (c) || isLowSurrogate (c))
                    {
                        replace (p, p + 6, "\xef\xbf\xbd");
                        p += 5;
                    }
                    else
                    {
                        ++p;
                    }
                }
                if (*p != 0)
                    ++p;
                continue;
            }

            if (*p == '-' || (*p >= '0' && *p <= '9'))
            {
                const auto* end = p;
                while (isNumberChar (*end))
                    ++end;
                if (wholePartOverflows (p, end))
                {
                    double value = 0.0;
                    SafeNumbers::parseLeading (juce::String (p, (size_t) (end - p)), value);
                    char buffer[64];
                    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific);
                    replace (p, end, std::isfinite (value) ? std::string (buffer, r.ptr)
                                                           : std::string (value < 0 ? "-1e999" : "1e999"));
                }
                p = end;
                continue;
            }
            ++p;
        }

        if (! changed)
            return std::nullopt;
        out.append (copied);
        return out;
    }
}

juce::String check (const juce::String& text, juce::int64 maxBytes, int depthLimit)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > maxBytes)
        return tooLargeText();

    const auto* p = text.toRawUTF8();
    int depth = 0;
    while (*p != 0)
    {
        const char c = *p;
        if (c == '"')
        {
            // Skip the string, its escapes included.
            for (++p; *p != 0 && *p != '"'; ++p)
                if (*p == '\\' && p[1] != 0)
                    ++p;
            if (*p != 0)
                ++p;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > depthLimit)
                return tooDeepText();
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (c == '-' || (c >= '0' && c <= '9'))
        {
            const auto* end = p;
            while (isNumberChar (*end))
                ++end;
            if (! SafeNumbers::jsonLiteralReadable (p, end))
                return badNumberText();
            p = end;
            continue;
        }
        ++p;
    }
    return {};
}

bool parse (const juce::String& text, juce::var& result, juce::String& error, juce::int64 maxBytes, int depthLimit)
{
    error = check (text, maxBytes, depthLimit);
    if (error.isNotEmpty())
        return false;

    // JUCE's parser takes empty or blank text as a void value without an error.
    if (text.trim().isEmpty())
    {
        error = notJsonText();
        return false;
    }

    juce::var parsed;
    const auto adapted = forJuce (text);
    const auto given = adapted ? juce::String::fromUTF8 (adapted->data(), (int) adapted->size()) : text;
    if (juce::JSON::parse (given, parsed).failed())
    {
        error = notJsonText();
        return false;
    }
    result = parsed;
    return true;
}

bool parseFile (const juce::File& file, juce::var& result, juce::String& error, juce::int64 maxBytes, int depthLimit)
{
    juce::MemoryBlock bytes;
    switch (BoundedFile::read (file, maxBytes, bytes))
    {
        case BoundedFile::Result::tooLarge:    error = tooLargeText(); return false;
        case BoundedFile::Result::unreadable:  error = juce::String::fromUTF8 ("파일을 읽을 수 없습니다."); return false;
        case BoundedFile::Result::ok:          break;
    }
    // A byte-order mark (UTF-8 or UTF-16) is honoured; bytes that are not text are refused
    // before JUCE makes a string of them.
    juce::String text;
    if (! TextBytes::decode (bytes.getData(), bytes.getSize(), text))
    {
        error = notJsonText();
        return false;
    }
    return parse (text, result, error, maxBytes, depthLimit);
}
}
