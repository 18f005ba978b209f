/*
 * Tests the rail of stage buttons: its layout, hit testing, callbacks and painting. Mouse handlers
 * are called directly with made-up events, and the results are read from the recorded callbacks,
 * the getters or a snapshot's pixels. Two numberings run side by side: the position in
 * layoutEntries, which entryAt and hover use, and the stage number, which onStage and
 * setCurrentStage use. They agree for the first six entries only.
 */
#include "app/StageRail.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    class StageRailTest : public WidgetTest
    {
    protected:
        StageRailTest()
        {
            rail.setSize (100, 836);   // 1440 x 900 window less the status bar
            rail.onStage = [this] (int s) { stages.push_back (s); };
            rail.onAuto = [this] { ++autos; };
        }

        void click (int x, int y) { rail.mouseDown (mouseAt (rail, { (float) x, (float) y })); }

        StageRail rail;
        std::vector<int> stages;
        int autos = 0;
    };
}

TEST_F (StageRailTest, RowHeightFollowsTheRailHeight)
{
    // Row height stays within 50 to 66: a 400 px rail still gives 50 and a 2000 px one no more
    // than 66. In between it grows with the rail, 58 at 700.
    const std::pair<int, int> cases[] = { { 636, 51 }, { 632, 50 }, { 400, 50 }, { 768, 66 }, { 2000, 66 }, { 700, 58 } };
    for (const auto& [height, row] : cases)
        EXPECT_EQ (StageRail::rowHeight (height), row) << height;
}

TEST_F (StageRailTest, EntriesAndClicksReachTheRightCallbacks)
{
    const auto list = rail.layoutEntries();
    ASSERT_EQ (list.size(), 9u);
    const int r = StageRail::rowHeight (836);   // 66
    EXPECT_EQ (list[0].bounds, juce::Rectangle<int> (8, 96, 84, r));
    EXPECT_EQ (list[5].bounds.getY(), 96 + 5 * (r + 6));
    // From here the list runs upwards from the bottom edge: help (stage 7) at y = 836 - 66 - 14 =
    // 756, then tools (6), then AUTO. AUTO's stage of -1 is a real entry, unlike the -1 from
    // entryAt, which means no hit.
    EXPECT_EQ (list[6].stage, 7);
    EXPECT_EQ (list[6].bounds.getY(), 836 - r - 14);
    EXPECT_EQ (list[7].stage, 6);
    EXPECT_EQ (list[8].stage, -1);
    EXPECT_LT (list[8].bounds.getY(), list[7].bounds.getY());   // AUTO, tools, help from the top

    // Each stage entry reports its stage index; AUTO only onAuto.
    for (const auto& e : list)
        click (e.bounds.getCentreX(), e.bounds.getCentreY());
    EXPECT_EQ (stages, (std::vector<int> { 0, 1, 2, 3, 4, 5, 7, 6 }));
    EXPECT_EQ (autos, 1);

    // Logo box, gaps, the margin and the right/bottom edges of an entry hit nothing.
    stages.clear();
    const int gapY = list[0].bounds.getBottom() + 2;
    // Entry 0 spans x 8 to 91 and y 96 to 161. So x = 92 and y = 162 are the first pixels outside,
    // and y = 164 lies in the 6 px gap before the next entry.
    for (const auto& p : { juce::Point<int> (50, 40), juce::Point<int> (50, gapY), juce::Point<int> (4, 120),
                           juce::Point<int> (92, 120), juce::Point<int> (50, list[0].bounds.getBottom()) })
    {
        EXPECT_EQ (rail.entryAt (p.x, p.y), -1) << p.toString();
        click (p.x, p.y);
    }
    EXPECT_TRUE (stages.empty());
    EXPECT_EQ (autos, 1);

    // Clicking changes nothing by itself; only the setter moves the highlight.
    click (50, list[2].bounds.getCentreY());
    EXPECT_EQ (rail.getCurrentStage(), 0);
}

TEST_F (StageRailTest, HoverFollowsTheEntryUnderTheMouse)
{
    const auto list = rail.layoutEntries();
    rail.mouseMove (mouseAt (rail, list[3].bounds.getCentre().toFloat()));
    EXPECT_EQ (rail.getHoverEntry(), 3);
    rail.mouseMove (mouseAt (rail, { 50.0f, 40.0f }));
    EXPECT_EQ (rail.getHoverEntry(), -1);
    rail.mouseMove (mouseAt (rail, list[8].bounds.getCentre().toFloat()));
    EXPECT_EQ (rail.getHoverEntry(), 8);
    // Entry 8 is still hovered at this point, so the exit has something to clear.
    rail.mouseExit (mouseAt (rail, { 200.0f, 40.0f }));
    EXPECT_EQ (rail.getHoverEntry(), -1);
}

TEST_F (StageRailTest, PaintsCurrentEntryAndCompletedDots)
{
    const juce::Colour accent (0xff4fd1ff), green (0xff3ddc97);
    const auto list = rail.layoutEntries();
    // For entry 0, which ends at x = 92 and starts at y = 96, the dot is looked for at (79.5,
    // 105.5).
    const auto dotCentre = [] (const StageRail::Entry& e)
    { return juce::Point<float> ((float) e.bounds.getRight() - 12.5f, (float) e.bounds.getY() + 9.5f); };
    // The highlight bar is sought in the 3 px strip at the rail's left edge, outside the entries,
    // which start at x = 8. Cutting 14 px off top and bottom leaves 38 of a 66 px row.
    const auto barAt = [&] (const juce::Image& image, const StageRail::Entry& e)
    { return count (image, { 0, e.bounds.getY() + 14, 3, e.bounds.getHeight() - 28 }, accent, 10) > 0; };

    // Six flags (one per numbered stage): stage 2 done; tools and help never get a dot.
    rail.setCompletedStages ({ false, false, true, false, false, false });
    rail.setCurrentStage (2);
    auto image = snapshot (rail);
    EXPECT_TRUE (colourNear (image, dotCentre (list[2]).x, dotCentre (list[2]).y, green));
    for (const int p : { 0, 1, 6, 7, 8 })
        EXPECT_FALSE (colourNear (image, dotCentre (list[(size_t) p]).x, dotCentre (list[(size_t) p]).y, green)) << p;
    EXPECT_TRUE (barAt (image, list[2]));
    EXPECT_FALSE (barAt (image, list[0]));

    // -1 highlights AUTO; 7 the help entry; no flags, no dots.
    rail.setCompletedStages ({});
    rail.setCurrentStage (-1);
    image = snapshot (rail);
    EXPECT_TRUE (barAt (image, list[8]));
    EXPECT_FALSE (barAt (image, list[2]));
    EXPECT_FALSE (colourNear (image, dotCentre (list[2]).x, dotCentre (list[2]).y, green));
    rail.setCurrentStage (7);
    // Painted into a fresh snapshot; image still shows AUTO highlighted and is what the label
    // check below reads.
    EXPECT_TRUE (barAt (snapshot (rail), list[6]));

    // The labels draw (Hangul included): ink in each entry's label band.
    for (const auto& e : list)
        EXPECT_GT (ink (image, { e.bounds.getX(), e.bounds.getY() + (int) (e.bounds.getHeight() * 0.62f),
                                 e.bounds.getWidth(), 18 }, juce::Colour (0xff0a1520)), 20);
}
