#include "app/TopBar.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    using Kind = TopBar::Entry::Kind;

    class TopBarTest : public WidgetTest
    {
    protected:
        TopBarTest()
        {
            bar.setSize (1340, 80);   // 1440 window less the stage rail
            bar.onGroup = [this] (int i) { calls.add ("group " + juce::String (i)); };
            bar.onItem = [this] (int i) { calls.add ("item " + juce::String (i)); };
            bar.onAssistant = [this] { calls.add ("assistant"); };
            bar.onInfo = [this] { calls.add ("info"); };
        }

        void click (juce::Point<int> p) { bar.mouseDown (mouseAt (bar, p.toFloat())); }

        std::vector<TopBar::Entry> of (Kind kind) const
        {
            std::vector<TopBar::Entry> result;
            for (const auto& e : bar.layoutEntries())
                if (e.kind == kind)
                    result.push_back (e);
            return result;
        }

        TopBar bar;
        juce::StringArray calls;
    };
}

TEST_F (TopBarTest, NothingBeforeTheFirstPosition)
{
    EXPECT_TRUE (bar.layoutEntries().empty());
    EXPECT_TRUE (bar.badgeBounds().empty());
    const auto image = snapshot (bar);
    for (int x = 0; x < 1340; x += 40)
    {
        click ({ x, 40 });
        bar.mouseMove (mouseAt (bar, { (float) x, 40.0f }));
        EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
    EXPECT_TRUE (calls.isEmpty());
    for (int x = 0; x < 1340; x += 7)
        EXPECT_EQ (image.getPixelAt (x, 40).getAlpha(), 0);
}

TEST_F (TopBarTest, TabsFollowTheStageAndGroup)
{
    // "device": five one-item groups, so no item tabs; a short group name starts the tabs at 201.
    bar.setPosition (StageMenu::locate ("device"));
    auto groups = of (Kind::group);
    ASSERT_EQ (groups.size(), 5u);
    EXPECT_TRUE (of (Kind::item).empty());
    EXPECT_EQ (groups[0].bounds.getX(), 201);
    EXPECT_EQ (groups[0].bounds.getY(), 23);
    EXPECT_EQ (groups[0].bounds.getHeight(), 34);
    for (size_t i = 1; i < groups.size(); ++i)
        EXPECT_NEAR (groups[i].bounds.getX(), groups[i - 1].bounds.getRight() + 3, 1);

    // "lr_level": two groups and, since its group has two items, item tabs 17 px further on.
    bar.setPosition (StageMenu::locate ("lr_level"));
    groups = of (Kind::group);
    const auto items = of (Kind::item);
    ASSERT_EQ (groups.size(), 2u);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_NEAR (items[0].bounds.getX(), groups[1].bounds.getRight() + 3 + 17, 1);

    // Buttons: information at the right, assistant 12 px left of it.
    const auto info = of (Kind::info);
    const auto assistant = of (Kind::assistant);
    ASSERT_EQ (info.size(), 1u);
    EXPECT_EQ (info[0].bounds, juce::Rectangle<int> (1340 - 64, 20, 40, 40));
    EXPECT_EQ (assistant[0].bounds.getRight(), info[0].bounds.getX() - 12);

    for (const auto& e : bar.layoutEntries())
        click (e.bounds.getCentre());
    EXPECT_EQ (calls.joinIntoString (","), "group 0,group 1,item 0,item 1,info,assistant");

    calls.clear();
    click ({ 100, 40 });   // the heading takes no click
    click ({ groups[1].bounds.getRight() + 1, 40 });
    EXPECT_TRUE (calls.isEmpty());

    bar.mouseMove (mouseAt (bar, items[1].bounds.getCentre().toFloat()));
    EXPECT_EQ (bar.getHoverEntry(), 3);
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (TopBarTest, SelectedTabsAndGroupMinusOne)
{
    const juce::Colour selectedStroke = blend (0xff07101a, 0xd94fd1ff);
    const auto strokeOn = [&] (const juce::Image& image, const TopBar::Entry& e)
    { return count (image, { e.bounds.getX(), e.bounds.getCentreY() - 3, 2, 6 }, selectedStroke, 40) > 0; };

    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    const auto paint = [&]
    {
        image.clear (image.getBounds(), juce::Colour (0xff07101a));
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
    };

    bar.setPosition ({ 3, 1, 0 });   // "eq_recommend"
    paint();
    auto groups = of (Kind::group);
    EXPECT_FALSE (strokeOn (image, groups[0]));
    EXPECT_TRUE (strokeOn (image, groups[1]));

    // Group -1: the items and heading of group 0, but no group tab selected.
    bar.setPosition ({ 3, -1, -1 });
    paint();
    groups = of (Kind::group);
    EXPECT_EQ (of (Kind::item).size(), 3u);
    for (const auto& g : groups)
        EXPECT_FALSE (strokeOn (image, g));
}

TEST_F (TopBarTest, BadgesLineUpLeftOfTheAssistantButton)
{
    bar.setPosition (StageMenu::locate ("sweep"));
    const int assistantX = of (Kind::assistant)[0].bounds.getX();

    auto badges = bar.badgeBounds();
    ASSERT_EQ (badges.size(), 1u);
    EXPECT_EQ (badges[0].getRight(), assistantX - 10);
    EXPECT_EQ (bar.micBadgeText(), juce::String::fromUTF8 ("마이크 보정 없음"));
    const int uncalibratedWidth = badges[0].getWidth();

    bar.setAutoText ("AUTO 3/19");
    badges = bar.badgeBounds();
    ASSERT_EQ (badges.size(), 2u);
    EXPECT_EQ (badges[0].getRight(), assistantX - 10);
    EXPECT_EQ (badges[1].getRight(), badges[0].getX() - 10);
    EXPECT_EQ (badges[1].getWidth(), uncalibratedWidth);

    bar.setMicBadge (true, "ECM8000");
    EXPECT_EQ (bar.micBadgeText(), juce::String::fromUTF8 ("ECM8000 보정 적용"));

    // Dots: counter accent, calibration green.
    const auto image = snapshot (bar);
    badges = bar.badgeBounds();
    EXPECT_TRUE (colourNear (image, (float) badges[0].getX() + 19.0f, 40.0f, juce::Colour (0xff4fd1ff), 1, 8));
    EXPECT_TRUE (colourNear (image, (float) badges[1].getX() + 19.0f, 40.0f, juce::Colour (0xff3ddc97), 1, 8));
    bar.setMicBadge (false, {});
    EXPECT_TRUE (colourNear (snapshot (bar), (float) bar.badgeBounds()[1].getX() + 19.0f, 40.0f,
                             juce::Colour (0xffff9f43), 1, 8));
}

// The smallest window leaves the bar 1000 px: every stage and group keeps its tabs clear of
// the badges (AUTO counter shown, the widest row), shrinking no further than readable; at
// the usual width nothing shrinks.
TEST_F (TopBarTest, TabsShrinkClearOfTheBadgesAtTheSmallestWindow)
{
    StageMenu::Position narrowest, compacted { -1, -1, -1 };
    float smallest = 2.0f;
    bar.setAutoText ("AUTO 19/19");   // the widest counter AUTO mode shows
    for (const int width : { 1340, 1000 })
    {
        bar.setSize (width, 80);
        const auto& stages = StageMenu::stages();
        for (int s = 0; s < (int) stages.size(); ++s)
            for (int g = 0; g < (int) stages[(size_t) s].groups.size(); ++g)
            {
                bar.setPosition ({ s, g, 0 });
                int tabsRight = 0;
                for (const auto& e : bar.layoutEntries())
                    if (e.kind == Kind::group || e.kind == Kind::item)
                        tabsRight = juce::jmax (tabsRight, e.bounds.getRight());
                const auto badges = bar.badgeBounds();
                EXPECT_LT (tabsRight, badges.back().getX()) << width << " stage " << s << " group " << g;
                EXPECT_GE (bar.tabScale(), TopBar::minTabScale);
                if (width == 1340)
                {
                    EXPECT_EQ (bar.tabScale(), 1.0f) << "stage " << s << " group " << g;
                    EXPECT_FALSE (bar.micBadgeCompact());
                }
                else if (bar.micBadgeCompact())
                    compacted = bar.getPosition();
                else if (bar.tabScale() < smallest)
                {
                    smallest = bar.tabScale();
                    narrowest = bar.getPosition();
                }
            }
    }
    EXPECT_LT (smallest, 1.0f);   // some row does need to shrink at 1000 px
    bar.setPosition (narrowest);
    EXPECT_TRUE (writeGalleryImage (snapshot (bar), "topbar-1000-narrowest.png"));

    // The widest rows (the device stage's five groups) need more: the calibration badge
    // shows its dot alone.
    ASSERT_GE (compacted.stage, 0);
    bar.setPosition (compacted);
    EXPECT_EQ (bar.badgeBounds().back().getWidth(), 38);
    EXPECT_TRUE (writeGalleryImage (snapshot (bar), "topbar-1000-auto-compact.png"));

    // Without the AUTO counter the same row keeps the whole calibration badge.
    bar.setAutoText ({});
    EXPECT_FALSE (bar.micBadgeCompact());
}

// A long calibration file name is cut, so the badge cannot push the tabs off the bar.
TEST_F (TopBarTest, LongCalibrationNameIsCut)
{
    bar.setPosition (StageMenu::locate ("sweep"));
    bar.setMicBadge (true, juce::String::repeatedString ("ECM8000_serial_", 12));
    const auto badge = bar.badgeBounds().back();
    EXPECT_EQ (badge.getWidth(), TopBar::maxBadgeTextWidth + 40);
    int tabsRight = 0;
    for (const auto& e : bar.layoutEntries())
        if (e.kind == Kind::group || e.kind == Kind::item)
            tabsRight = juce::jmax (tabsRight, e.bounds.getRight());
    EXPECT_LT (tabsRight, badge.getX());
}
