#include "model/JsonPullReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    /** Everything a reader reports for a whole document, as text: keys, values with their
        kinds, the ends of containers, and whether the text was refused. */
    std::string walk (JsonPullReader& in)
    {
        std::string log;
        const std::function<void()> value = [&]
        {
            const auto kind = in.peek();
            if (kind == JsonPullReader::Kind::object)
            {
                in.beginObject();
                log += "{";
                std::string_view key;
                while (in.nextMember (key))
                {
                    log += "k:" + std::string (key) + " ";
                    value();
                }
                log += "}";
                return;
            }
            if (kind == JsonPullReader::Kind::array)
            {
                in.beginArray();
                log += "[";
                while (in.nextElement())
                    value();
                log += "]";
                return;
            }
            const auto s = in.read();
            char real[32];
            std::snprintf (real, sizeof (real), "%a", s.real);
            log += std::to_string ((int) s.kind) + "(" + std::string (s.text) + "|" + std::to_string (s.integer) + "|"
                 + real + "|" + (s.boolean ? "t" : "f") + ") ";
        };
        value();
        return log + (in.failed() ? " refused" : " read up to " + std::to_string (in.position()));
    }

    std::string walkWhole (const std::string& text)
    {
        JsonPullReader in (text.data(), text.data() + text.size(), 8);
        return walk (in);
    }

    /** The same text handed out @p step bytes at a time through a window of @p window bytes. */
    std::string walkPieces (const std::string& text, size_t step, size_t window)
    {
        size_t given = 0;
        JsonPullReader in ([&] (char* buffer, size_t size) -> std::ptrdiff_t
        {
            const auto n = std::min ({ step, size, text.size() - given });
            std::memcpy (buffer, text.data() + given, n);
            given += n;
            return (std::ptrdiff_t) n;
        }, window, 8);
        return walk (in);
    }
}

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
    };
    for (const auto& text : documents)
    {
        const auto expected = walkWhole (text);
        for (const size_t step : { 1, 2, 3, 7, 64, 1000 })
            for (const size_t window : { 64, 100 })
                EXPECT_EQ (walkPieces (text, step, window), expected) << text.substr (0, 40) << " step " << step;
    }

    // A source that fails refuses the text.
    JsonPullReader failing ([] (char*, size_t) -> std::ptrdiff_t { return -1; }, 64, 8);
    EXPECT_EQ (failing.peek(), JsonPullReader::Kind::none);
    EXPECT_TRUE (failing.failed());
}
