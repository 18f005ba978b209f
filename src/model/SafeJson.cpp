#include "model/SafeJson.h"

#include "model/BoundedFile.h"
#include "model/SafeNumbers.h"
#include "model/TextBytes.h"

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
    if (juce::JSON::parse (text, parsed).failed())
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
