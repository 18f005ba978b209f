/*
 * Checks the info card's text, sizing, click handling and drawing by placing it over a sibling and
 * asking the parent which component lies at a point. A key is shown before the card is sized,
 * since the text decides whether the body scrolls. Without scrolling, clicks reach the sibling;
 * with it, the viewport takes them.
 */
#include "screen/MenuInfo.h"
#include "app/MenuInfoPanel.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    /** The card over a component that records clicks, as in the main window. */
    class MenuInfoPanelTest : public WidgetTest
    {
    protected:
        MenuInfoPanelTest()
        {
            parent.setSize (1340, 700);
            parent.setVisible (true);   // hit tests only reach visible components
            parent.addAndMakeVisible (beneath);
            // Added after beneath, so it lies in front: a hit on beneath means the card let the
            // point through.
            parent.addAndMakeVisible (card);
            beneath.setBounds (parent.getLocalBounds());
        }

        void place (int height) { card.setBounds (0, 0, 1340, height); }

        // The parent does not own its children. Declared first, it is destroyed last, so both
        // children detach from a live parent.
        juce::Component parent, beneath;
        MenuInfoPanel card;
    };
}

TEST_F (MenuInfoPanelTest, ShowsTheRowOfAKey)
{
    card.showKey ("sweep");
    EXPECT_EQ (card.getTitle(), juce::String::fromUTF8 ("타임 얼라인먼트"));
    EXPECT_EQ (card.getText(), MenuInfo::find ("sweep")->description);

    card.showKey ("lr_level");
    EXPECT_EQ (card.getTitle(), juce::String::fromUTF8 ("레벨 매칭 › 좌우 비교"));

    // An unknown key becomes the title itself and leaves the text empty.
    card.showKey ("nosuchpanel");
    EXPECT_EQ (card.getTitle(), "nosuchpanel");
    EXPECT_TRUE (card.getText().isEmpty());
}

TEST_F (MenuInfoPanelTest, ShortTextLetsClicksThrough)
{
    card.showKey ("manual");
    const int height = card.preferredHeight (1340);
    place (height);
    EXPECT_FALSE (card.needsScrolling());
    EXPECT_EQ (card.getBody().getWidth(), 1340 - 32);
    EXPECT_FALSE (card.getViewport().getVerticalScrollBar().isVisible());
    EXPECT_EQ (parent.getComponentAt (200, height / 2), &beneath);
    EXPECT_EQ (parent.getComponentAt (200, 20), &beneath);
}

TEST_F (MenuInfoPanelTest, LongTextScrollsAndTakesClicksOnItsViewport)
{
    card.showKey ("imaging");
    place (300);
    ASSERT_TRUE (card.needsScrolling());
    // Scrolling costs the body 10 more pixels than the usual 32, leaving 1298, and its height must
    // be measured at that narrower width.
    EXPECT_EQ (card.getBody().getWidth(), 1340 - 42);
    EXPECT_EQ (card.getBody().getHeight(), card.bodyHeight (1340 - 42));
    EXPECT_GT (card.bodyHeight (1340 - 42), card.getViewport().getHeight());
    EXPECT_TRUE (card.getViewport().getVerticalScrollBar().isVisible());

    auto* hit = parent.getComponentAt (1340 - 20, 150);   // over the scroll bar
    // The hit may be a nested child such as the scroll bar, so ancestry is tested instead of one
    // exact component.
    EXPECT_TRUE (hit != &beneath && hit != nullptr && card.isParentOf (hit));
    EXPECT_EQ (parent.getComponentAt (200, 20), &beneath);   // the header never takes clicks

    // A new panel shows its text from the top.
    card.getViewport().setViewPosition (0, 200);
    // Proves the view really moved; otherwise the 0 expected after the next key would show
    // nothing.
    EXPECT_GT (card.getViewport().getViewPositionY(), 0);
    card.showKey ("channel_target");
    EXPECT_EQ (card.getViewport().getViewPositionY(), 0);

    // Narrow card: the body is never narrower than 40.
    card.setBounds (0, 0, 30, 200);
    // 30 less the side margins would be negative, so the minimum applies.
    EXPECT_EQ (card.getBody().getWidth(), 40);
}

TEST_F (MenuInfoPanelTest, DrawsTitleAndText)
{
    card.showKey ("rta");
    place (card.preferredHeight (1340));
    const auto image = snapshot (card);
    // A loose colour match and a low pixel count ask only that text appears here, without
    // depending on exact glyph shapes.
    EXPECT_GT (count (image, { 16, 12, 200, 28 }, juce::Colour (0xff1592c8), 40), 20);
    EXPECT_GT (count (image, { 16, 50, 600, 60 }, juce::Colour (0xffa7b5c4), 40), 20);
}
