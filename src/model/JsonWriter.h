#pragma once

#include <juce_core/juce_core.h>

/** Serialises a juce::var as JSON for the files whose layout is fixed.

    JUCE's own writer escapes every non-ASCII character as \uXXXX, writes BEL as the invalid
    "\a" and prints doubles with a dozen decimals; this one writes text as raw UTF-8 (only
    quotes, backslashes and control characters are escaped), numbers independently of the
    locale, and object members in the order they were set. The multi-line layout is the
    one JUCE uses: two-space indentation, one member or element per line, "name": value,
    empty arrays as [] and no line end after the last bracket. */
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
    };

    /** Arrays, DynamicObject objects, strings, bools, integers and doubles; undefined,
        void, non-finite numbers and anything else (methods, binary data) become null. */
    juce::String toText (const juce::var& value, const Options& options = {});

    /** A JSON string literal, quotes included. */
    juce::String quoted (const juce::String& text);

    /** A double as JSON writes it (see Options::maxDecimalPlaces); "null" when not finite. */
    juce::String formatNumber (double value, int maxDecimalPlaces = -1);
}
