#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The process-wide catalogue started afresh: no file, no listener. */
    class ChannelCatalogueTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dataFolder = DataFolder::get();
            ChannelCatalogue::catalogueFile().deleteRecursively();
            cat().onChanged = nullptr;
            cat().load();
        }

        void TearDown() override
        {
            DataFolder::setOverride (dataFolder);
            ChannelCatalogue::catalogueFile().deleteRecursively();
            ChannelCatalogue::catalogueFile().getSiblingFile ("channel_catalogue.json.damaged").deleteFile();
            cat().onChanged = nullptr;
        }

        static ChannelCatalogue& cat() { return ChannelCatalogue::instance(); }
        static juce::File file() { return ChannelCatalogue::catalogueFile(); }

        void loadFrom (const juce::String& text)
        {
            file().replaceWithText (text, false, false, "\n");
            cat().load();
        }

        static std::vector<juce::String> ids()
        {
            std::vector<juce::String> list;
            for (const auto& c : cat().channels)
                list.push_back (c.id);
            return list;
        }

        juce::File dataFolder;
    };

    const std::vector<juce::String> defaultIds { "fl_tw", "fl_mr", "fl_mw", "fl_wf", "ce_tw", "ce_wf", "fr_tw", "fr_mr", "fr_mw", "fr_wf",
                                                 "rl_tw", "rl_mr", "rl_wf", "sub_l", "sub_c", "sub_r", "rr_tw", "rr_mr", "rr_wf" };
}

TEST_F (ChannelCatalogueTest, FirstStartWritesTheNineteenDefaults)
{
    EXPECT_EQ (ids(), defaultIds);
    ASSERT_TRUE (file().existsAsFile());
    EXPECT_EQ (cat().getLastSaveError(), juce::String());

    // JUCE's multi-line layout, CR LF, no byte-order mark, members in their order.
    juce::MemoryBlock bytes;
    file().loadFileAsData (bytes);
    const auto text = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
    EXPECT_TRUE (text.startsWith ("[\r\n  {\r\n    \"id\": \"fl_tw\",\r\n    \"name\": \"FL Tweeter\",\r\n    \"group\": \"Front Left\",\r\n"
                                  "    \"bandLabel\": \"1k-20kHz\",\r\n    \"colour\": \"ff5eead4\",\r\n    \"driverType\": 0,\r\n"
                                  "    \"side\": 0,\r\n    \"pairId\": \"fr_tw\"\r\n  },\r\n  {\r\n    \"id\": \"fl_mr\",")) << text;
    EXPECT_TRUE (text.endsWith ("    \"pairId\": \"rl_wf\"\r\n  }\r\n]"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));  // every line end is CR LF

    const auto parsed = juce::JSON::parse (text);
    ASSERT_EQ (parsed.size(), 19);

    struct Row { const char* id; const char* name; const char* group; const char* colour; int type, side; const char* pair; const char* band; };
    const Row expected[] = {
        { "fl_tw", "FL Tweeter", "Front Left", "ff5eead4", 0, 0, "fr_tw", "1k-20kHz" },
        { "ce_wf", "Ctr Woofer", "Center (Dash)", "fff472b6", 3, 2, "", "30-2kHz" },
        { "fr_mw", "FR Midwoofer", "Front Right", "fff87171", 2, 1, "fl_mw", "50-4kHz" },
        { "rl_mr", "RL Midrange", "Rear Left", "ff8b5cf6", 1, 0, "rr_mr", "150-8kHz" },
        { "sub_c", "Sub Center", "Subwoofer", "ff3b82f6", 4, 2, "", "20-200Hz" },
        { "rr_wf", "RR Woofer", "Rear Right", "ffa855f7", 3, 1, "rl_wf", "30-2kHz" },
    };
    for (const auto& row : expected)
    {
        const auto index = (int) (std::find (defaultIds.begin(), defaultIds.end(), juce::String (row.id)) - defaultIds.begin());
        const auto& o = parsed[index];
        EXPECT_EQ (o["name"].toString(), row.name);
        EXPECT_EQ (o["group"].toString(), row.group);
        EXPECT_EQ (o["colour"].toString(), row.colour);
        EXPECT_EQ ((int) o["driverType"], row.type);
        EXPECT_EQ ((int) o["side"], row.side);
        EXPECT_EQ (o["pairId"].toString(), row.pair);
        EXPECT_EQ (o["bandLabel"].toString(), row.band);
    }

    EXPECT_EQ (cat().getGroupNames(), (std::vector<juce::String> { "Front Left", "Center (Dash)", "Front Right", "Rear Left", "Subwoofer", "Rear Right" }));

    // The stored pairs are mutual.
    for (const auto& c : cat().channels)
        if (c.pairId.isNotEmpty())
        {
            EXPECT_EQ (cat().find (c.pairId)->pairId, c.id) << c.id;
        }
}

// A file that cannot be used is the user's all the same: it is kept aside before anything
// is written, the caller is told, and the next edit writes a fresh file beside it. Number
// literals that would overflow JUCE's parser and absurd nesting are refused unparsed.
TEST_F (ChannelCatalogueTest, UnusableFilesAreKeptAsideAndReported)
{
    const auto aside = file().getSiblingFile ("channel_catalogue.json.damaged");
    for (const char* text : { "{}", "broken [ text", "42", "[{\"name\": \"no id\"}, 7, {\"id\": \"\"}]", "",
                              "[{\"id\": \"a\", \"side\": 1e9999999999}]", "[{\"id\": \"a\", \"side\": 22222222222222222222}]",
                              "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]" })
    {
        aside.deleteFile();
        loadFrom (text);
        EXPECT_EQ (ids(), defaultIds) << text;
        EXPECT_FALSE (file().exists()) << text;
        EXPECT_EQ (aside.loadFileAsString(), juce::String (text)) << text;
        EXPECT_TRUE (cat().getLoadProblem().contains ("channel_catalogue.json.damaged")) << text;
    }

    cat().add ("Door", "Front", 3, 1);
    EXPECT_TRUE (file().existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), juce::String ("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"));

    // An empty list has nothing to lose: the defaults, the file left as it is, no problem.
    aside.deleteFile();
    loadFrom ("[]");
    EXPECT_EQ (ids(), defaultIds);
    EXPECT_EQ (file().loadFileAsString(), juce::String ("[]"));
    EXPECT_TRUE (cat().getLoadProblem().isEmpty());
    EXPECT_FALSE (aside.exists());

    // Numbers at the edge of what is accepted are read.
    loadFrom ("[{\"id\": \"a\", \"side\": 9223372036854775807, \"driverType\": 1.5e300}]");
    EXPECT_EQ (ids(), (std::vector<juce::String> { "a" }));
    EXPECT_TRUE (cat().getLoadProblem().isEmpty());

    // A folder of that name cannot be read or replaced: defaults, and the failed write is reported.
    file().deleteFile();
    file().createDirectory();
    cat().load();
    EXPECT_EQ (ids(), defaultIds);
    EXPECT_TRUE (file().isDirectory());
    EXPECT_TRUE (cat().getLastSaveError().isNotEmpty());
}

// Two channels of one id showed as two buttons of one channel (21 buttons, "19 / 19"):
// the first of each id is kept, the file as it was goes aside, and the user is told.
TEST_F (ChannelCatalogueTest, RepeatedIdsKeepTheFirstAndAreReported)
{
    const juce::String text ("[{\"id\": \"a\", \"name\": \"A\"}, {\"id\": \"b\"}, {\"id\": \"a\", \"name\": \"A2\"},"
                             " {\"id\": \"b\"}, {\"id\": \"a\"}, {\"id\": \"c\"}]");
    loadFrom (text);
    EXPECT_EQ (ids(), (std::vector<juce::String> { "a", "b", "c" }));
    EXPECT_EQ (cat().find ("a")->name, juce::String ("A"));

    const auto aside = file().getSiblingFile ("channel_catalogue.json.damaged");
    EXPECT_EQ (aside.loadFileAsString(), text);
    EXPECT_TRUE (cat().getLoadProblem().contains ("channel_catalogue.json.damaged"));
    EXPECT_TRUE (cat().getLoadProblem().contains ("a, b"));

    // The file now holds what is shown; read again, it is fine.
    cat().load();
    EXPECT_EQ (ids(), (std::vector<juce::String> { "a", "b", "c" }));
    EXPECT_TRUE (cat().getLoadProblem().isEmpty());
    aside.deleteFile();
}

// One entry the catalogue cannot use among good ones was dropped without a word, and the
// next edit wrote the file without it: the file as it was goes aside and the user is told.
TEST_F (ChannelCatalogueTest, EntriesWithoutIdAreSetAsideAndReported)
{
    const juce::String text ("[{\"id\": \"a\"}, {\"name\": \"Door\", \"driverType\": 3}, 7, {\"id\": \"b\"}]");
    loadFrom (text);
    EXPECT_EQ (ids(), (std::vector<juce::String> { "a", "b" }));

    const auto aside = file().getSiblingFile ("channel_catalogue.json.damaged");
    EXPECT_EQ (aside.loadFileAsString(), text);
    const auto problem = cat().getLoadProblem();
    EXPECT_TRUE (problem.contains ("channel_catalogue.json.damaged")) << problem;
    EXPECT_TRUE (problem.contains (juce::String::fromUTF8 ("항목 2개"))) << problem;

    cat().load();
    EXPECT_EQ (ids(), (std::vector<juce::String> { "a", "b" }));
    EXPECT_TRUE (cat().getLoadProblem().isEmpty());
    aside.deleteFile();
}

TEST_F (ChannelCatalogueTest, ReadsMembersWithTheirDefaults)
{
    loadFrom (utf8 (R"([
        {"id": "a", "name": "미드 우퍼", "group": "도어", "bandLabel": "stored as is", "driverType": 0, "side": 1, "pairId": "nobody"},
        {"name": "without id"},
        {"id": "b", "colour": "FF00aa"},
        {"id": "c", "colour": "#FF10B981", "driverType": 9, "side": 7},
        {"id": "d", "driverType": -1, "side": -2, "colour": null},
        {"id": "e", "driverType": 2.0, "side": "1", "colour": "not a colour"}
    ])"));

    ASSERT_EQ (ids(), (std::vector<juce::String> { "a", "b", "c", "d", "e" }));
    const auto& a = *cat().find ("a");
    EXPECT_EQ (a.name, utf8 ("미드 우퍼"));
    EXPECT_EQ (a.group, utf8 ("도어"));
    EXPECT_EQ (a.bandLabel, juce::String ("stored as is"));   // not re-derived
    EXPECT_EQ (a.pairId, juce::String ("nobody"));            // not re-linked
    EXPECT_EQ (a.colour, 0xffffffffu);                        // missing colour: opaque white
    EXPECT_EQ (a.driverType, 0);
    EXPECT_EQ (a.side, 1);

    EXPECT_EQ (cat().find ("b")->colour, 0x00ff00aau);
    EXPECT_EQ (cat().find ("b")->driverType, 5);
    EXPECT_EQ (cat().find ("b")->side, 3);
    EXPECT_EQ (cat().find ("c")->colour, 0xff10b981u);

    // Out-of-range kinds and sides count as "other" and "none", so no table is indexed past its end.
    EXPECT_EQ (cat().find ("c")->driverType, 5);
    EXPECT_EQ (cat().find ("c")->side, 3);
    EXPECT_EQ (cat().find ("d")->driverType, 5);
    EXPECT_EQ (cat().find ("d")->side, 3);
    EXPECT_EQ (cat().find ("d")->colour, 0xffffffffu);
    EXPECT_EQ (cat().find ("e")->driverType, 2);
    EXPECT_EQ (cat().find ("e")->side, 1);
    EXPECT_EQ (cat().find ("e")->colour, 0xacu);              // only its hex digits count: "a", "c"
    EXPECT_EQ (cat().find ("E"), nullptr);
}

TEST_F (ChannelCatalogueTest, ChannelIds)
{
    struct Case { const char* name; const char* id; };
    for (const auto& c : { Case { "FL Tweeter", "fl_tweeter" }, Case { "  Rear--Left 2 ", "rear_left_2" },
                           Case { "!!!", "ch" }, Case { "", "ch" }, Case { "미드 우퍼", "미드_우퍼" },
                           Case { "\xe3\x80\x80미드\xc2\xb7우퍼 (L)\xe3\x80\x80", "미드_우퍼_l" }, Case { "ÜBER Sub", "über_sub" },
                           Case { "_a__b_", "a_b" } })
        EXPECT_EQ (makeChannelId (utf8 (c.name)), utf8 (c.id)) << c.name;

    EXPECT_EQ (cat().add ("FL Tweeter", "Door Left", 0, 0), juce::String ("fl_tweeter"));
    EXPECT_EQ (cat().add ("FL Tweeter", "Door Left", 0, 0), juce::String ("fl_tweeter_2"));
    EXPECT_EQ (cat().add ("  FL Tweeter ", "Door Left", 0, 0), juce::String ("fl_tweeter_3"));
    EXPECT_EQ (cat().add (utf8 ("미드 우퍼"), utf8 ("도어"), 2, 3), utf8 ("미드_우퍼"));
    EXPECT_EQ (cat().add (utf8 ("미드 우퍼"), utf8 ("도어"), 2, 3), utf8 ("미드_우퍼_2"));

    const auto id = cat().add (" \t", utf8 ("\xe3\x80\x80"), 1, 3);
    EXPECT_EQ (id, juce::String ("channel"));
    EXPECT_EQ (cat().find (id)->name, juce::String ("Channel"));
    EXPECT_EQ (cat().find (id)->group, juce::String ("Custom"));
    EXPECT_EQ (cat().find (id)->bandLabel, juce::String ("150-8kHz"));

    // Korean text is written as UTF-8 and read back the same.
    EXPECT_TRUE (file().loadFileAsString().contains (utf8 ("\"name\": \"미드 우퍼\"")));
    cat().load();
    ASSERT_NE (cat().find (utf8 ("미드_우퍼_2")), nullptr);
    EXPECT_EQ (cat().find (utf8 ("미드_우퍼_2"))->group, utf8 ("도어"));
    EXPECT_EQ (cat().channels.size(), 19u + 6u);
}

TEST_F (ChannelCatalogueTest, PairsFollowTheRule)
{
    cat().channels.clear();
    const auto left = cat().add ("Door TW L", "Door Left", 0, 0);
    const auto right = cat().add ("Door TW R", "Door Right", 0, 1);
    EXPECT_EQ (cat().find (left)->pairId, right);
    EXPECT_EQ (cat().find (right)->pairId, left);

    // Another left tweeter of the same base group takes the right one over; the first
    // keeps its one-way link.
    const auto second = cat().add ("Door TW L2", "Door Left", 0, 0);
    EXPECT_EQ (cat().find (second)->pairId, right);
    EXPECT_EQ (cat().find (right)->pairId, second);
    EXPECT_EQ (cat().find (left)->pairId, right);

    // Different driver type, different base group or no side: no partner.
    EXPECT_EQ (cat().find (cat().add ("Door MW R", "Door Right", 2, 1))->pairId, juce::String());
    EXPECT_EQ (cat().find (cat().add ("Kick TW R", "Kick Right", 0, 1))->pairId, juce::String());
    EXPECT_EQ (cat().find (cat().add ("Centre TW", "Door", 0, 2))->pairId, juce::String());

    // Moving a paired channel to the centre empties both links.
    cat().update (second, "", "", 0, 2);
    EXPECT_EQ (cat().find (second)->pairId, juce::String());
    EXPECT_EQ (cat().find (right)->pairId, juce::String());

    // A blank name keeps the old one but the band label and pair are re-derived.
    cat().update (right, "  ", "", 3, 1);
    EXPECT_EQ (cat().find (right)->name, juce::String ("Door TW R"));
    EXPECT_EQ (cat().find (right)->bandLabel, juce::String ("30-2kHz"));
    cat().update (right, "", "", 0, 1);
    EXPECT_EQ (cat().find (right)->pairId, left);
    EXPECT_EQ (cat().find (left)->pairId, right);

    // Removing a channel empties its partner's link.
    cat().remove (left);
    EXPECT_EQ (cat().find (left), nullptr);
    EXPECT_EQ (cat().find (right)->pairId, juce::String());
}

TEST_F (ChannelCatalogueTest, EditsSaveThenNotify)
{
    int calls = 0;
    juce::String seenInFile;
    cat().onChanged = [&] { ++calls; seenInFile = file().loadFileAsString(); };

    const auto id = cat().add ("Pillar", "A Left", 0, 0);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (seenInFile.contains ("\"Pillar\""));

    cat().update (id, "Pillar TW", "", 0, 0);
    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (seenInFile.contains ("\"Pillar TW\""));

    cat().update ("no_such_channel", "x", "y", 0, 0);
    cat().linkPair (id);
    cat().linkPair ("no_such_channel");
    EXPECT_EQ (calls, 2);

    cat().remove (id);
    EXPECT_EQ (calls, 3);
    EXPECT_FALSE (seenInFile.contains ("Pillar"));
    cat().remove ("no_such_channel");
    EXPECT_EQ (calls, 4);
    EXPECT_EQ (ids(), defaultIds);
}

TEST_F (ChannelCatalogueTest, ColoursComeFromThePaletteInTurn)
{
    while (! cat().channels.empty())
        cat().remove (cat().channels.front().id);

    std::vector<juce::uint32> colours;
    for (int i = 0; i < 13; ++i)
        colours.push_back (cat().find (cat().add ("ch", "g", 5, 3))->colour);
    EXPECT_EQ (colours.front(), 0xff5eead4u);
    EXPECT_EQ (colours[1], 0xfffbbf24u);
    EXPECT_EQ (colours[11], 0xff10b981u);
    EXPECT_EQ (colours[12], colours.front());
}

// Without a data folder nothing is written anywhere else (not into the working directory)
// and the failure is reported; the edit stays in memory and listeners still hear of it.
TEST_F (ChannelCatalogueTest, MissingDataFolderIsReportedNotWrittenElsewhere)
{
    const auto blocker = dataFolder.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    DataFolder::setOverride (blocker.getChildFile ("Sorvex"));
    ASSERT_EQ (ChannelCatalogue::catalogueFile(), juce::File());

    const auto stray = juce::File::getCurrentWorkingDirectory().getChildFile ("channel_catalogue.json");
    const bool strayBefore = stray.exists();

    int calls = 0;
    cat().onChanged = [&] { ++calls; };
    const auto id = cat().add ("Lost", "Nowhere", 0, 3);
    EXPECT_EQ (calls, 1);
    EXPECT_NE (cat().find (id), nullptr);
    EXPECT_FALSE (cat().save());
    EXPECT_EQ (cat().getLastSaveError(), utf8 ("저장할 위치가 없습니다."));

    cat().load();  // first start without a folder: the defaults, reported as not saved
    EXPECT_EQ (ids(), defaultIds);
    EXPECT_TRUE (cat().getLastSaveError().isNotEmpty());
    EXPECT_EQ (stray.exists(), strayBefore);

    DataFolder::setOverride (dataFolder);
    EXPECT_TRUE (cat().save());
    EXPECT_EQ (cat().getLastSaveError(), juce::String());
}

TEST_F (ChannelCatalogueTest, GroupsAndLabels)
{
    const auto groups = cat().getGroups();
    ASSERT_EQ (groups.size(), 6u);
    EXPECT_EQ (groups[1].name, juce::String ("Center (Dash)"));
    ASSERT_EQ (groups[1].channels.size(), 2u);
    EXPECT_EQ (groups[1].channels[1].id, juce::String ("ce_wf"));
    EXPECT_EQ (cat().getGroupChannels ("Subwoofer").size(), 3u);
    EXPECT_TRUE (cat().getGroupChannels ("subwoofer").empty());

    EXPECT_EQ (groupBaseName ("Front Left"), juce::String ("Front"));
    EXPECT_EQ (groupBaseName ("Front Right"), juce::String ("Front"));
    EXPECT_EQ (groupBaseName ("Center (Dash)"), juce::String ("Center (Dash)"));
    EXPECT_EQ (groupBaseName ("left Left"), juce::String ("left"));

    EXPECT_EQ (bandLabelForDriverType (4), juce::String ("20-200Hz"));
    EXPECT_EQ (bandLabelForDriverType (5), juce::String());
    EXPECT_EQ (driverTypeLabel (2), utf8 ("미드우퍼"));
    EXPECT_EQ (driverTypeLabel (5), utf8 ("기타"));
    EXPECT_EQ (driverTypeLabel (-1), utf8 ("기타"));
    EXPECT_EQ (sideLabel (0), utf8 ("좌 (L)"));
    EXPECT_EQ (sideLabel (2), utf8 ("중앙"));
    EXPECT_EQ (sideLabel (4), utf8 ("없음"));
}
