#include "model/JsonPullReader.h"

#include "support/JsonWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using JsonWalk::whole;
using JsonWalk::windowed;

// Read piece by piece, every token lands across a piece boundary and a window edge
// somewhere; the reader must see exactly what it sees in the whole text, refusals included.
TEST (JsonPullReader, PiecesReadAsTheWholeText)
{
    const std::string longText (300, 'Q');   // longer than the smallest window: it grows
    const std::string documents[] = {
        "{ \"title\": \"\xec\xb8\xa1\xec\xa0\x95 \xf0\x9f\x8e\xb5 \\\"q\\\" \\\\ \\u00e9\\ud83c\\udfb5\", \"n\": -1.5e-300, "
        "\"big\": 123456789012345, \"list\": [ 0.000001, 2, -3, 4.25E+10, true, false, null, ], 'x': 'single \"q\"', "
        "\"long\": \"" + longText + "\", \"nested\": { \"a\": [ [ ], { } ] } } trailing [[[",
        "[ \"" + longText + "\\u0041\\n\", 12345678901234567890123 ]",   // a number JUCE's reader overflows on
        "{ \"a\": \"unterminated \\\" ",
        "{ \"a\": 1e }",
        "{ \"a\": tru",
        "{ \"a\": 1 \"b\": 2 }",
        "   \t\r\n  { \"\xed\x95\x9c\": \"\xea\xb8\x80\" }   ",
        "{\"fmtaor\": 5\xff\xff\xff\t\x18",   // once read past the window's end (a byte a window, six a piece)
    };
    for (const auto& text : documents)
    {
        const auto expected = whole (text);
        for (size_t window = 1; window <= 64; ++window)
            for (const size_t step : { (size_t) 1, (size_t) 6, (size_t) 1 << 20 })
                EXPECT_EQ (windowed (text, step, window), expected) << text.substr (0, 40) << " window " << window << " step " << step;
        for (const size_t step : { 1, 2, 3, 7, 64, 1000 })
            for (const size_t window : { 64, 100 })
                EXPECT_EQ (windowed (text, step, window), expected) << text.substr (0, 40) << " step " << step;
    }

    // A source that fails refuses the text.
    JsonPullReader failing ([] (char*, size_t) -> std::ptrdiff_t { return -1; }, 64, 8);
    EXPECT_EQ (failing.peek(), JsonPullReader::Kind::none);
    EXPECT_TRUE (failing.failed());
}
