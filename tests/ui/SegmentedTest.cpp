/*
 * Checks a row of option buttons of which one is chosen: how the choice is kept and reported, how
 * the width is divided, and how the result is painted. The control, not the buttons, owns the
 * selection and sets each button's toggle state from it. The layout and paint tests set the
 * options before the size, because the size is derived from idealWidth, which depends on the
 * option texts.
 */
#include "WidgetTestSupport.h"

#include "ui/Segmented.h"

using SegmentedTest = WidgetTest;

TEST_F (SegmentedTest, SelectionAndNotification)
{
    Segmented segmented;
    std::vector<int> notified;
    segmented.onChange = [&] (int i) { notified.push_back (i); };

    // Selecting before any options exist must not lose the request: index 5 is limited only once
    // three options arrive, giving 2 rather than 0.
    segmented.setSelected (5, false);
    segmented.setOptions ({ "A", "B", "C" });
    EXPECT_EQ (segmented.selected, 2);   // limited to the last option, silently
    EXPECT_TRUE (notified.empty());
    EXPECT_TRUE (segmented.buttons[2]->getToggleState());
    EXPECT_FALSE (segmented.buttons[0]->getToggleState());
    EXPECT_EQ (segmented.getNumChildComponents(), 3);

    segmented.buttons[1]->onClick();
    segmented.buttons[1]->onClick();     // the chosen option again still notifies
    EXPECT_EQ (notified, (std::vector<int> { 1, 1 }));
    EXPECT_TRUE (segmented.buttons[1]->getToggleState());
    // The buttons must not toggle themselves, or a second click on the chosen one would switch it
    // off.
    EXPECT_FALSE (segmented.buttons[1]->getClickingTogglesState());

    // With no options left, selected falls back to 0, which then refers to no button, so check for
    // an empty list before indexing with it.
    segmented.setOptions ({});
    EXPECT_EQ (segmented.selected, 0);
    EXPECT_EQ (segmented.getNumChildComponents(), 0);
}

TEST_F (SegmentedTest, ButtonsShareTheWidthByTheirIdealWidths)
{
    Segmented segmented;
    const juce::StringArray options { "1/3", juce::String::fromUTF8 ("1/6 옥타브"), juce::String::fromUTF8 ("평균") };
    segmented.setOptions (options);

    // The 6 px are a 3 px margin at either end; each button adds 22 px of padding to its text
    // width.
    float ideal = 6.0f;
    std::vector<float> widths;
    for (const auto& o : options)
    {
        widths.push_back (juce::Font (13.0f).getStringWidthFloat (o) + 22.0f);
        ideal += widths.back();
    }
    EXPECT_EQ (segmented.idealWidth(), (int) std::ceil (ideal));

    const int total = 2 * segmented.idealWidth();
    segmented.setSize (total, 32);
    float x = 3.0f;
    for (int i = 0; i < options.size(); ++i)
    {
        // Space is shared in proportion to ideal width, not equally. With an ideal of 206 and a
        // total of 412, a button wanting 50 px gets 406 * 50 / 200 = 101.5, so whole-pixel bounds
        // need the 1 px tolerance.
        const float expected = (float) (total - 6) * widths[(size_t) i] / (float) (segmented.idealWidth() - 6);
        const auto bounds = segmented.buttons[i]->getBounds();
        EXPECT_NEAR (bounds.getX(), x, 1.0f);
        EXPECT_NEAR (bounds.getWidth(), expected, 1.0f);
        EXPECT_EQ (bounds.getY(), 3);
        EXPECT_EQ (bounds.getHeight(), 26);
        x += expected;
    }
}

TEST_F (SegmentedTest, ChosenOptionIsAFilledPill)
{
    Segmented segmented;
    segmented.setOptions ({ juce::String::fromUTF8 ("실시간"), juce::String::fromUTF8 ("평균") });
    segmented.setSelected (1, false);
    segmented.setSize (segmented.idealWidth() + 40, 32);
    const auto image = snapshot (segmented);

    const auto chosen = segmented.buttons[1]->getBounds(), other = segmented.buttons[0]->getBounds();
    // Three pixels in from the button's left edge, at mid-height, the sample hits the background
    // and misses the label, which has padding on both sides.
    EXPECT_TRUE (near (image.getPixelAt (chosen.getX() + 3, 16), juce::Colour (0xff1a2c3e)));
    EXPECT_TRUE (near (image.getPixelAt (other.getX() + 3, 16), juce::Colour (0xff0d1925)));
    EXPECT_TRUE (near (image.getPixelAt (0, 16), juce::Colour (0xff1e3043)));   // frame outline
    EXPECT_GT (count (image, other, juce::Colour (0xffa7b5c4), 40), 20);        // Hangul text, dim
    EXPECT_GT (count (image, chosen, juce::Colour (0xffecf1f6), 40), 20);       // Hangul text, bright
}
