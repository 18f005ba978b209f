/*
 * Checks that the panel's set of enabled channels, its rows, its count text, the saved JSON file
 * and the change callback agree after each kind of change. Clicks and the all-on and all-off calls
 * save the set, while a set given from outside changes memory and rows only. Catalogue edits
 * arrive through onChanged, which each test connects itself after building the panel. A separate
 * table test covers the column layout as a pure calculation.
 */
#include "SetupTestSupport.h"

#include "engine/AudioEngine.h"
#include "panels/setup/ChannelsPanel.h"

using ChannelsPanelTest = SetupPanelTest;

namespace
{
    // Looks the row up by id on every call, because the buttons change with the catalogue; null
    // means the channel has no row.
    ChannelBtn* row (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* b : panel.getButtons())
            if (b->getId() == id)
                return b;
        return nullptr;
    }

    // Collects the state from the buttons themselves, so it can be compared with
    // getEnabledChannels as a second, separate source.
    std::set<juce::String> rowsOn (ChannelsPanel& panel)
    {
        std::set<juce::String> on;
        for (auto* b : panel.getButtons())
            if (b->on)
                on.insert (b->getId());
        return on;
    }
}

// First start: everything off and nothing written until the user changes something;
// every change writes the whole set and reports it.
TEST_F (ChannelsPanelTest, TogglesAndAllOnOffWriteTheSet)
{
    AudioEngine engine;
    ChannelsPanel panel (engine);
    std::vector<std::set<juce::String>> reports;
    // Connected after construction, so the counts below cover only the changes made by the test.
    panel.onEnabledChanged = [&] (const std::set<juce::String>& s) { reports.push_back (s); };

    ASSERT_EQ (panel.getButtons().size(), 4);
    ASSERT_EQ (panel.getGroupBoxes().size(), 3);
    EXPECT_EQ (panel.getGroupBoxes()[0]->getButtons().size(), 2u);   // group order of first appearance
    EXPECT_TRUE (rowsOn (panel).empty());
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 0 / 4"));
    EXPECT_FALSE (EnabledChannels::file().exists());

    row (panel, "sub")->mouseDown (mouseAt (*row (panel, "sub"), { 40.0f, 10.0f }));
    // Read straight after the press with no messages pumped, so the save has to happen inside the
    // click.
    EXPECT_EQ (fileText(), "[\"sub\"]");
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 1 / 4"));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports.back(), std::set<juce::String> { "sub" });

    panel.enableAll();
    // The ids come in the sorted order of std::set, not in the order they were switched on; Hangul
    // sorts after the ASCII letters.
    EXPECT_EQ (fileText(), juce::String::fromUTF8 ("[\"fl_tw\", \"fr_tw\", \"sub\", \"미드\"]"));
    EXPECT_EQ (rowsOn (panel).size(), 4u);
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 4 / 4"));
    EXPECT_EQ (reports.back().size(), 4u);

    panel.disableAll();
    // All off is stored as an empty array, which differs from the first start, where no file
    // exists.
    EXPECT_EQ (fileText(), "[]");
    EXPECT_TRUE (rowsOn (panel).empty());
    EXPECT_TRUE (reports.back().empty());
    // One report per action: enableAll counts once, not once for each row it switches.
    EXPECT_EQ (reports.size(), 3u);
}

// A file naming a known id, a number and an unknown id: all three load, only the known
// one survives the first refresh, and the file stays as it was until the next save.
TEST_F (ChannelsPanelTest, UnknownIdsAreDroppedWithoutRewritingTheFile)
{
    const juce::String stored ("[\"fr_tw\", 5, \"gone\"]");
    ASSERT_TRUE (EnabledChannels::file().replaceWithText (stored));
    // Loading does not consult the catalogue, and the number 5 becomes the string "5"; filtering
    // is left to the panel.
    EXPECT_EQ (ChannelsPanel::loadEnabled(), (std::set<juce::String> { "fr_tw", "5", "gone" }));

    AudioEngine engine;
    ChannelsPanel panel (engine);
    EXPECT_EQ (panel.getEnabledChannels(), std::set<juce::String> { "fr_tw" });
    EXPECT_EQ (rowsOn (panel), std::set<juce::String> { "fr_tw" });
    EXPECT_EQ (fileText(), stored);

    // Set from outside: ids without a row are ignored, the file is untouched, the
    // change is reported.
    int reports = 0;
    panel.onEnabledChanged = [&] (const std::set<juce::String>&) { ++reports; };
    panel.setEnabledChannels ({ "fl_tw", "sub", "nowhere" });
    EXPECT_EQ (panel.getEnabledChannels(), (std::set<juce::String> { "fl_tw", "sub" }));
    EXPECT_EQ (rowsOn (panel), (std::set<juce::String> { "fl_tw", "sub" }));
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 2 / 4"));
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (fileText(), stored);
}

// Catalogue edits reach the panel through the catalogue's change callback, as the shell
// wires it: a new channel is switched on and written, a deleted one leaves the set.
TEST_F (ChannelsPanelTest, FollowsCatalogueChanges)
{
    AudioEngine engine;
    ChannelsPanel panel (engine);
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.onChanged = [&] { panel.refreshChannels(); };
    std::set<juce::String> reported;
    panel.onEnabledChanged = [&] (const std::set<juce::String>& s) { reported = s; };

    // Setting from outside does not save, so the file read below is first written by the add, and
    // it must hold the earlier fl_tw as well.
    panel.setEnabledChannels ({ "fl_tw" });
    const auto id = catalogue.add ("Midrange 1", "Door", 1, 0);
    EXPECT_EQ (id, "midrange_1");
    EXPECT_EQ (panel.getEnabledChannels(), (std::set<juce::String> { "fl_tw", "midrange_1" }));
    EXPECT_EQ (reported, panel.getEnabledChannels());
    EXPECT_EQ (fileText(), "[\"fl_tw\", \"midrange_1\"]");
    EXPECT_EQ (panel.getButtons().size(), 5);
    EXPECT_TRUE (row (panel, "midrange_1")->on);
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 2 / 5"));

    catalogue.remove ("fl_tw");
    EXPECT_EQ (panel.getEnabledChannels(), std::set<juce::String> { "midrange_1" });
    EXPECT_EQ (fileText(), "[\"midrange_1\"]");
    EXPECT_EQ (row (panel, "fl_tw"), nullptr);
}

// A channel is switched on as new only if the panel already knew some channels. Coming from an
// empty catalogue, the refresh leaves the added one off and writes no file, unlike the add in
// FollowsCatalogueChanges.
TEST_F (ChannelsPanelTest, ChannelsAddedAfterAnEmptyCatalogueStayOff)
{
    auto& catalogue = ChannelCatalogue::instance();
    // Cleared before the panel is built, so the panel starts with no known channels.
    catalogue.channels.clear();
    AudioEngine engine;
    ChannelsPanel panel (engine);
    catalogue.onChanged = [&] { panel.refreshChannels(); };
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 0 / 0"));
    EXPECT_EQ (panel.getContent().getHeight(), 0);

    catalogue.add ("Sub", {}, 4, 3);
    EXPECT_TRUE (panel.getEnabledChannels().empty());
    EXPECT_FALSE (EnabledChannels::file().exists());
    EXPECT_EQ (panel.getCountText(), juce::String::fromUTF8 ("사용 중: 0 / 1"));
}

// A set that cannot be written stays in memory, the panel says so, nothing lands in
// the working directory, and the next change writes again.
TEST_F (ChannelsPanelTest, FailedSaveIsShownAndTheSetKept)
{
    AudioEngine engine;
    ChannelsPanel panel (engine);
    const auto hint = panel.getNoticeText();
    const auto strayFile = juce::File::getCurrentWorkingDirectory().getChildFile ("channels_enabled.json");
    // A file left here earlier would make the check inside the block fail for the wrong reason.
    ASSERT_FALSE (strayFile.exists());

    {
        // Lives only to the end of this block; the click after it needs a data folder that can be
        // written.
        UnusableDataFolder blocked;
        EXPECT_FALSE (panel.saveEnabled());
        panel.enableAll();
        EXPECT_EQ (panel.getEnabledChannels().size(), 4u);
        EXPECT_TRUE (panel.getNoticeText().contains (juce::String::fromUTF8 ("저장하지 못했습니다")));
        EXPECT_FALSE (strayFile.exists());
    }

    row (panel, "sub")->mouseDown (mouseAt (*row (panel, "sub"), { 40.0f, 10.0f }));
    // enableAll left all four on in memory, so this click switches sub off; the other three in the
    // file show that the unsaved set was kept.
    EXPECT_EQ (fileText(), juce::String::fromUTF8 ("[\"fl_tw\", \"fr_tw\", \"미드\"]"));
    EXPECT_EQ (panel.getNoticeText(), hint);
}

TEST (ChannelsPanelLayout, GroupBoxesFillTheShortestColumn)
{
    // Box heights go in, in order, and one rectangle per box comes out in the same order. The
    // content height is the bottom of the lowest box, without a gap after it.
    struct Case
    {
        const char* name;
        int width;
        std::vector<int> heights;
        std::vector<juce::Rectangle<int>> expected;
        int contentHeight;
    };
    // Columns are at least 260 px wide, one at the least and no more than there are boxes; a box
    // is 8 px narrower than its column and 10 px below the one above. In the fourth case the
    // columns continue at 134 and 90 after two boxes, so the third goes right at 90. The right
    // column then continues at 136, so the fourth goes left at 134 and ends at 170.
    const Case cases[] = {
        { "259 px: one column", 259, { 80, 124 }, { { 4, 0, 251, 80 }, { 4, 90, 251, 124 } }, 214 },
        { "520 px: two columns of 260", 520, { 80, 124 }, { { 4, 0, 252, 80 }, { 264, 0, 252, 124 } }, 124 },
        { "never more columns than boxes", 1300, { 80 }, { { 4, 0, 1292, 80 } }, 80 },
        { "third box under the shorter column, the leftmost of equal ones", 520, { 124, 80, 36, 36 },
          { { 4, 0, 252, 124 }, { 264, 0, 252, 80 }, { 264, 90, 252, 36 }, { 4, 134, 252, 36 } }, 170 },
        { "no boxes", 520, {}, {}, 0 },
    };
    for (const auto& c : cases)
    {
        // Starts at a value no layout gives, so the case without boxes proves that 0 is really
        // written.
        int contentHeight = -1;
        EXPECT_EQ (ChannelsPanel::layoutGroupBoxes (c.width, c.heights, contentHeight), c.expected) << c.name;
        EXPECT_EQ (contentHeight, c.contentHeight) << c.name;
    }
}

TEST_F (ChannelsPanelTest, LayoutAndPictures)
{
    auto& catalogue = ChannelCatalogue::instance();
    // Replaces the four test channels before the panel is built, so its rows come from the full
    // default list.
    catalogue.channels = ChannelCatalogue::defaults();
    AudioEngine engine;
    ChannelsPanel panel (engine);
    panel.setEnabledChannels ({ "fl_tw", "fr_tw", "sub_l", "sub_r" });

    panel.setSize (540, 600);
    EXPECT_EQ (panel.getEditButton().getBounds(), juce::Rectangle<int> (192, 64, 106, 30));
    // The content is 520 px wide here, just enough for two columns of 260, so the second box
    // starts at 260 + 4.
    EXPECT_EQ (panel.getGroupBoxes()[1]->getBounds().getX(), 264);
    EXPECT_EQ (panel.getContent().getWidth(), 520);
    savePicture (panel, "setup-channels-narrow");

    panel.setSize (1230, 760);
    savePicture (panel, "setup-channels");

    panel.setSize (0, 0);   // no negative sizes anywhere
    EXPECT_EQ (panel.getViewport().getHeight(), 0);
}
