#include "ui/LayoutBands.h"

#include <gtest/gtest.h>

// A label box at a chart's edge moves inside; one already inside stays.
TEST (LayoutBands, KeepWithinMovesLabelsInside)
{
    using R = juce::Rectangle<float>;
    EXPECT_EQ (LayoutBands::keepWithin (R (90.0f, 0.0f, 20.0f, 10.0f), 0.0f, 100.0f), R (80.0f, 0.0f, 20.0f, 10.0f));
    EXPECT_EQ (LayoutBands::keepWithin (R (-5.0f, 0.0f, 20.0f, 10.0f), 0.0f, 100.0f), R (0.0f, 0.0f, 20.0f, 10.0f));
    EXPECT_EQ (LayoutBands::keepWithin (R (40.0f, 0.0f, 20.0f, 10.0f), 0.0f, 100.0f), R (40.0f, 0.0f, 20.0f, 10.0f));
    EXPECT_EQ (LayoutBands::keepWithin (R (40.0f, 0.0f, 200.0f, 10.0f), 0.0f, 100.0f).getX(), 0.0f);   // too wide: from the left
}

// Labels 6 px apart with 9 px boxes: every second one is kept; boxes that only touch are both kept.
TEST (LayoutBands, LabelSpacingThinsOutACrowdedAxis)
{
    LayoutBands::LabelSpacing spacing;
    std::vector<int> kept;
    for (int i = 0; i < 6; ++i)
        if (spacing.keep ({ 0.0f, 6.0f * (float) i, 40.0f, 9.0f }))
            kept.push_back (i);
    EXPECT_EQ (kept, (std::vector<int> { 0, 2, 4 }));

    LayoutBands::LabelSpacing touching;
    EXPECT_TRUE (touching.keep ({ 0.0f, 0.0f, 10.0f, 10.0f }));
    EXPECT_TRUE (touching.keep ({ 10.0f, 0.0f, 10.0f, 10.0f }));
    EXPECT_FALSE (touching.keep ({ 15.0f, 0.0f, 10.0f, 10.0f }));
}
