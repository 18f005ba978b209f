#pragma once

#include <juce_core/juce_core.h>

/** Numbers taken from files and settings, converted without undefined behaviour. JUCE's
    own readers overflow a signed integer on literals such as "1e9999999999" or
    "22222222222222222222", and a cast of NaN or of a value beyond int is undefined: every
    number we read from outside goes through here. */
namespace SafeNumbers
{
    /** @p value clamped to low ... high, then converted; NaN gives @p ifNaN. */
    int toInt (double value, int low, int high, int ifNaN) noexcept;

    /** The number at the start of @p text (after white space): an optional sign, digits
        with an optional "." and fraction, an optional exponent, or the words "nan" and
        "inf", read as JUCE means to read them (beyond the range of a double: infinity or
        zero) but without its overflows. False, leaving @p out alone, when there is none.
        "." is the only decimal point, whatever the locale. */
    bool parseLeading (const juce::String& text, double& out);

    /** parseLeading, or @p fallback. */
    double leadingOr (const juce::String& text, double fallback);

    /** True when JUCE's JSON reader takes the ASCII number literal [begin, end) without
        overflowing: a plain integer within 64 bits, an exponent of at most nine digits. */
    bool jsonLiteralReadable (const char* begin, const char* end) noexcept;
}
