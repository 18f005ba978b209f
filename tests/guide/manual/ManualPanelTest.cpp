/*
 * Tests the manual panel: the frame, the layout of each chapter, and the pictures of other panels
 * shown inside the chapters. Selecting a chapter that shows a panel asks shotProvider for a
 * picture once, and the result is kept by panel key and reused. Most picture checks use a fake
 * provider that records its calls and paints a flat colour, so pixels can be counted; the last
 * test runs the provider that MainComponent installs.
 */
#include "guide/manual/ManualPanel.h"

#include "app/MainComponent.h"
#include "screen/MenuInfo.h"
#include "support/Gallery.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The fake picture is filled with this colour, so counting its pixels tells a picture from the
    // placeholder. The second colour is that of the outline around a found button.
    const juce::Colour pictureColour { 0xff2040a0 };
    const juce::Colour markColour { 0xffffb547 };

    struct Call
    {
        juce::String key;
        int width, height;
        juce::StringArray labels;
    };

    class ManualPanelTest : public WidgetTest
    {
    protected:
        /** A provider that records its calls and draws a plain picture with the first
            label's button at (100, 100, 200, 50); keys in nullKeys get no picture. */
        void installFakeProvider()
        {
            panel.shotProvider = [this] (const juce::String& key, int w, int h, const juce::StringArray& labels)
            {
                // Recorded before the nullKeys test, so that captures without a picture are
                // counted too.
                calls.push_back ({ key, w, h, labels });
                ManualPanel::PanelShot shot;
                if (nullKeys.contains (key))
                    return shot;
                shot.image = juce::Image (juce::Image::ARGB, w, h, true);
                juce::Graphics (shot.image).fillAll (pictureColour);
                // Only the first label gets a button. The others stay unfound, which lets a test
                // check that they are not outlined.
                if (! labels.isEmpty())
                    shot.buttons[labels[0]] = { 100, 100, 200, 50 };
                return shot;
            };
        }

        int chapterOf (const juce::String& key) const
        {
            const auto* row = MenuInfo::find (key);
            const auto& chapters = panel.getChapters();
            // Starts after the seven fixed chapters. The ". " makes the whole title after the
            // number match, not just its tail. The key must have a menu row, since row is used
            // unchecked.
            for (size_t i = 7; i < chapters.size(); ++i)
                if (chapters[i].title.endsWith (". " + row->title))
                    return (int) i;
            return -1;
        }

        ManualPanel panel;
        std::vector<Call> calls;
        juce::StringArray nullKeys;
    };
}

TEST_F (ManualPanelTest, FrameFollowsThePanelSize)
{
    panel.setSize (1440, 900);
    EXPECT_EQ (panel.getTocViewport().getBounds(), juce::Rectangle<int> (12, 40, 234, 856));
    EXPECT_EQ (panel.getContentViewport().getBounds(), juce::Rectangle<int> (268, 10, 1162, 880));
    // 34 * 35 + 8 is 1198 px, more than the viewport's 856. Rows are 34 px apart and 32 high,
    // which leaves 2 px between buttons.
    EXPECT_EQ (panel.getTocList().getHeight(), 34 * 35 + 8);   // scrolls inside its viewport
    EXPECT_EQ (panel.getTocButton (34)->getBounds(), juce::Rectangle<int> (0, 34 * 34, 224, 32));
    EXPECT_EQ (panel.getContent().getWidth(), 1162 - 20);
    EXPECT_TRUE (panel.getTocButton (0)->getToggleState());

    // Narrower than the contents column: all of it goes to the table, the content keeps 200 px.
    panel.setSize (200, 44);
    EXPECT_EQ (panel.getTocViewport().getBounds(), juce::Rectangle<int> (12, 40, 176, 0));
    EXPECT_EQ (panel.getContentViewport().getWidth(), 0);
    EXPECT_EQ (panel.getContent().getWidth(), 200);
    EXPECT_EQ (panel.getTocList().getWidth(), 166);
}

TEST_F (ManualPanelTest, EveryChapterLaysOutWithoutOverlap)
{
    for (const auto& [w, h] : { std::pair { 1440, 820 }, { 1000, 700 }, { 300, 600 } })
    {
        panel.setSize (w, h);
        for (int i = 0; i < (int) panel.getChapters().size(); ++i)
        {
            // Scrolled down first, so that the check for position 0 shows that selecting a chapter
            // resets the scroll.
            panel.getContentViewport().setViewPosition (0, 40);
            panel.selectChapter (i);
            EXPECT_EQ (panel.getContentViewport().getViewPositionY(), 0);
            EXPECT_EQ (panel.getCurrentChapter(), i);

            const auto& content = panel.getContent();
            const int height = panel.layoutChapter (nullptr, content.getWidth());
            // A chapter shorter than the viewport still gets content that fills it.
            EXPECT_EQ (content.getHeight(), juce::jmax (height, panel.getContentViewport().getHeight()));

            const auto& areas = panel.getBlockAreas();
            ASSERT_EQ (areas.size(), panel.getChapters()[(size_t) i].blocks.size());
            for (size_t k = 0; k < areas.size(); ++k)
            {
                EXPECT_FALSE (areas[k].isEmpty()) << i << "/" << k;
                EXPECT_LE (areas[k].getRight(), content.getWidth()) << i << "/" << k;
                // Strictly less, so some space must remain under the last block, whereas
                // neighbouring blocks may touch.
                EXPECT_LT (areas[k].getBottom(), height) << i << "/" << k;
                if (k > 0)
                {
                    EXPECT_LE (areas[k - 1].getBottom(), areas[k].getY()) << "chapter " << i << " block " << k;
                }
            }
        }
    }

    // Out of range: nothing changes.
    panel.selectChapter (35);
    panel.selectChapter (-1);
    // The loops ended on chapter 34, so that is what both refused calls must leave selected.
    EXPECT_EQ (panel.getCurrentChapter(), 34);
    EXPECT_TRUE (panel.getTocButton (34)->getToggleState());
    EXPECT_FALSE (panel.getTocButton (0)->getToggleState());
}

TEST_F (ManualPanelTest, PicturesAreTakenOncePerPanelWithTheirChaptersLabels)
{
    // Without a provider nothing is stored, so the picture comes once one is set.
    panel.setSize (1440, 900);
    panel.selectChapter (3);
    // A missing provider must not be stored as a failed capture, or the picture would stay missing
    // after one is installed.
    EXPECT_TRUE (panel.getShots().empty());

    installFakeProvider();
    panel.selectChapter (0);
    EXPECT_TRUE (calls.empty());   // the first chapter shows no panel

    panel.selectChapter (3);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].key, "reflevel");
    EXPECT_EQ (calls[0].width, 1230);
    EXPECT_EQ (calls[0].height, 780);
    // The reflevel chapter below reuses this picture without a new capture, so this one request
    // must also carry the labels needed there.
    const juce::StringArray labels { utf8 ("기준 신호 재생"), utf8 ("마이크 모니터 시작"), utf8 ("마이크 보정"),
                                     utf8 ("기본값으로") };
    EXPECT_EQ (calls[0].labels, labels);

    // The menu chapter of the same panel reuses the picture.
    panel.selectChapter (chapterOf ("reflevel"));
    panel.selectChapter (3);
    EXPECT_EQ (calls.size(), 1u);

    // The picture is drawn at 1040 px wide and the found button is outlined, scaled.
    auto image = snapshot (panel.getContent());
    const auto& areas = panel.getBlockAreas();
    // Scaling 1230 x 780 to a width of 1040 gives a height of 659.5, rounded to 660. The count
    // below leaves room for the marks that cover part of the picture.
    const juce::Rectangle<int> picture (22, areas[2].getY(), 1040, 660);
    EXPECT_GT (count (image, picture.reduced (2), pictureColour), 1040 * 600);
    const float s = 1040.0f / 1230.0f;
    // The button scaled by s, about 0.846, and widened by 2 px on each side: the 20 is the
    // picture's left edge, 22, less 2. It comes to about 173 x 46 px, so even a one-pixel outline
    // has more than 400 pixels.
    const auto markedButton = juce::Rectangle<float> (100 * s + 20, 100 * s + picture.getY() - 2, 200 * s + 4, 50 * s + 4)
                                  .toNearestInt();
    EXPECT_GT (count (image, markedButton.expanded (2), markColour, 20), 400);
    // From 20 px below the mark down there must be no outline colour, as the remaining labels have
    // no button.
    EXPECT_EQ (count (image, picture.withTrimmedTop (markedButton.getBottom() + 20 - picture.getY()), markColour, 20), 0);

    // A capture without a picture is kept: the placeholder stays and no second try is made.
    nullKeys.add ("device");
    panel.selectChapter (chapterOf ("device"));
    panel.selectChapter (chapterOf ("channels"));
    panel.selectChapter (chapterOf ("device"));
    // One call each for reflevel, device and channels; the second visit to device adds none.
    EXPECT_EQ (calls.size(), 3u);
    ASSERT_EQ (panel.getShots().count ("device"), 1u);
    EXPECT_FALSE (panel.getShots().at ("device").image.isValid());
    image = snapshot (panel.getContent());
    // Block 1 is the picture here, after the heading. The inset of 30 px keeps its edges out of
    // the count.
    EXPECT_EQ (count (image, panel.getBlockAreas()[1].reduced (30), pictureColour), 0);
    EXPECT_GT (count (image, panel.getBlockAreas()[1].reduced (30), Theme::controlFill), 1000);
}

TEST_F (ManualPanelTest, ShellCapturesItsOwnPanels)
{
    MainComponent main;
    main.setSize (1440, 900);
    main.showPanel ("manual");
    auto* manual = main.panelAs<ManualPanel> ("manual");
    ASSERT_NE (manual, nullptr);
    EXPECT_TRUE (manual->isVisible());

    manual->selectChapter (3);
    ASSERT_EQ (manual->getShots().count ("reflevel"), 1u);
    const auto& shot = manual->getShots().at ("reflevel");
    ASSERT_TRUE (shot.image.isValid());
    // The size is that of the request, not of the 1440 x 900 window.
    EXPECT_EQ (shot.image.getWidth(), 1230);
    EXPECT_EQ (shot.image.getHeight(), 780);
    for (const char* label : { "기준 신호 재생", "마이크 모니터 시작" })
        EXPECT_EQ (shot.buttons.count (utf8 (label)), 1u) << label;
    // Capturing must not leave the other panel showing over the manual.
    EXPECT_FALSE (main.panelForKey ("reflevel")->isVisible());

    // Pictures of a few chapters for a look by eye.
    for (const auto& [index, name] : { std::pair { 0, "start" }, { 1, "auto" }, { 3, "levels" }, { 9, "xover" },
                                       { 18, "sweep" }, { 34, "trouble" } })
    {
        manual->selectChapter (index);
        EXPECT_TRUE (saveToGallery (snapshot (main), juce::String ("manual-") + name + ".png"));
    }
    main.setSize (1100, 700);   // the smallest window
    manual->selectChapter (3);
    EXPECT_TRUE (saveToGallery (snapshot (main), "manual-smallest.png"));

    // Resizes the panel alone, which allows a width below that of the smallest window.
    manual->setSize (600, 700);
    manual->selectChapter (1);
    EXPECT_TRUE (saveToGallery (snapshot (*manual), "manual-narrow.png"));
}
