#include "guide/mode/ModeSelectDialog.h"
#include "support/Gallery.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    class ModeSelectTest : public WidgetTest {};
}

// Without a window the content paints its whole area with both cards where they belong.
TEST_F (ModeSelectTest, ContentLayoutAndPictureWithoutAWindow)
{
    ModeSelectContent content;
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 900, 620));
    EXPECT_EQ (content.autoCard->getBounds(), juce::Rectangle<int> (40, 176, 400, 392));
    EXPECT_EQ (content.manualCard->getBounds(), juce::Rectangle<int> (460, 176, 400, 392));
    const auto picture = snapshot (content);
    EXPECT_TRUE (saveToGallery (picture, "modeselect.png"));

    // The icon is decoded and drawn at (40, 36, 44, 44): its ring shows as coloured ink
    // over the dark background there.
    ASSERT_TRUE (content.logo.isValid());
    EXPECT_EQ (content.logo.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
    int ink = 0;
    for (int y = 36; y < 80; ++y)
        for (int x = 40; x < 84; ++x)
            ink += picture.getPixelAt (x, y).getSaturation() > 0.5f ? 1 : 0;
    EXPECT_GT (ink, 100);

    EXPECT_EQ (ModeCard::actionTextColour (juce::Colour (0xff3ddc97), true), juce::Colour (0xe0000000));
    EXPECT_EQ (ModeCard::actionTextColour (juce::Colour (0xff1592c8), true), juce::Colour (0xffffffff));
    EXPECT_EQ (ModeCard::actionTextColour (juce::Colour (0xff3ddc97), false), juce::Colour (0xffecf1f6));
}

// A card click delivers its choice once, after the window is gone, however often it is
// clicked before the posted message runs.
TEST_F (ModeSelectTest, ChoiceRunsOnceAfterTheWindowIsGone)
{
    int calls = 0;
    bool choice = false, windowGone = false;
    juce::Component::SafePointer<juce::Component> window;
    window = ModeSelectDialog::show ([&] (bool autoMode) { ++calls; choice = autoMode; windowGone = window == nullptr; });
    ASSERT_NE (window.getComponent(), nullptr);

    auto* content = dynamic_cast<ModeSelectContent*> (dynamic_cast<juce::DocumentWindow*> (window.getComponent())->getContentComponent());
    ASSERT_NE (content, nullptr);
    content->autoCard->hover = true;
    content->autoCard->onClick();
    content->manualCard->onClick();
    MessagePump::flush();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (choice);
    EXPECT_TRUE (windowGone);
}

