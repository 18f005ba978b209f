/*
 * Checks how a set of channel ids is turned into JSON text, read back, kept in a file and brought
 * into line with a catalogue. The text tests fix the written form and what a lenient parse keeps;
 * the file tests then run the same text through save and load on temporary files. Loading with a
 * message argument tells a missing file, which is silent, from a damaged one, which is moved
 * aside. The reconcile table needs no files: it compares the enabled, catalogue and previously
 * known ids.
 */
#include "panels/setup/EnabledChannels.h"

#include <gtest/gtest.h>

using IdSet = EnabledChannels::IdSet;

TEST (EnabledChannels, FileTextIsOneLineOfIdsInCodePointOrder)
{
    EXPECT_EQ (EnabledChannels::toJson ({ "sub_l", "fr_tw", "fl_tw" }), "[\"fl_tw\", \"fr_tw\", \"sub_l\"]");
    EXPECT_EQ (EnabledChannels::toJson ({}), "[]");

    // Hangul after ASCII, raw UTF-8; quotes, backslashes and control characters escaped.
    const IdSet odd { juce::String::fromUTF8 ("미드_우퍼"), "a\"b\\c", "tab\there", juce::String ("x") + juce::String::charToString (1) };
    EXPECT_EQ (EnabledChannels::toJson (odd),
               juce::String::fromUTF8 ("[\"a\\\"b\\\\c\", \"tab\\there\", \"x\\u0001\", \"미드_우퍼\"]"));
    EXPECT_EQ (EnabledChannels::parse (EnabledChannels::toJson (odd)), odd);
}

TEST (EnabledChannels, ParseKeepsStringsAndNumbersOfAnArray)
{
    struct Case { const char* json; IdSet expected; };
    // Only top-level strings and numbers survive, numbers as their text: the nested "c" is not
    // lifted out, and 2.5 becomes "2.5". An array cut short gives an empty set, not the ids before
    // the break.
    const Case cases[] = {
        { "[\"fl_tw\", 5, \"gone\"]", { "fl_tw", "5", "gone" } },
        { "[\"a\", {\"b\": 1}, [\"c\"], true, null, 2.5]", { "a", "2.5" } },
        { "{\"fl_tw\": true}", {} },
        { "\"fl_tw\"", {} },
        { "[\"fl_tw\"", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EnabledChannels::parse (c.json), c.expected) << c.json;
}

TEST (EnabledChannels, LoadReadsAFileWithOrWithoutByteOrderMark)
{
    // createTempFile only picks an unused name and creates nothing, so the first load finds no
    // file.
    const auto file = juce::File::createTempFile (".json");
    EXPECT_TRUE (EnabledChannels::load (file).empty());   // missing
    EXPECT_TRUE (EnabledChannels::load ({}).empty());

    const auto text = juce::String::fromUTF8 ("[\"sub\", \"미드\"]");
    const IdSet expected { juce::String::fromUTF8 ("미드"), "sub" };
    juce::String error;
    for (const bool bom : { false, true })
    {
        juce::MemoryOutputStream bytes;
        if (bom)
            bytes.write ("\xef\xbb\xbf", 3);
        bytes << text;
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
        EXPECT_EQ (EnabledChannels::load (file), expected) << bom;
    }

    // Saved as the exact bytes of the text: no byte-order mark, no line end.
    ASSERT_TRUE (EnabledChannels::save (expected, file, error)) << error;
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    EXPECT_EQ (written.toString(), text);
    // Counts bytes, not characters: each Hangul syllable takes three in UTF-8, so these 13
    // characters make 17 bytes.
    EXPECT_EQ (written.getSize(), (size_t) text.getNumBytesAsUTF8());
    file.deleteFile();

    // No data folder: nothing is written anywhere, and the caller learns why.
    EXPECT_FALSE (EnabledChannels::save (expected, juce::File(), error));
    EXPECT_TRUE (error.isNotEmpty());
}

// A file that is there but holds no array is the user's lost choice: it is kept aside as
// it was and named, never read as "nothing switched on" and overwritten later.
TEST (EnabledChannels, DamagedFileIsKeptAsideAndNamed)
{
    const auto folder = juce::File::createTempFile ("channels");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("channels_enabled.json");
    const auto aside = folder.getChildFile ("channels_enabled.json.damaged");

    // Filled beforehand so that the check below proves load clears an old message.
    juce::String problem = "stale";
    EXPECT_TRUE (EnabledChannels::load (file, problem).empty());   // missing: nothing to tell
    EXPECT_TRUE (problem.isEmpty());
    ASSERT_TRUE (file.replaceWithText ("[\"fl_tw\", 5]"));
    EXPECT_EQ (EnabledChannels::load (file, problem), (IdSet { "fl_tw", "5" }));
    EXPECT_TRUE (problem.isEmpty());

    // Each load moves the file away, so every round writes it anew, and the copy set aside must be
    // replaced by the latest one. An empty file counts as damaged too, unlike a missing one.
    for (const char* damaged : { "[\"fl_tw\", \"fr", "{\"fl_tw\": true}", "", "\x01\x02garbage" })
    {
        ASSERT_TRUE (file.replaceWithText (damaged));
        EXPECT_TRUE (EnabledChannels::load (file, problem).empty()) << damaged;
        EXPECT_TRUE (problem.contains ("channels_enabled.json.damaged")) << damaged << " / " << problem;
        EXPECT_FALSE (file.exists()) << damaged;
        EXPECT_EQ (aside.loadFileAsString(), juce::String (damaged));
    }
    folder.deleteRecursively();
}

TEST (EnabledChannels, ReconcileWithTheCatalogue)
{
    struct Case
    {
        const char* name;
        // An id in the catalogue but not in known is new. With a, b known and only a enabled, c is
        // switched on while b stays off. An empty known set gives nothing to compare with, so no
        // id is added and no save is asked for.
        IdSet enabled, catalogue, known;
        IdSet expected;
        bool save;
    };
    const Case cases[] = {
        { "first look drops unknown ids, adds nothing, writes nothing",
          { "a", "gone", "5" }, { "a", "b" }, {}, { "a" }, false },
        { "a new channel starts switched on",
          { "a" }, { "a", "b", "c" }, { "a", "b" }, { "a", "c" }, true },
        { "a deleted channel leaves the set",
          { "a", "b" }, { "a" }, { "a", "b" }, { "a" }, true },
        { "after an empty catalogue nothing is switched on",
          {}, { "a", "b" }, {}, {}, false },
        { "switched-off channels stay off",
          {}, { "a", "b" }, { "a", "b" }, {}, true },
    };
    for (const auto& c : cases)
    {
        const auto r = EnabledChannels::reconcile (c.enabled, c.catalogue, c.known);
        EXPECT_EQ (r.enabled, c.expected) << c.name;
        EXPECT_EQ (r.shouldSave, c.save) << c.name;
    }
}
