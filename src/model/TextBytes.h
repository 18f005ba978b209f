#pragma once

#include <juce_core/juce_core.h>

/** Text from the bytes of a file from outside, checked before any JUCE string is made from
    them: JUCE's own decoding (String::createStringFromData) reads past the end of a buffer
    that holds only a byte-order mark, and lets through overlong forms, surrogates and
    NUL bytes. */
namespace TextBytes
{
    /** True when @p size bytes are strict UTF-8: shortest forms only, no surrogates, nothing
        beyond U+10FFFF, no NUL. */
    bool isValidUtf8 (const void* data, size_t size);

    /** Decodes UTF-8 (a leading byte-order mark skipped) or UTF-16 led by its byte-order
        mark (either byte order, surrogate pairs joined) into @p text. False, with @p text
        cleared, for anything else: invalid UTF-8, an odd number of UTF-16 bytes, an
        unpaired surrogate, a NUL character. */
    bool decode (const void* data, size_t size, juce::String& text);
}
