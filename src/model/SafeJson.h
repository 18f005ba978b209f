#pragma once

#include <juce_core/juce_core.h>

/** The one way JSON from outside (files, the scenario, the catalogue, sessions, replies)
    is parsed. JUCE's parser overflows a signed integer on a plain integer beyond 64 bits
    or an exponent of ten digits ("1e9999999999"), and recurses once per nesting level:
    the text is checked first, and refused with a Korean reason when it is too large,
    nested deeper than the format needs, or holds such a literal. A literal that is merely
    beyond a double ("1e999") reads as infinity, which every reader's range checks take. */
namespace SafeJson
{
    constexpr juce::int64 defaultMaxBytes = 4 * 1024 * 1024;
    constexpr int maxDepth = 32;

    /** Parses @p text into @p result; false with @p error set when it is refused or is
        not valid JSON. A format that needs less nesting passes its own @p depthLimit. */
    bool parse (const juce::String& text, juce::var& result, juce::String& error,
                juce::int64 maxBytes = defaultMaxBytes, int depthLimit = maxDepth);

    /** Reads and parses a whole file, refusing one larger than @p maxBytes before reading it. */
    bool parseFile (const juce::File& file, juce::var& result, juce::String& error,
                    juce::int64 maxBytes = defaultMaxBytes, int depthLimit = maxDepth);

    /** Only the checks of parse: an empty string when the text may be given to JUCE. */
    juce::String check (const juce::String& text, juce::int64 maxBytes = defaultMaxBytes, int depthLimit = maxDepth);
}
