/*
 * Scans a byte range once from front to back, skipping plain ASCII in blocks of eight and checking
 * longer sequences byte by byte. NUL bytes pass, since they are ASCII here.
 */
#include "model/StrictUtf8.h"

#include <cstring>

bool isStrictUtf8 (const char* text, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        // Eight ASCII bytes at a time.
        if (size - i >= 8)
        {
            unsigned long long word;
            // memcpy because p + i may not be aligned for a 64-bit read.
            std::memcpy (&word, p + i, 8);
            // A set top bit in one of the eight bytes sends the block to the check below, one
            // character at a time.
            if ((word & 0x8080808080808080ull) == 0)
            {
                i += 8;
                continue;
            }
        }

        const auto c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra;
        // Narrowing the second byte alone rules out overlong forms (e0, f0), surrogates (ed) and
        // values above U+10FFFF (f4).
        unsigned char low = 0x80, high = 0xbf;   // the range of the second byte
        if (c >= 0xc2 && c <= 0xdf)       { extra = 1; }
        else if (c == 0xe0)               { extra = 2; low = 0xa0; }
        else if (c == 0xed)               { extra = 2; high = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef)  { extra = 2; }
        else if (c == 0xf0)               { extra = 3; low = 0x90; }
        else if (c == 0xf4)               { extra = 3; high = 0x8f; }
        else if (c >= 0xf1 && c <= 0xf3)  { extra = 3; }
        else                              { return false; }

        // The length test comes first, so p[i + 1] is read only when the whole sequence fits.
        if (size - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}
