/*
 * Turns floats into base64 text and back by way of their bytes. Encoding looks up two characters
 * at once in a 4096-entry table and finishes the tail with the plain alphabet; decoding uses the
 * reverse table, with a quick path for full groups and a slower one for padding. Both tables are
 * built on first use and just read afterwards. On a big-endian machine the bytes of each float are
 * swapped, so the text is the same everywhere.
 */
#include "model/Base64Floats.h"

#include <array>
#include <cstring>

namespace
{
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    /** Character → 0 … 63, or -1 outside the alphabet ("=" included). */
    const std::array<signed char, 256>& values()
    {
        // A function-local static, so the first call builds the table once even when several
        // threads arrive together.
        static const auto table = []
        {
            std::array<signed char, 256> t {};
            t.fill (-1);
            for (int i = 0; i < 64; ++i)
                t[(unsigned char) alphabet[i]] = (signed char) i;
            return t;
        }();
        return table;
    }

    /** The two characters of every 12-bit value, side by side. */
    const std::array<char, 8192>& characterPairs()
    {
        static const auto table = []
        {
            std::array<char, 8192> t {};
            for (int v = 0; v < 4096; ++v)
            {
                // The upper six bits choose the first character, the lower six the second: 65 is 1
                // and 1, giving "BB".
                t[(size_t) (2 * v)] = alphabet[v >> 6];
                t[(size_t) (2 * v + 1)] = alphabet[v & 63];
            }
            return t;
        }();
        return table;
    }

    void encodeBytes (const unsigned char* in, size_t size, char* out) noexcept
    {
        // Six bytes at a time, as four 12-bit halves of groups, each one table look-up.
        const auto* pairs = characterPairs().data();
        size_t i = 0;
        // Loads eight bytes but uses six, so the condition asks for eight to stay inside the
        // input. Up to seven bytes are left for the loops below.
        for (; i + 8 <= size; i += 6)
        {
            juce::uint64 word;
            std::memcpy (&word, in + i, 8);
            // Puts the first input byte at the top of the word, so the shifts 52, 40, 28 and 16
            // take the 12-bit values in reading order; the lowest 16 bits are read again in the
            // next round.
            word = juce::ByteOrder::swapIfLittleEndian (word);
            std::memcpy (out, pairs + 2 * ((word >> 52) & 4095), 2);
            std::memcpy (out + 2, pairs + 2 * ((word >> 40) & 4095), 2);
            std::memcpy (out + 4, pairs + 2 * ((word >> 28) & 4095), 2);
            std::memcpy (out + 6, pairs + 2 * ((word >> 16) & 4095), 2);
            out += 8;
        }

        for (; i + 3 <= size; i += 3)
        {
            const auto n = ((juce::uint32) in[i] << 16) | ((juce::uint32) in[i + 1] << 8) | in[i + 2];
            out[0] = alphabet[(n >> 18) & 63];
            out[1] = alphabet[(n >> 12) & 63];
            out[2] = alphabet[(n >> 6) & 63];
            out[3] = alphabet[n & 63];
            out += 4;
        }

        // One byte left gives two characters and "==", two bytes give three characters and "=".
        if (const auto left = size - i; left > 0)
        {
            const auto n = ((juce::uint32) in[i] << 16) | (left > 1 ? (juce::uint32) in[i + 1] << 8 : 0u);
            out[0] = alphabet[(n >> 18) & 63];
            out[1] = alphabet[(n >> 12) & 63];
            out[2] = left > 1 ? alphabet[(n >> 6) & 63] : '=';
            out[3] = '=';
        }
    }
}

namespace Base64Floats
{
    size_t encodedSize (size_t count) noexcept
    {
        // Bytes rounded up to whole groups of three, four characters each: one float is 4 bytes,
        // (4 + 2) / 3 = 2 groups, 8 characters. No floats give 0.
        return (count * 4 + 2) / 3 * 4;
    }

    void encode (const float* values, size_t count, char* out) noexcept
    {
       #if JUCE_LITTLE_ENDIAN
        encodeBytes (reinterpret_cast<const unsigned char*> (values), count * 4, out);
       #else
        // The input is const, so the swap to little-endian order happens in a copy.
        std::vector<juce::uint32> swapped (count);
        for (size_t i = 0; i < count; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, values + i, 4);
            swapped[i] = juce::ByteOrder::swap (bits);
        }
        encodeBytes (reinterpret_cast<const unsigned char*> (swapped.data()), count * 4, out);
       #endif
    }

    std::vector<float> decode (const char* text, size_t size)
    {
        if (size == 0 || size % 4 != 0)
            return {};

        const auto& table = values();
        // Unsigned, so that a byte above 127 indexes the table instead of becoming a negative
        // index.
        const auto* in = reinterpret_cast<const unsigned char*> (text);

        // At most three bytes a group; decoded straight into the floats' storage.
        std::vector<float> result ((size / 4 * 3 + 3) / 4);
        // Eight characters give at most 6 bytes, and the vector holds 2 floats, or 8 bytes, so the
        // writes below stay inside it.
        auto* out = reinterpret_cast<unsigned char*> (result.data());
        size_t count = 0;

        for (size_t g = 0; g < size; g += 4)
        {
            const int a = table[in[g]], b = table[in[g + 1]], c = table[in[g + 2]], d = table[in[g + 3]];
            // Any -1 makes the combined value negative, so one test covers all four characters.
            if ((a | b | c | d) >= 0)
            {
                const auto n = ((juce::uint32) a << 18) | ((juce::uint32) b << 12) | ((juce::uint32) c << 6) | (juce::uint32) d;
                out[count] = (unsigned char) (n >> 16);
                out[count + 1] = (unsigned char) (n >> 8);
                out[count + 2] = (unsigned char) n;
                count += 3;
                continue;
            }

            // Padding may stand as the third or fourth character; anything else is refused.
            const bool padded2 = in[g + 2] == '=', padded3 = in[g + 3] == '=';
            if (a < 0 || b < 0 || (c < 0 && ! padded2) || (d < 0 && ! padded3))
                return {};
            const int c2 = padded2 ? 0 : c, c3 = padded3 ? 0 : d;
            // "QQ==" has a = b = 16, so the byte is 16 * 4 + 16 / 16 = 65, and both padded
            // positions add nothing.
            out[count++] = (unsigned char) (a * 4 + b / 16);
            if (! padded2)
                out[count++] = (unsigned char) ((b * 16 + c2 / 4) % 256);
            if (! padded3)
                out[count++] = (unsigned char) ((c2 * 64 + c3) % 256);
        }

        // Cuts the upper estimate down to the whole floats decoded: 6 bytes leave one float.
        result.resize (count / 4);
       #if ! JUCE_LITTLE_ENDIAN
        for (auto& v : result)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &v, 4);
            bits = juce::ByteOrder::swap (bits);
            std::memcpy (&v, &bits, 4);
        }
       #endif
        return result;
    }
}
