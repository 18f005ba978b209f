/*
 * Pins the pixel arithmetic of the window layout with literal rectangles, so a changed margin or
 * bar size shows up as a failed comparison. Full layouts come first, then the helpers for content,
 * info card and first window size at their limits.
 */
#include "app/MainLayout.h"

#include <gtest/gtest.h>

using R = juce::Rectangle<int>;

TEST (MainLayout, ContentDrawerAndAutoBarAtTheUsualSizes)
{
    const auto big = MainLayout::compute (1440, 900, false);
    // Width is 1440 - 122 - 22 = 1296; height is 900 - 142 - 64 (status bar) - 12 = 682.
    EXPECT_EQ (big.content, R (122, 142, 1296, 682));
    EXPECT_EQ (big.stageRail, R (0, 0, 100, 836));
    EXPECT_EQ (big.topBar, R (100, 0, 1340, 80));
    EXPECT_EQ (big.flowBar, R (100, 80, 1340, 50));
    EXPECT_EQ (big.statusBar, R (0, 836, 1440, 64));
    EXPECT_EQ (big.drawer, R (1024, 142, 392, 682));

    const auto withAuto = MainLayout::compute (1440, 900, true);
    // The bar takes 56 plus a gap of 8 from the content, 682 - 64 = 618, so both layouts end at y
    // = 824.
    EXPECT_EQ (withAuto.content, R (122, 142, 1296, 618));
    EXPECT_EQ (withAuto.autoBar, R (122, 768, 1296, 56));

    const auto small = MainLayout::compute (1100, 700, false);
    EXPECT_EQ (small.content, R (122, 142, 956, 482));
    EXPECT_EQ (small.drawer, R (684, 142, 392, 482));
}

TEST (MainLayout, WindowSmallerThanItsBarsGivesAnEmptyContentArea)
{
    for (bool autoMode : { false, true })
    {
        // Negative sizes become 0 while the origin stays put: 80 - 144 gives width 0.
        EXPECT_EQ (MainLayout::contentArea (80, 100, autoMode), R (122, 142, 0, 0));
        EXPECT_EQ (MainLayout::contentArea (0, 0, autoMode), R (122, 142, 0, 0));
    }
    // AUTO takes at most what is left.
    EXPECT_EQ (MainLayout::contentArea (400, 250, true), R (122, 142, 256, 0));
}

TEST (MainLayout, MenuInfoCardKeepsBetween70AndTheContentLess40)
{
    const R content (122, 142, 1296, 682);
    EXPECT_EQ (MainLayout::menuInfoBounds (content, 300), R (122, 142, 1296, 300));
    EXPECT_EQ (MainLayout::menuInfoBounds (content, 20).getHeight(), 70);
    EXPECT_EQ (MainLayout::menuInfoBounds (content, 5000).getHeight(), 642);
    // The minimum wins over the upper limit: 50 - 40 = 10, yet the height is 70.
    EXPECT_EQ (MainLayout::menuInfoBounds (R (122, 142, 10, 50), 300).getHeight(), 70);
}

TEST (MainLayout, FirstWindowSizeFollowsTheDisplay)
{
    // Each side is the display less 40, held within 1100 to 1440 by 700 to 900: 1280 gives 1240,
    // but 680 gives 700.
    const std::pair<R, R> cases[] = {
        { R (0, 0, 1920, 1040), R (0, 0, 1440, 900) },
        { R (0, 0, 1280, 680), R (0, 0, 1240, 700) },
        { R (0, 0, 1024, 728), R (0, 0, 1100, 700) },
        { R (0, 0, 3840, 2120), R (0, 0, 1440, 900) },
    };
    for (const auto& [area, size] : cases)
        EXPECT_EQ (MainLayout::windowSize (area), size) << area.toString();
}
