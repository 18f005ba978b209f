/*
 * Checks character classification, case mapping, trimming and case-insensitive search on Latin,
 * Cyrillic, Hangul and CJK text. Each expectation calls a stateless function directly, so the
 * tests share nothing and can run in any order. Non-ASCII strings go through one helper that reads
 * the literal as UTF-8, because a plain char pointer handed to juce::String is meant for ASCII
 * text.
 */
#include "model/TextChars.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// The process runs under the "C" locale, where the C library does not know Hangul as a
// letter nor U+3000 as a space; these functions must not care.
TEST (TextChars, ClassifiesByUnicodeWhateverTheLocale)
{
    // Guards the premise: if the C library already knew Hangul as a letter here, the checks below
    // would pass even for functions that depend on the locale.
    EXPECT_FALSE (std::iswalpha (0xbbf8)) << "test assumes the default C locale";

    for (juce::juce_wchar c : { (juce::juce_wchar) 'a', (juce::juce_wchar) 'Z', (juce::juce_wchar) 0xbbf8 /* 미 */,
                                (juce::juce_wchar) 0x3131 /* ㄱ */, (juce::juce_wchar) 0x00e9 /* é */,
                                (juce::juce_wchar) 0x0416 /* Ж */, (juce::juce_wchar) 0x4e00 /* 一 */ })
        EXPECT_TRUE (TextChars::isLetter (c) && TextChars::isLetterOrDigit (c)) << (int) c;

    for (juce::juce_wchar c : { (juce::juce_wchar) ' ', (juce::juce_wchar) '-', (juce::juce_wchar) '_',
                                (juce::juce_wchar) 0x00b7 /* · */, (juce::juce_wchar) 0x3000, (juce::juce_wchar) 0x2014,
                                (juce::juce_wchar) 0x3001 /* 、 */ })
        EXPECT_FALSE (TextChars::isLetterOrDigit (c)) << (int) c;

    EXPECT_TRUE (TextChars::isDigit ('7'));
    EXPECT_FALSE (TextChars::isLetter ('7'));
    EXPECT_TRUE (TextChars::isLetterOrDigit ('7'));

    for (juce::juce_wchar c : { 0x20u, 0x09u, 0x0au, 0x0du, 0xa0u, 0x2003u, 0x3000u })
        EXPECT_TRUE (TextChars::isWhitespace (c)) << (int) c;
    EXPECT_FALSE (TextChars::isWhitespace ('x'));
    EXPECT_FALSE (TextChars::isWhitespace (0xbbf8));
}

TEST (TextChars, LowerCase)
{
    EXPECT_EQ (TextChars::toLower ('Q'), (juce::juce_wchar) 'q');
    EXPECT_EQ (TextChars::toLower (0x00c9), (juce::juce_wchar) 0x00e9);  // É → é
    EXPECT_EQ (TextChars::toLower (0x0416), (juce::juce_wchar) 0x0436);  // Ж → ж
    EXPECT_EQ (TextChars::toLower (0xbbf8), (juce::juce_wchar) 0xbbf8);  // Hangul has no case
    EXPECT_EQ (TextChars::toLowerCase (utf8 ("Ünter MIDRANGE 미드")), utf8 ("ünter midrange 미드"));
}

TEST (TextChars, TrimAndSearch)
{
    // The leading U+3000 and the trailing tab and no-break space go, while the space between the
    // two words stays.
    EXPECT_EQ (TextChars::trim (utf8 ("\xe3\x80\x80 미드 우퍼\t\xc2\xa0")), utf8 ("미드 우퍼"));
    EXPECT_EQ (TextChars::trim ("  a b  "), juce::String ("a b"));
    EXPECT_EQ (TextChars::trim (utf8 ("\xe3\x80\x80 ")), juce::String());
    EXPECT_TRUE (TextChars::isBlank (utf8 (" \t\xe3\x80\x80")));
    EXPECT_FALSE (TextChars::isBlank (" x "));

    EXPECT_EQ (TextChars::indexOfIgnoreCase ("*SENS FACTOR = 1dB", "Sens Factor"), 1);
    // The index counts characters, not bytes: two Hangul syllables and a space precede the match,
    // giving 3, where UTF-8 bytes would give 7.
    EXPECT_EQ (TextChars::indexOfIgnoreCase (utf8 ("미드 dB"), "DB"), 3);
    EXPECT_EQ (TextChars::indexOfIgnoreCase ("abc", "abcd"), -1);
    EXPECT_EQ (TextChars::indexOfIgnoreCase ("abc", ""), 0);
    EXPECT_TRUE (TextChars::startsWithIgnoreCase ("Sensitivity", "SENS"));
    // The text is shorter than the prefix, so the match must fail even though all three of its
    // letters agree.
    EXPECT_FALSE (TextChars::startsWithIgnoreCase ("Sen", "sens"));
}
