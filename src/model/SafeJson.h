#pragma once

#include <juce_core/juce_core.h>

/** The one way JSON from outside (files, the scenario, the catalogue) is parsed. JUCE's
    parser overflows a signed integer on number literals beyond a double or a 64-bit
    integer, and recurses once per nesting level: the text is checked first, and refused
    with a Korean reason when it is too large, nested deeper than our formats need, or
    holds such a literal. */
namespace SafeJson
{
    constexpr juce::int64 defaultMaxBytes = 4 * 1024 * 1024;
    constexpr int maxDepth = 32;

    /** Parses @p text into @p result; false with @p error set when it is refused or is
        not valid JSON. */
    bool parse (const juce::String& text, juce::var& result, juce::String& error,
                juce::int64 maxBytes = defaultMaxBytes);

    /** Reads and parses a whole file, refusing one larger than @p maxBytes before reading it. */
    bool parseFile (const juce::File& file, juce::var& result, juce::String& error,
                    juce::int64 maxBytes = defaultMaxBytes);

    /** Only the checks of parse: an empty string when the text may be given to JUCE. */
    juce::String check (const juce::String& text, juce::int64 maxBytes = defaultMaxBytes);
}
