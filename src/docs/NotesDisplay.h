#pragma once

#include <juce_core/juce_core.h>

/** What the session panel's notes editor can show. JUCE's text editor lays out a word
    wider than its line again for every line it wraps it onto, and again on every paint, so
    a loaded megabyte without a space would hold the window for minutes. Notes that are
    longer than the editor lays out quickly, or hold so long a word, are shown shortened
    (and read-only); the record keeps them whole. */
namespace NotesDisplay
{
    /** At most this many characters are shown. */
    constexpr int maxShownCharacters = 20000;

    /** A run of characters without white space longer than this is shown in pieces. */
    constexpr int maxWordCharacters = 500;

    /** True when the editor can show @p notes as they are. */
    bool fitsEditor (const juce::String& notes);

    /** The text shown for notes that do not fit: their first maxShownCharacters characters,
        with a line break after every maxWordCharacters characters of a longer word, and an
        ellipsis when text was left out. */
    juce::String shortened (const juce::String& notes);
}
