/*
 * Renders buttons off screen and reads the pixels back to check where the icon and label land. The
 * expected positions are worked out from the measured width of the bold 15 px label plus 28 px for
 * the icon and gap, centred in the button. Layout is therefore tested without asking the button
 * for its geometry, and a change to the font or spacing must be repeated here.
 */
#include "WidgetTestSupport.h"

#include "ui/IconButton.h"

using IconButtonTest = WidgetTest;

namespace
{
    const juce::Colour textColour (0xffa7b5c4);

    /** Columns holding text-coloured pixels: the horizontal extent of the content. */
    juce::Range<int> inkColumns (const juce::Image& image, juce::Colour colour)
    {
        // Starts inverted, so an image without matching pixels gives { width, 0 }, which
        // juce::Range turns into an empty range that the caller can assert on.
        int lo = image.getWidth(), hi = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (std::abs (image.getPixelAt (x, y).getRed() - colour.getRed()) < 30
                    && std::abs (image.getPixelAt (x, y).getBlue() - colour.getBlue()) < 30
                    && image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    lo = std::min (lo, x);
                    hi = std::max (hi, x);
                }
        return { lo, hi + 1 };
    }
}

TEST_F (IconButtonTest, TextWithoutIconIsCentred)
{
    IconButton button (juce::String::fromUTF8 ("아이콘 없음"), IconButton::none);
    button.setSize (160, 34);
    const auto columns = inkColumns (snapshot (button), textColour);
    ASSERT_FALSE (columns.isEmpty());
    EXPECT_NEAR ((columns.getStart() + columns.getEnd()) / 2.0, 80.0, 2.0);
    EXPECT_NEAR (columns.getLength(), juce::Font (15.0f, juce::Font::bold).getStringWidthFloat (button.getButtonText()), 3.0);
}

TEST_F (IconButtonTest, IconAndTextAreCentredTogether)
{
    IconButton button (juce::String::fromUTF8 ("미리듣기"), IconButton::play);
    button.setSize (160, 34);
    const float textWidth = juce::Font (15.0f, juce::Font::bold).getStringWidthFloat (button.getButtonText());
    // With a 60 px label the content is 88 px wide, so left is 36: the icon box covers 36 to 54
    // and the text 64 to 124, leaving 36 px on both sides.
    const float left = 80.0f - (textWidth + 28.0f) / 2.0f;
    const float cx = left + 9.0f, cy = 17.0f;

    // Play: an outlined triangle (hollow middle); stop: a filled square. The text stays put.
    const auto play = snapshot (button);
    EXPECT_FALSE (near (play.getPixelAt ((int) cx, (int) cy), textColour, 30));
    EXPECT_TRUE (colourNear (play, cx - 5.0f, cy, textColour, 1, 30));   // the upright edge
    button.icon = IconButton::stop;
    const auto stop = snapshot (button);
    EXPECT_TRUE (near (stop.getPixelAt ((int) cx, (int) cy), textColour, 30));
    EXPECT_FALSE (colourNear (stop, left + 1.0f, cy, textColour, 0, 30));

    const juce::Rectangle<int> text ((int) left + 28, 0, (int) textWidth + 2, 34);
    EXPECT_GT (count (play, text, textColour, 40), 30);
    // Compared exactly, with no tolerance: swapping the icon must not shift the label by even a
    // fraction of a pixel.
    for (int y = 0; y < 34; ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            ASSERT_EQ (play.getPixelAt (x, y), stop.getPixelAt (x, y));
}

TEST_F (IconButtonTest, EveryIconDrawsInItsBox)
{
    // Relies on the icon constants being consecutive from reset to link; one added outside that
    // range is not covered.
    for (int icon = IconButton::reset; icon <= IconButton::link; ++icon)
    {
        IconButton button ("X", icon);
        button.setSize (100, 34);
        const float textWidth = juce::Font (15.0f, juce::Font::bold).getStringWidthFloat ("X");
        const int left = (int) (50.0f - (textWidth + 28.0f) / 2.0f);
        const auto image = snapshot (button);
        EXPECT_GT (count (image, { left, 8, 18, 18 }, textColour, 40), 8) << "icon " << icon;
    }
}
