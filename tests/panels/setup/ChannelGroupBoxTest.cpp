/*
 * Drives a channel row and the box that stacks such rows without opening a window: mouse events go
 * straight to mouseDown, and drawing is judged by reading pixels or counting ink in a snapshot.
 * The row tests check the toggle report against the drawn state, then what is drawn as space runs
 * out. The box test checks how height and row bounds follow from the number of rows.
 */
#include "ui/WidgetTestSupport.h"

#include "panels/setup/ChannelGroupBox.h"

using ChannelGroupBoxTest = WidgetTest;

namespace
{
    constexpr juce::uint32 channelColour = 0xfffbbf24;
    const juce::Colour offFill (0xff0f1319), onFill (0xff091a16);

    /** The badge's middle: a pill 26 × 16 starting 98 px from the right edge. */
    juce::Point<int> badgeCentre (const ChannelBtn& b) { return { b.getWidth() - 98 + 13, (b.getHeight() - 16) / 2 + 8 }; }
}

// A press flips the state whatever the mouse button, reports it once, and the badge
// follows; writing `on` directly reports nothing.
TEST_F (ChannelGroupBoxTest, RowTogglesOnEveryPressAndDrawsItsState)
{
    ChannelBtn row ("fl_tw", "FL Tweeter", channelColour, "1k-20kHz");
    row.setSize (240, 38);
    std::vector<std::pair<juce::String, bool>> reports;
    row.onToggle = [&] (const juce::String& id, bool on) { reports.emplace_back (id, on); };

    auto image = snapshot (row);
    // At x = 160, y = 6 the sample lies above the badge, whose top is at (38 - 16) / 2 = 11, so it
    // reads the row's fill.
    EXPECT_TRUE (near (image.getPixelAt (row.getWidth() / 2 + 40, 6), offFill));
    EXPECT_FALSE (colourNear (image, (float) badgeCentre (row).x, (float) badgeCentre (row).y, juce::Colour (channelColour), 2));

    row.mouseDown (mouseAt (row, { 50.0f, 19.0f }));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports.back(), std::make_pair (juce::String ("fl_tw"), true));
    // A snapshot keeps the state it was drawn in, so a new one is needed after each press.
    image = snapshot (row);
    // The badge centre is (155, 19), so this samples (145, 13), just inside the pill's upper left.
    EXPECT_TRUE (near (image.getPixelAt (badgeCentre (row).x - 10, badgeCentre (row).y - 6), juce::Colour (channelColour)));
    EXPECT_TRUE (near (image.getPixelAt (14, 19), juce::Colour (channelColour)));   // the filled dot
    EXPECT_TRUE (near (image.getPixelAt (row.getWidth() / 2 + 40, 6), onFill));

    row.mouseDown (mouseAt (row, { 50.0f, 19.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports.back(), std::make_pair (juce::String ("fl_tw"), false));
    EXPECT_FALSE (row.on);
    image = snapshot (row);
    EXPECT_FALSE (near (image.getPixelAt (badgeCentre (row).x - 10, badgeCentre (row).y - 6), juce::Colour (channelColour)));

    row.on = true;
    EXPECT_EQ (reports.size(), 2u);
}

TEST_F (ChannelGroupBoxTest, RowDrawsOnlyWhatFits)
{
    const auto background = juce::Colour (offFill);

    // Without a band label the right end stays empty.
    ChannelBtn plain ("x", "Other", channelColour, {});
    ChannelBtn banded ("y", "Other", channelColour, "20-200Hz");
    for (auto* r : { &plain, &banded })
        r->setSize (240, 38);
    // Spans x 172 to 234; the badge ends at 168, so its ink cannot be counted here.
    const juce::Rectangle<int> bandArea (240 - 68, 8, 62, 22);
    EXPECT_EQ (ink (snapshot (plain), bandArea, background), 0);
    EXPECT_GT (ink (snapshot (banded), bandArea, background), 20);

    // A row narrower than 98 px has no name area; the band label still draws at the right.
    ChannelBtn narrow ("z", "A long channel name", channelColour, "20-200Hz");
    narrow.setSize (90, 38);
    const auto image = snapshot (narrow);
    // At 90 px the badge would span -8 to 18, clear of this strip from 24 to 42. The band area
    // below covers the strip too, so its ink must lie right of it.
    EXPECT_EQ (ink (image, { 24, 8, 18, 22 }, background), 0);
    EXPECT_GT (ink (image, { 90 - 68, 8, 62, 22 }, background), 20);
}

TEST_F (ChannelGroupBoxTest, BoxStacksItsRowsAtFixedPitch)
{
    ChannelGroupBox empty (ChannelGroupDef { "Empty", {} });
    EXPECT_EQ (empty.preferredHeight(), 36);

    ChannelGroupBox box (ChannelGroupDef { "Front Left", {} });
    ChannelBtn a ("a", "A", channelColour, {}), b ("b", "B", channelColour, {}), c ("c", "C", channelColour, {});
    for (auto* r : { &a, &b, &c })
        box.addButton (r);
    box.setSize (300, box.preferredHeight());

    EXPECT_EQ (box.preferredHeight(), 36 + 3 * 44);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (6, 28, 288, 38));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (6, 112, 288, 38));
    // Height reserves 44 px per row but rows repeat every 42 (38 plus a gap of 4), so the space
    // below the last row grows by 2 px per row: 168 - 150 = 18.
    EXPECT_EQ (box.getHeight() - c.getBottom(), 12 + 2 * 3);
    EXPECT_TRUE (c.isVisible());
    EXPECT_EQ (c.getParentComponent(), &box);

    // 8 px less the 6 px margins would be -4, so the row width stops at 0.
    box.setSize (8, box.getHeight());
    EXPECT_EQ (b.getWidth(), 0);
}
