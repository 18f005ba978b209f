#pragma once

#include <juce_core/juce_core.h>

/** Character classes and case folding that do not depend on the process's C locale.

    The wide-character functions of the C library (iswalpha, towlower, iswspace, and JUCE's
    CharacterFunctions built on them) follow the locale the process runs under: under "C",
    Hangul is not a letter and the ideographic space is not white space. Everything that
    tests letters, digits, case or white space in text the user typed or a file holds goes
    through these functions instead. They classify by Unicode (letters and digits of every
    script), whatever the locale. */
namespace TextChars
{
    bool isLetter (juce::juce_wchar c) noexcept;
    bool isDigit (juce::juce_wchar c) noexcept;          // decimal digits of any script
    bool isLetterOrDigit (juce::juce_wchar c) noexcept;
    bool isWhitespace (juce::juce_wchar c) noexcept;     // includes U+3000 and the other Unicode spaces
    juce::juce_wchar toLower (juce::juce_wchar c) noexcept;

    juce::String toLowerCase (const juce::String& text);

    /** The text without white space at either end. */
    juce::String trim (const juce::String& text);

    /** True when the text holds nothing but white space (or nothing). */
    bool isBlank (const juce::String& text);

    /** Index of the first occurrence of @p needle, ignoring letter case; -1 when absent. */
    int indexOfIgnoreCase (const juce::String& text, const juce::String& needle);

    bool startsWithIgnoreCase (const juce::String& text, const juce::String& prefix);
}
