#include "model/JsonWriter.h"
#include "model/SafeJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [name, value] : members)
            o->setProperty (name, value);
        return juce::var (o);
    }

    juce::var array (std::initializer_list<juce::var> elements)
    {
        return juce::var (juce::Array<juce::var> (elements));
    }
}

// JUCE's multi-line layout is the reference: for ASCII text and whole numbers the two
// writers agree to the byte (JUCE ends lines with CR LF).
TEST (JsonWriter, MultiLineLayoutIsJucesForAsciiContent)
{
    const auto value = array ({ object ({ { "id", "fl_tw" }, { "driverType", 0 }, { "pairId", "" } }),
                                object ({ { "list", array ({ 1, 2, array ({}) }) }, { "flag", true }, { "none", juce::var() },
                                          { "empty", object ({}) } }),
                                array ({}) });
    JsonWriter::Options crlf;
    crlf.newLine = "\r\n";
    EXPECT_EQ (JsonWriter::toText (value, crlf), juce::JSON::toString (value, false));
    EXPECT_EQ (JsonWriter::toText (value, { false }), juce::JSON::toString (value, true));
    EXPECT_EQ (JsonWriter::toText (array ({})), "[]");

    EXPECT_EQ (JsonWriter::toText (object ({ { "a", 1 }, { "b", array ({ "x" }) } })),
               "{\n  \"a\": 1,\n  \"b\": [\n    \"x\"\n  ]\n}");
}

TEST (JsonWriter, TextIsRawUtf8WithOnlyTheNecessaryEscapes)
{
    const auto korean = juce::String::fromUTF8 ("미드 우퍼 \xc2\xb7 \xf0\x9f\x94\x8a");  // incl. a character outside the BMP
    const auto text = JsonWriter::quoted (korean + "\"\\/\n\r\t\b\f" + juce::String::charToString (7) + juce::String::charToString (0x7f));

    const juce::String expected = "\"" + korean + "\\\"\\\\/\\n\\r\\t\\b\\f\\u0007\\u007f\"";
    EXPECT_EQ (text, expected);
    EXPECT_TRUE (text.containsChar (0xbbf8));  // raw, not \ubbf8
    EXPECT_FALSE (text.containsIgnoreCase ("\\ubbf8"));

    // Whatever it writes, JUCE's parser reads back the same value.
    const auto value = object ({ { "name", korean + "\"\\\n" + juce::String::charToString (7) }, { "n", -3 } });
    const auto parsed = juce::JSON::parse (JsonWriter::toText (value));
    EXPECT_EQ (parsed["name"].toString(), value["name"].toString());
    EXPECT_EQ ((int) parsed["n"], -3);
}

TEST (JsonWriter, NumbersAreLocaleFreeAndRoundTrip)
{
    EXPECT_EQ (JsonWriter::formatNumber (0.1), "0.1");
    EXPECT_EQ (JsonWriter::formatNumber (-2.5e-7), "-2.5e-07");
    EXPECT_EQ (JsonWriter::formatNumber (3.0), "3");
    EXPECT_EQ (JsonWriter::formatNumber (std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ (JsonWriter::formatNumber (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ (JsonWriter::formatNumber (1.23456789, 3), "1.235");
    EXPECT_EQ (JsonWriter::formatNumber (2.5, 3), "2.5");
    EXPECT_EQ (JsonWriter::formatNumber (-0.0001, 2), "0");

    for (double v : { 0.1, 1.0 / 3.0, 123456.789, -1.0e-300, 6.02214076e23 })
        EXPECT_EQ ((double) juce::JSON::parse (JsonWriter::toText (array ({ v })))[0], v);

    EXPECT_EQ (JsonWriter::toText (array ({ (juce::int64) 1 << 40 }), { false }), "[1099511627776]");
}

// Every file the program writes opens again: each number and text the writer puts out,
// in both layouts and across the edges of 64-bit integers, reads back through the same
// reader every outside file goes through, as the same value.
TEST (JsonWriter, WhatItWritesTheSafeReaderReadsBackTheSame)
{
    const double p53 = 0x1p53, p63 = 0x1p63, p64 = 0x1p64;
    const juce::var values[] {
        p53, -p53, p53 + 2, -(p53 + 2), p63, -p63, p63 * (1 + 0x1p-52), p64, -p64, 1e21, -1e21, 1.2e21,
        9223372036854775808.0, -9223372036854775809.0, 1e15, 123456789012345678.0, 1e300,
        std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min(),
        std::numeric_limits<juce::int64>::min() + 1, (juce::int64) 1 << 53, -((juce::int64) 1 << 62),
    };
    for (const bool fifteen : { false, true })
    {
        for (const auto& v : values)
        {
            JsonWriter::Options options;
            options.fifteenDecimals = fifteen;
            const auto text = JsonWriter::toText (array ({ v }), options);
            juce::var read;
            juce::String error;
            ASSERT_TRUE (SafeJson::parse (text, read, error)) << text << " " << error;
            // The fifteen-decimal layout keeps sixteen significant digits, as JUCE's did.
            if (fifteen)
                EXPECT_NEAR ((double) read[0], (double) v, std::abs ((double) v) * 1e-15) << text;
            else
                EXPECT_EQ ((double) read[0], (double) v) << text;
            if (v.isInt64() && ! read[0].isDouble())
            {
                EXPECT_EQ ((juce::int64) read[0], (juce::int64) v) << text;
            }
        }
    }

    // Texts: a character beyond the basic plane, read from a pair of escapes or raw, and a
    // surrogate escape alone, which is no character and reads as the replacement character.
    struct Case { const char* json; const char* text; };
    const Case cases[] {
        { R"(["\ud83c\udfb5"])", "\xf0\x9f\x8e\xb5" }, { "[\"\xf0\x9f\x8e\xb5\"]", "\xf0\x9f\x8e\xb5" },
        { R"(["\ud800t1"])", "\xef\xbf\xbdt1" }, { R"(["a\udfb5"])", "a\xef\xbf\xbd" },
        { R"(["\ud83c\u0041"])", "\xef\xbf\xbd" "A" }, { R"(["\udfb5\ud83c"])", "\xef\xbf\xbd\xef\xbf\xbd" },
        { R"(["\\ud800", "\u00e9"])", "\\ud800" },
    };
    for (const auto& c : cases)
    {
        juce::var first, second;
        juce::String error;
        ASSERT_TRUE (SafeJson::parse (juce::String::fromUTF8 (c.json), first, error)) << c.json;
        EXPECT_EQ (first[0].toString(), juce::String::fromUTF8 (c.text)) << c.json;
        const auto saved = JsonWriter::toText (first);
        ASSERT_TRUE (SafeJson::parse (saved, second, error)) << saved;
        EXPECT_EQ (second[0].toString(), first[0].toString()) << saved;
        EXPECT_EQ (JsonWriter::toText (second), saved);
    }
}

TEST (JsonWriter, FifteenDecimalFormOfDoubles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { double value; const char* text; } cases[] = {
        { 48000.0, "48000.0" },             // whole values in range: one decimal
        { -20.0, "-20.0" },
        { 0.5, "0.5" },                     // fixed point, trailing zeros dropped
        { -123456.25, "-123456.25" },
        { (double) 0.1f, "0.100000001490116" },   // a float widened, 15 decimals
        { 999999.5, "999999.5" },
        { 0.0, "0.0" },                     // outside the range: exponent form
        { 2000000.0, "2.0e6" },
        { 1.0e6, "1.0e6" },                 // range limits are exclusive
        { 1.0e-5, "1.0e-5" },
        { -1.5e-7, "-1.5e-7" },
        { 1.25e300, "1.25e300" },
        { 1234567.891, "1.234567891e6" },
        { nan, "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonWriter::formatFifteenDecimals (c.value), c.text) << c.value;

    // Enough digits for every float to read back bit for bit.
    juce::Random random (5);
    for (int i = 0; i < 2000; ++i)
    {
        const float f = (random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt ({ -30, 30 }));
        EXPECT_EQ ((float) juce::JSON::parse ("[" + JsonWriter::formatFifteenDecimals (f) + "]")[0], f) << f;
    }

    JsonWriter::Options options;
    options.fifteenDecimals = true;
    EXPECT_EQ (JsonWriter::toText (array ({ 3.0, 7 }), options), "[\n  3.0,\n  7\n]");
}
