#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Float lists as standard base64 (with "=" padding, no line breaks) of their raw
    little-endian float32 bytes, the form the session file keeps curves in. Both directions
    work on bytes in one pass, without a character-wise copy, so a curve of a million values
    costs about a millisecond. */
namespace Base64Floats
{
    /** The number of characters the encoding of @p count floats takes. */
    size_t encodedSize (size_t count) noexcept;

    /** Writes the encoding of @p count floats to @p out, which must hold encodedSize (count)
        characters. */
    void encode (const float* values, size_t count, char* out) noexcept;

    /** Strict decoding: the text is taken four characters at a time; "=" is padding only as
        the third or fourth character of a group, and decoding goes on after a padded group;
        any other character outside the alphabet, or a text that ends inside a group, gives
        an empty list. Trailing bytes short of a whole float are dropped. */
    std::vector<float> decode (const char* text, size_t size);
}
