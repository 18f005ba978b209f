/*
 * Checks and decodes text bytes without handing unchecked ones to JUCE. decode looks for a UTF-16
 * byte-order mark first and joins the units itself; anything else must pass isValidUtf8 before a
 * string is made from it.
 */
#include "model/TextBytes.h"

#include <limits>
#include <vector>

namespace TextBytes
{
bool isValidUtf8 (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end)
    {
        const unsigned c = *p++;
        if (c == 0)
            return false;
        if (c < 0x80)
            continue;

        int extra = 0;
        // The lowest value a sequence of this length may encode; a smaller result is an overlong
        // form.
        juce::uint32 value = 0, lowest = 0;
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; value = c & 0x1f; lowest = 0x80; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; value = c & 0x0f; lowest = 0x800; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; value = c & 0x07; lowest = 0x10000; }
        else                             return false;

        // p already stands past the lead byte, so end - p counts what is left for the continuation
        // bytes.
        if (end - p < extra)
            return false;
        for (int i = 0; i < extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3f);
        }
        p += extra;
        // For example, e0 80 80 decodes to 0, below 0x800, and fails here.
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }
    return true;
}

bool decode (const void* data, size_t size, juce::String& text)
{
    text.clear();
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size == 0)
        return true;
    // fromUTF8 takes its length as an int, so a larger size could not be passed on.
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;

    const bool littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    if (littleEndian || bigEndian)
    {
        if (size % 2 != 0)
            return false;

        std::vector<juce::juce_wchar> chars;
        chars.reserve (size / 2);
        const auto unit = [&] (size_t i) -> juce::uint32 {
            return littleEndian ? (juce::uint32) (bytes[i] | (bytes[i + 1] << 8))
                                : (juce::uint32) ((bytes[i] << 8) | bytes[i + 1]);
        };
        // Starts behind the mark; a file holding only the mark gives an empty string and true.
        for (size_t i = 2; i < size; i += 2)
        {
            auto u = unit (i);
            if (u == 0 || (u >= 0xdc00 && u <= 0xdfff))
                return false;
            if (u >= 0xd800 && u <= 0xdbff)
            {
                // The low half occupies bytes i + 2 and i + 3, and both must exist before unit
                // reads them.
                if (i + 3 >= size)
                    return false;
                const auto low = unit (i + 2);
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
                // d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. The extra step of i
                // then skips the low half.
                u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
            chars.push_back ((juce::juce_wchar) u);
        }
        // The pointer constructor finds the end of the text by this terminator.
        chars.push_back (0);
        text = juce::String (juce::CharPointer_UTF32 (chars.data()));
        return true;
    }

    const char* start = reinterpret_cast<const char*> (bytes);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        start += 3;
        size -= 3;
    }
    if (! isValidUtf8 (start, size))
        return false;
    // With only a byte-order mark nothing is left, and text stays empty as cleared above.
    if (size > 0)
        text = juce::String::fromUTF8 (start, (int) size);
    return true;
}
}
