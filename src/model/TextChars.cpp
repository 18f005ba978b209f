/*
 * Classifies and lowercases single characters, and builds trimming and case-blind searching on top
 * of that. ASCII is decided by plain comparisons; other characters go to a private UTF-8 locale
 * where the platform has locale objects and one can be opened, else to coarse range tables. The
 * searches lower both strings into arrays of code points first, one output per input character, so
 * array positions are also character positions in the original text.
 */
#include "model/TextChars.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <locale.h>
 #include <wctype.h>
 #define SORVEX_HAS_LOCALE_OBJECTS 1
#else
 #define SORVEX_HAS_LOCALE_OBJECTS 0
#endif

namespace
{
   #if SORVEX_HAS_LOCALE_OBJECTS
    /** A private UTF-8 character-type locale: it gives Unicode classes and case mappings
        without touching the process-wide locale. C.UTF-8 is built into glibc 2.35 and later. */
    locale_t unicodeLocale() noexcept
    {
        // Opened once, on the first call, and kept for the life of the process; a null result is
        // remembered too, and callers then use the coarse tables.
        static const locale_t locale = []
        {
            // The names are tried in order and the first that opens wins, because systems differ
            // in which they have installed.
            for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
                if (auto l = newlocale (LC_CTYPE_MASK, name, (locale_t) nullptr))
                    return l;
            return (locale_t) nullptr;
        }();
        return locale;
    }
   #endif

    bool isAsciiLetter (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // Without a Unicode locale: every non-ASCII character outside the punctuation and
    // symbol blocks counts as a letter, which keeps Hangul, CJK and accented Latin letters.
    bool coarseIsLetter (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return isAsciiLetter (c);
        // In this range only the two ordinal indicators and the micro sign are letters.
        if (c <= 0xbf)
            return c == 0xaa || c == 0xb5 || c == 0xba;
        // The multiplication and division signs sit among the accented Latin letters.
        if (c == 0xd7 || c == 0xf7)
            return false;
        // The gaps between the 0xff.. ranges leave fullwidth letters and digits, and halfwidth
        // kana from 0xff66 on, counted as letters. The isWhitespace test is needed for U+1680,
        // which lies outside the listed blocks.
        const auto in = [c] (juce::juce_wchar lo, juce::juce_wchar hi) { return c >= lo && c <= hi; };
        return ! (in (0x2000, 0x2bff) || in (0x3000, 0x303f) || in (0xfe30, 0xfe6f)
                  || in (0xff00, 0xff0f) || in (0xff1a, 0xff20) || in (0xff3b, 0xff40) || in (0xff5b, 0xff65)
                  || TextChars::isWhitespace (c));
    }

    juce::juce_wchar coarseToLower (juce::juce_wchar c) noexcept
    {
        const auto in = [c] (juce::juce_wchar lo, juce::juce_wchar hi) { return c >= lo && c <= hi; };
        // Latin-1, Greek and basic Cyrillic capitals lie 0x20 below their small letters: 0xc0
        // becomes 0xe0. 0xd7 is the multiplication sign and 0x3a2 is unassigned, so both stay as
        // they are.
        if (in ('A', 'Z') || (in (0xc0, 0xde) && c != 0xd7) || (in (0x391, 0x3a9) && c != 0x3a2) || in (0x410, 0x42f))
            return c + 0x20;
        // The Cyrillic capitals ahead of the main alphabet lie 0x50 below theirs: 0x401 becomes
        // 0x451.
        if (in (0x400, 0x40f))
            return c + 0x50;
        return c;
    }

    // Walks the string once with its character pointer, as indexing a UTF-8 juce::String rescans
    // it from the start each time. The result has no terminator.
    std::vector<juce::juce_wchar> lowered (const juce::String& text)
    {
        std::vector<juce::juce_wchar> out;
        out.reserve ((size_t) text.length());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            out.push_back (TextChars::toLower (p.getAndAdvance()));
        return out;
    }
}

namespace TextChars
{
    bool isLetter (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return isAsciiLetter (c);
       #if SORVEX_HAS_LOCALE_OBJECTS
        // A null locale falls through to the coarse rule instead of being passed to the C library.
        if (auto l = unicodeLocale())
            return iswalpha_l ((wint_t) c, l) != 0;
       #endif
        return coarseIsLetter (c);
    }

    bool isDigit (juce::juce_wchar c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    bool isLetterOrDigit (juce::juce_wchar c) noexcept
    {
        return isDigit (c) || isLetter (c);
    }

    bool isWhitespace (juce::juce_wchar c) noexcept
    {
        // The Unicode White_Space property: a fixed list, so no locale is involved.
        switch (c)
        {
            case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20:
            case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029:
            case 0x202f: case 0x205f: case 0x3000:
                return true;
            default:
                // The run of typographic spaces, en quad to hair space; the zero-width space
                // U+200B is not part of it.
                return c >= 0x2000 && c <= 0x200a;
        }
    }

    juce::juce_wchar toLower (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
       #if SORVEX_HAS_LOCALE_OBJECTS
        if (auto l = unicodeLocale())
            return (juce::juce_wchar) towlower_l ((wint_t) c, l);
       #endif
        return coarseToLower (c);
    }

    juce::String toLowerCase (const juce::String& text)
    {
        auto chars = lowered (text);
        // lowered leaves the terminator out, and the UTF-32 pointer constructor needs one.
        chars.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (chars.data()));
    }

    juce::String trim (const juce::String& text)
    {
        // start and end count characters, as substring expects. For " ab c " the first visible
        // character is at 1 and the last at 4, so start is 1, end is 5 and the inner space
        // survives.
        int start = 0, end = 0, index = 0;
        bool seen = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
        {
            if (! isWhitespace (p.getAndAdvance()))
            {
                if (! seen)
                    start = index;
                seen = true;
                end = index + 1;
            }
        }
        return seen ? text.substring (start, end) : juce::String();
    }

    bool isBlank (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! isWhitespace (p.getAndAdvance()))
                return false;
        return true;
    }

    int indexOfIgnoreCase (const juce::String& text, const juce::String& needle)
    {
        // An empty needle matches at 0, even in an empty text.
        const auto hay = lowered (text), pin = lowered (needle);
        if (pin.size() > hay.size())
            return -1;
        for (size_t i = 0; i + pin.size() <= hay.size(); ++i)
            if (std::equal (pin.begin(), pin.end(), hay.begin() + (std::ptrdiff_t) i))
                return (int) i;
        return -1;
    }

    bool startsWithIgnoreCase (const juce::String& text, const juce::String& prefix)
    {
        const auto hay = lowered (text), pin = lowered (prefix);
        // The size test must come first: std::equal reads as many characters from hay as pin
        // holds.
        return pin.size() <= hay.size() && std::equal (pin.begin(), pin.end(), hay.begin());
    }
}
