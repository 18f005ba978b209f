#include "model/DataFolder.h"
#include "model/SafeJson.h"
#include "model/SafeNumbers.h"
#include "model/SettingsLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

// Inputs found by fuzzing JUCE's JSON reader (signed overflow on these literals) and the
// limits of what our formats need: refused before JUCE parses them. Literals JUCE reads
// safely, if beyond a double (infinity), pass to the readers' own range checks.
TEST (SafeJson, RefusesWhatWouldOverflowTheParserAndReadsTheRest)
{
    const juce::String deep33 = juce::String::repeatedString ("[", 33) + juce::String::repeatedString ("]", 33);
    const juce::String deep32 = juce::String::repeatedString ("[", 32) + juce::String::repeatedString ("]", 32);
    struct Case { juce::String text; bool accepted; };
    const Case cases[] {
        { "[1e9999999999]", false },
        { "{\"a\": -1e-9999999999}", false },
        { "[22222222222222222222]", false },
        { "[-9223372036854775808]", false },  // JUCE negates after reading the digits
        { "[1e0000000000000400, 1e999, -1e-999]", true },
        { deep33, false },
        { "[9223372036854775807, -9223372036854775807, 1.5e300, 0.000001, -0]", true },
        { "{\"text\": \"1e9999999999 [[[[ \\\" 22222222222222222222\"}", true },  // inside a string: text
        { deep32, true },
        { "", false }, { " \r\n\t ", false },  // JUCE gives a void value without an error
    };
    for (const auto& c : cases)
    {
        juce::var result;
        juce::String error;
        EXPECT_EQ (SafeJson::parse (c.text, result, error), c.accepted) << c.text;
        EXPECT_EQ (error.isEmpty(), c.accepted) << c.text;
    }

    // Digits before a point or an exponent that JUCE would sum beyond 64 bits: read as the
    // double each literal is, whatever its form.
    struct Read { const char* text; double value; };
    const Read reads[] {
        { "[12345678901234567890.5]", 12345678901234567890.5 }, { "[9223372036854775808.0]", 0x1p63 },
        { "[-9223372036854775809.0]", -9223372036854775809.0 }, { "[1234567890123456789012e-3]", 1234567890123456789.012 },
        { "[99999999999999999999e300]", std::numeric_limits<double>::infinity() },
        { "{\"a\": [0.5, 18446744073709551616.25]}", 18446744073709551616.25 },
    };
    for (const auto& r : reads)
    {
        juce::var parsed;
        juce::String refusal;
        ASSERT_TRUE (SafeJson::parse (r.text, parsed, refusal)) << r.text;
        const auto& v = parsed.isArray() ? parsed : parsed["a"];
        EXPECT_EQ ((double) v[v.size() - 1], r.value) << r.text;
    }

    juce::var result;
    juce::String error;
    EXPECT_FALSE (SafeJson::parse ("[1, 2, 3]", result, error, 5));  // above the size limit
    EXPECT_FALSE (SafeJson::parse ("[1, 2", result, error));        // not JSON
}

// A file of only a byte-order mark made JUCE's decoding read past its buffer; bytes that
// are not text are refused before any string is made of them.
TEST (SafeJson, FilesAreDecodedBeforeTheyAreParsed)
{
    const auto file = DataFolder::get().getChildFile ("safe-json-bytes.json");
    struct Case { std::string bytes; bool accepted; };
    const Case cases[] {
        { "\xef\xbb\xbf", false }, { "\xff\xfe", false }, { "\xfe\xff", false }, { "\xef\xbb", false },
        { "\xef\xbb\xbf[1]", true }, { std::string ("\xff\xfe[\0" "1\0]\0", 8), true },
        { std::string ("\xfe\xff\0[\0" "1\0]", 8), true },
        { std::string ("\xff\xfe[\0\x00\xd8]\0", 8), false },  // unpaired surrogate
        { std::string ("\xff\xfe[\0" "1", 5), false },             // odd length
        { "[\"\xff\"]", false }, { "[\"\xc0\xaf\"]", false }, { "[\"\xed\xa0\x80\"]", false },
        { "[\"\xf4\x90\x80\x80\"]", false }, { std::string ("[1]\0", 4), false }, { "[\"\xea\xb0\x80\"]", true },
    };
    for (const auto& c : cases)
    {
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        if (! c.bytes.empty())
        {
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        }

        juce::var result;
        juce::String error;
        EXPECT_EQ (SafeJson::parseFile (file, result, error), c.accepted) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (error.isEmpty(), c.accepted);
        if (c.accepted)
        {
            EXPECT_TRUE (result.isArray());
        }
    }
    file.deleteFile();
}

TEST (SafeNumbers, LeadingNumbersAndConversions)
{
    struct Case { const char* text; bool found; double value; };
    const Case cases[] {
        { "  20.5 Hz", true, 20.5 }, { "-.5", true, -0.5 }, { "+3.", true, 3.0 }, { "1e3x", true, 1000.0 },
        { "7e", true, 7.0 }, { "abc", false, 0.0 }, { "", false, 0.0 }, { "-", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        double value = 0.0;
        EXPECT_EQ (SafeNumbers::parseLeading (c.text, value), c.found) << c.text;
        if (c.found)
        {
            EXPECT_DOUBLE_EQ (value, c.value) << c.text;
        }
    }

    double value = 0.0;
    ASSERT_TRUE (SafeNumbers::parseLeading ("-inf", value));
    EXPECT_EQ (value, -std::numeric_limits<double>::infinity());
    ASSERT_TRUE (SafeNumbers::parseLeading ("NaN", value));
    EXPECT_TRUE (std::isnan (value));

    // Beyond a double: infinity or zero, as JUCE means to read them, without its overflow.
    const double inf = std::numeric_limits<double>::infinity();
    const struct { const char* text; double value; } extremes[] {
        { "1e9999999999", inf }, { "-1e9999999999", -inf }, { "1e-9999999999", 0.0 }, { "0.000001e-400", 0.0 },
        { "123456789e305", inf }, { "1e308", 1e308 },
    };
    for (const auto& c : extremes)
    {
        ASSERT_TRUE (SafeNumbers::parseLeading (c.text, value)) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }

    EXPECT_EQ (SafeNumbers::toInt (1.0e10, 0, 5, -1), 5);
    EXPECT_EQ (SafeNumbers::toInt (-1.0e10, 0, 5, -1), 0);
    EXPECT_EQ (SafeNumbers::toInt (std::numeric_limits<double>::quiet_NaN(), 0, 5, -1), -1);
    EXPECT_EQ (SafeNumbers::toInt (3.7, 0, 5, -1), 3);
}

// Settings texts that made JUCE's XML reader read past the heap block (a 0xFF byte) or
// loop for ever (a processing instruction in the root): checked first, kept aside as
// ".damaged", the defaults used. A file JUCE wrote itself is read as before.
TEST (SettingsLoader, DamagedFilesAreKeptAsideAndNeverParsed)
{
    const auto folder = DataFolder::get().getChildFile ("settings-loader");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.settings");
    {
        juce::PropertiesFile written (good, DataFolder::settingsOptions ("good"));
        written.setValue ("a", "x < y & \"z\"");
        written.setValue ("b", 1.5);
        ASSERT_TRUE (written.saveIfNeeded());
    }
    juce::String problem;
    auto reread = SettingsLoader::open (good, problem);
    EXPECT_TRUE (problem.isEmpty());
    EXPECT_EQ (reread->getValue ("a"), "x < y & \"z\"");
    EXPECT_TRUE (good.existsAsFile());

    const char* damaged[] {
        "<PROPERTIES>\xff", "<PROPERTIES><?a?>x", "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"b\"></VALUE></PROPERTIES>",
        "<PROPERTIES><!-- c --></PROPERTIES>", "<!DOCTYPE x><PROPERTIES/>", "not xml", " ",
        "<PROPERTIES><VALUE name=\"a\" val=\"<b>\"/></PROPERTIES>", "<PROPERTIES></PROPERTIES>trailing",
        "",  // what a crash during a save leaves: no data pointer at all
        "<PROPERTIES><VALUE name=\"a\" val=\"&#999999999999;\"/></PROPERTIES>",  // JUCE's reader overflows an int
        "<PROPERTIES><VALUE name=\"a\" val=\"&nbsp;\"/></PROPERTIES>",
    };
    for (const char* text : damaged)
    {
        const auto file = folder.getChildFile ("bad.settings");
        const auto aside = folder.getChildFile ("bad.settings.damaged");
        aside.deleteFile();
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        if (*text != 0)
        {
            ASSERT_TRUE (file.replaceWithData (text, std::strlen (text)));
        }

        auto props = SettingsLoader::open (file, problem);
        EXPECT_TRUE (problem.contains ("bad.settings.damaged")) << text;
        EXPECT_FALSE (file.exists()) << text;
        EXPECT_EQ (aside.getSize(), (juce::int64) std::strlen (text)) << text;
        EXPECT_TRUE (props->getAllProperties().size() == 0) << text;

        // The next save writes a fresh file and leaves the damaged one alone.
        props->setValue ("k", 1);
        EXPECT_TRUE (props->saveIfNeeded());
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (aside.existsAsFile());
    }

    // Larger than any settings file of ours.
    const auto big = folder.getChildFile ("big.settings");
    juce::String text ("<PROPERTIES>");
    text << juce::String::repeatedString ("<VALUE name=\"a\" val=\"b\"/>", 50000) << "</PROPERTIES>";
    ASSERT_TRUE (big.replaceWithText (text));
    SettingsLoader::open (big, problem);
    EXPECT_TRUE (problem.isNotEmpty());
    EXPECT_TRUE (folder.getChildFile ("big.settings.damaged").existsAsFile());
    folder.deleteRecursively();
}

// JUCE's PropertiesFile::save parses every value as XML: these values hung the save, became
// a child element the next start refused (resetting every setting), or made the XML reader
// run past its buffer. Written by our own writer they are plain attributes and read back
// exactly as they were set.
TEST (SettingsFile, NoValueChangesTheFileStructure)
{
    const auto folder = DataFolder::get().getChildFile ("settings-values");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("values.settings");

    const juce::String values[] {
        "<PROPERTIES><?a?>x",
        "<a b=\"1\"/>",
        // A path of stray bytes (a JUCE string cannot hold one that it decodes as NUL, such as C0).
        juce::String (juce::CharPointer_UTF8 ("/tmp/\xff\xfe \xed\xa0\x80 \xc3 x.txt")),
        juce::String::fromUTF8 ("/home/사용자/보정 \"1\" & <2>.txt"),
        "line\r\nnext\ttab", "&#65; &amp; ]]>", "  spaces  ", "",
    };
    {
        SettingsFile written (file, -1);
        for (int i = 0; i < (int) std::size (values); ++i)
            written.setValue ("k" + juce::String (i), values[i]);
        ASSERT_TRUE (written.save());
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_TRUE (SettingsLoader::looksLikeProperties (bytes));

    juce::String problem;
    auto reread = SettingsLoader::open (file, problem);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (reread->getAllProperties().size(), (int) std::size (values));
    for (int i = 0; i < (int) std::size (values); ++i)
    {
        const auto read = reread->getValue ("k" + juce::String (i), "<missing>");
        EXPECT_EQ (std::string (read.toRawUTF8()), std::string (values[i].toRawUTF8())) << i;
    }

    // JUCE's own reader takes our file as its own.
    juce::PropertiesFile juceReader (file, DataFolder::settingsOptions ("values"));
    EXPECT_EQ (juceReader.getValue ("k1"), values[1]);
    EXPECT_EQ (juceReader.getValue ("k3"), values[3]);
    folder.deleteRecursively();
}
