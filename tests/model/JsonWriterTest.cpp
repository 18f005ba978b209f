#include "model/JsonWriter.h"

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
