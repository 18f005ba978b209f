#include "WidgetTestSupport.h"

#include "ui/CardBackground.h"
#include "ui/Theme.h"

TEST (CardBackground, FillsTheAreaWithItsOutlineInside)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (image);
        drawCardBackground (g, { 10.0f, 10.0f, 40.0f, 20.0f }, 4.0f);
    }
    EXPECT_EQ (image.getPixelAt (30, 20), Theme::cardFill) << "the middle is the card's fill";
    EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0) << "nothing outside";
    EXPECT_EQ (image.getPixelAt (50, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0);
    // The outline's outer edge meets the fill's edge: the edge pixels are the outline.
    EXPECT_NE (image.getPixelAt (10, 20), Theme::cardFill);
    EXPECT_NE (image.getPixelAt (49, 20), Theme::cardFill);

    // A 1 × 1 card is filled; its outline has no size.
    juce::Image dot (juce::Image::ARGB, 3, 3, true);
    {
        juce::Graphics g (dot);
        drawCardBackground (g, { 1.0f, 1.0f, 1.0f, 1.0f }, 16.0f);
    }
    EXPECT_GT (dot.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (dot.getPixelAt (0, 0).getAlpha(), 0);
}
