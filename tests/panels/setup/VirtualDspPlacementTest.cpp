#include "panels/setup/VirtualDspPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    /** The editor's own size. */
    constexpr int ownW = 1000, ownH = 800;

    const Rect screen (0, 0, 1920, 1080), workArea (0, 0, 1920, 1040);

    VirtualDspPlacement::Setting settingWith (Rect owner, std::vector<Rect> keep, std::vector<Rect> next = {})
    {
        VirtualDspPlacement::Setting s;
        s.workArea = workArea;
        s.owner = owner;
        for (const auto& r : keep)
            s.keepClear.add (r);
        for (const auto& r : next)
            s.alsoClear.add (r);
        s.displays = { workArea };
        return s;
    }

    bool coversAny (Rect placed, const juce::RectangleList<int>& list)
    {
        for (const auto& r : list)
            if (placed.intersects (r))
                return true;
        return false;
    }

    /** The main window's first size and its smallest, centred on the work area. */
    const Rect owners[] = { workArea.withSizeKeepingCentre (1440, 900), workArea.withSizeKeepingCentre (1100, 700) };

    /** What a level screen asks to keep in sight at a main window @p owner: its row of
        controls and hint along the top, and the list of rows below, the width of the
        content area. */
    std::vector<Rect> levelScreen (Rect owner)
    {
        const Rect content (owner.getX() + 122, owner.getY() + 142, owner.getWidth() - 144, owner.getHeight() - 218);
        return { content.withHeight (46), content.withTrimmedTop (58).withTrimmedBottom (200) };
    }
}

// A window manager shifts a window it frames by the frame's top and left: that is not a move
// of the person's.
TEST (VirtualDspPlacement, AMoveBeyondTheFrameIsThePersons)
{
    const Rect put (904, 40, 1000, 760);
    const struct { Rect now; juce::BorderSize<int> frame; bool moved; } cases[] {
        { put.translated (2, 40), { 40, 2, 2, 2 }, false },    // openbox on Xvfb
        { put.translated (0, 23), {}, false },                 // no frame reported
        { put.translated (120, -70), { 40, 2, 2, 2 }, true },  // dragged aside
        { put.withHeight (600), { 40, 2, 2, 2 }, true },       // made smaller
    };
    for (const auto& c : cases)
        EXPECT_EQ (VirtualDspPlacement::movedBeyond (c.now, put, c.frame), c.moved) << c.now.toString();
}

// Wholly on the screen, clear of its bottom edge; clear of what the screen that opened it
// needs now and, where that leaves a choice, of what comes next. Rectangles as a 1440 x 900
// main window shows them.
TEST (VirtualDspPlacement, PlacedOnTheScreenClearOfWhatIsNeeded)
{
    for (const auto& [w, h] : { std::pair<int, int> { 1440, 900 }, { 1100, 700 }, { 1920, 1080 } })
    {
        const Rect area (0, 0, w, h);
        const auto placed = VirtualDspPlacement::placement (area, area.reduced (100), ownW, ownH);
        EXPECT_TRUE (area.contains (placed)) << placed.toString();
        EXPECT_LE (placed.getBottom(), h - 60);
    }

    const Rect owner (240, 130, 1440, 900);
    const Rect rowButtons (1440, 330, 180, 400), continueButton (365, 260, 200, 40), stepNext (1360, 860, 300, 40),
               corrections (1175, 450, 465, 240), score (1020, 510, 70, 70);
    juce::RectangleList<int> next;
    for (const auto& r : { stepNext, corrections, score })
        next.add (r);
    const struct { Rect now; std::vector<Rect> clear; } cases[] {
        { {},             { stepNext, corrections, score } },   // the device panel
        { continueButton, { continueButton, stepNext } },       // the time panel: the score cannot be spared too
        { rowButtons,     { rowButtons, stepNext, corrections, score } },
    };
    for (const auto& c : cases)
    {
        const auto placed = VirtualDspPlacement::placement (screen, owner, ownW, ownH, juce::RectangleList<int> (c.now), next);
        for (const auto& keep : c.clear)
            EXPECT_FALSE (placed.intersects (keep)) << placed.toString() << " over " << keep.toString();
        EXPECT_TRUE (screen.contains (placed)) << placed.toString();
        EXPECT_FALSE (placed.intersects (c.now)) << placed.toString();
    }
    // Nothing to keep clear: centred low on the main window.
    const auto centred = VirtualDspPlacement::placement (screen, owner, ownW, ownH);
    EXPECT_EQ (centred.getCentreX(), owner.getCentreX());
    EXPECT_EQ (centred, VirtualDspPlacement::placement (screen, owner, ownW, ownH, juce::RectangleList<int> (Rect (0, 0, 10, 10))));
}

// At both sizes of the main window, over a screen that needs most of itself in sight: first
// opened clear of it (made smaller where it must), moved by the person onto it and the
// screen changed, opened again, and back from a minimise where the window manager left it
// almost wholly off the screen: each time wholly on the work area and clear of it.
TEST (VirtualDspPlacement, ClearOfTheScreenAtEveryTurn)
{
    for (const auto& owner : owners)
    {
        const auto setting = settingWith (owner, levelScreen (owner));
        const auto where = owner.toString();
        const auto check = [&] (Rect placed, const char* when)
        {
            EXPECT_TRUE (workArea.contains (placed)) << where << " " << when << ": " << placed.toString();
            EXPECT_FALSE (coversAny (placed, setting.keepClear)) << where << " " << when << ": " << placed.toString();
            EXPECT_GE (placed.getWidth(), VirtualDspPlacement::minimumWidth) << when;
            EXPECT_GE (placed.getHeight(), VirtualDspPlacement::minimumHeight) << when;
        };

        VirtualDspPlacement placement ({ ownW, ownH });
        const auto first = placement.open (setting, {}, false);
        check (first, "first open");

        // Dragged over the rows: the person's place covers them, so the next screen change
        // (or opening) puts it clear again.
        const auto overRows = first.withPosition (owner.getCentreX() - first.getWidth() / 2, owner.getY() + 200);
        placement.moved (overRows, {}, setting.displays);
        EXPECT_TRUE (placement.isPutByPerson());
        const auto moved = placement.screenChanged (setting, overRows);
        ASSERT_TRUE (moved.has_value());
        check (*moved, "after a move over the rows");
        placement.closed (overRows);
        check (placement.open (setting, {}, false), "opened again after a move over the rows");

        // Back from a minimise far down the screen.
        check (placement.restored (setting, Rect (1400, 1038, first.getWidth(), first.getHeight())), "after a minimise");
    }
}

// The person's place is theirs while it leaves the screen's needs in sight: opened again,
// closed between or not, and over a screen change; a window made smaller for one screen
// takes back its own size there as far as the screen allows. Back from a minimise wholly on
// the screen, it stays where it is.
TEST (VirtualDspPlacement, ThePersonsPlaceIsKeptWhileItCoversNothing)
{
    const auto owner = owners[0];
    const Rect topRow (1450, owner.getY() + 142, 400, 46);
    const auto setting = settingWith (owner, { topRow });
    VirtualDspPlacement placement ({ ownW, ownH });
    const auto first = placement.open (setting, {}, false);
    ASSERT_FALSE (first.intersects (topRow));

    const Rect theirs (300, 200, first.getWidth(), first.getHeight());
    ASSERT_FALSE (theirs.intersects (topRow));
    placement.moved (theirs, {}, setting.displays);
    EXPECT_EQ (placement.open (setting, theirs, true), theirs);
    EXPECT_FALSE (placement.screenChanged (setting, theirs).has_value());
    placement.closed (theirs);
    EXPECT_EQ (placement.open (setting, {}, false), theirs);
    EXPECT_EQ (placement.restored (setting, theirs), theirs);

    // Made smaller for a screen whose needs leave only a gap, then moved where there is room.
    const Rect tall (owner.getX() + 122, owner.getY() + 142, 700, owner.getHeight() - 218);
    const auto narrow = settingWith (owner, { tall, Rect (owner.getRight() - 300, owner.getY() + 142, 280, 600) });
    VirtualDspPlacement again ({ ownW, ownH });
    const auto small = again.open (narrow, {}, false);
    ASSERT_LT (small.getWidth() * small.getHeight(), ownW * ownH) << small.toString();
    const Rect put (460, 40, small.getWidth(), small.getHeight());
    again.moved (put, {}, narrow.displays);
    EXPECT_EQ (again.open (settingWith (owner, {}), put, true), Rect (460, 40, ownW, ownH));

    // Dragged mostly off the screen it cannot be used there: placed again.
    const Rect off (workArea.getRight() - 150, 300, ownW, ownH);
    placement.moved (off, {}, setting.displays);
    const auto back = placement.open (setting, off, true);
    EXPECT_TRUE (workArea.contains (back)) << back.toString();
}
