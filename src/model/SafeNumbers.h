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
        "inf" as JUCE reads them. False, leaving @p out alone, when there is none or the
        figure lies beyond the range of a double. "." is the only decimal point, whatever
        the locale. */
    bool parseLeading (const juce::String& text, double& out);

    /** parseLeading, or @p fallback. */
    double leadingOr (const juce::String& text, double fallback);

    /** True when the ASCII number literal [begin, end) can be read as a double (and, with
        no fraction or exponent, as a 64-bit integer, the way JSON readers keep it). */
    bool literalInRange (const char* begin, const char* end) noexcept;
}
