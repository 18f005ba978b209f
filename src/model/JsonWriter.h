#pragma once

#include <juce_core/juce_core.h>

/** Serialises a juce::var as JSON for the files whose layout is fixed.

    JUCE's own writer escapes every non-ASCII character as \uXXXX, writes BEL as the invalid
    "\a" and prints doubles with a dozen decimals; this one writes text as raw UTF-8 (only
    quotes, backslashes and control characters are escaped), numbers independently of the
    locale, and object members in the order they were set. The multi-line layout is the
    one JUCE uses: two-space indentation, one member or element per line, "name": value,
    empty arrays as [], an empty object as a brace, a line break, the indentation of its
    level and the closing brace, and no line end after the last bracket. */
namespace JsonWriter
{
    struct Options
    {
        bool multiLine = true;
        juce::String newLine { "\n" };   // "\r\n" for the files written with CR LF
        int indentSize = 2;

        /** Doubles: -1 writes the shortest text that reads back as the same double;
            n >= 0 rounds to at most n decimals (trailing zeros dropped). */
        int maxDecimalPlaces = -1;

        /** Doubles in the form of formatFifteenDecimals (overrides maxDecimalPlaces). */
        bool fifteenDecimals = false;
    };

    /** Arrays, DynamicObject objects, strings, bools, integers and doubles; undefined,
        void, non-finite numbers and anything else (methods, binary data) become null. */
    juce::String toText (const juce::var& value, const Options& options = {});

    /** A JSON string literal, quotes included. */
    juce::String quoted (const juce::String& text);

    /** A double as JSON writes it (see Options::maxDecimalPlaces); "null" when not finite. */
    juce::String formatNumber (double value, int maxDecimalPlaces = -1);

    /** A double as JUCE's writer prints it with 15 decimal places: magnitudes above 1e-5 and
        below 1e6 in fixed point (whole values with one decimal, "48000.0"; others with up to
        15 decimals), everything else, zero included, in exponent form with up to 15 mantissa
        decimals ("2.0e6", "1.5e-7", "0.0"); trailing zeros are dropped down to one digit, the
        exponent loses its plus sign and leading zeros, and an exponent of 0 disappears.
        "null" when not finite. */
    juce::String formatFifteenDecimals (double value);

    /** formatFifteenDecimals into @p out (room for 64 characters, no terminator written);
        returns the number of characters. */
    size_t writeFifteenDecimals (double value, char* out) noexcept;
}
