#include "panels/setup/VirtualDspPlacement.h"

#include "app/MainLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Wholly on the screen, clear of its bottom edge by a title bar (a window manager may move it
// down by one); clear of what the screen that opened it
// needs now and, where that leaves a choice, of what comes next. Rectangles as a 1440 x 900
// main window shows them.
TEST (VirtualDspPlacement, PlacedOnTheScreenClearOfWhatIsNeeded)
{
    for (const auto& [w, h] : { std::pair<int, int> { 1440, 900 }, { 1100, 700 }, { 1920, 1080 } })
    {
        const Rect area (0, 0, w, h);
        const auto placed = VirtualDspPlacement::placement (area, area.reduced (100), ownW, ownH);
        EXPECT_TRUE (area.contains (placed)) << placed.toString();
        EXPECT_LE (placed.getBottom(), h - 40);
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

namespace
{
    /** A main window at @p owner as the shell lays it out: its rail and menu bars (never
        covered), and what three screens that open the window declare, with the size of the
        strip of the columns each needs (as the editor measures it for the car's eight rows). */
    struct Screen
    {
        const char* name;
        std::vector<Rect> (*needs) (Rect content);
        std::vector<juce::Point<int>> strips;   // its rows in one column, in two, and each on two lines
        bool roomForAll = true;                 // some place leaves all of the screen's needs in sight
    };

    Rect contentOf (Rect owner)
    {
        return MainLayout::contentArea (owner.getWidth(), owner.getHeight(), false) + owner.getPosition();
    }

    VirtualDspPlacement::Setting shellSetting (Rect owner, const Screen& shown)
    {
        auto s = settingWith (owner, shown.needs (contentOf (owner)));
        const auto bars = MainLayout::compute (owner.getWidth(), owner.getHeight(), false);
        for (const auto& r : { bars.stageRail, bars.topBar, bars.flowBar })
            s.never.add (r + owner.getPosition());
        s.strips = shown.strips;
        return s;
    }

    const Screen screens[] = {
        // The device screen declares nothing.
        { "device", [] (Rect) { return std::vector<Rect>(); }, {} },
        // "마이크 시작" and its row, then every level row whole: the gain column.
        { "level", [] (Rect c) { return std::vector<Rect> { c.withHeight (46), c.withTrimmedTop (58).withTrimmedBottom (200) }; }, { { 316, 328 }, { 628, 208 }, { 208, 568 } } },
        // "계속 — <channel>", stop and the line under them; the DSP values card: delay and polarity.
        { "time alignment", [] (Rect c) { return std::vector<Rect> { Rect (c.getX(), c.getY() + 40, 420, 40), c.withTrimmedTop (90).withHeight (40),
                                                                    Rect (c.getX(), c.getY() + 140, c.getWidth(), 200) }; },
          { { 426, 328 }, { 848, 208 }, { 278, 568 } } },
        // The hint, the chips, the chart with the score and corrections beside it, the row of
        // controls: delay, gain and EQ, the crossover and first bands below. No place of the
        // strip's (nor of the window's smallest) leaves all of it in sight beside the rail and
        // the menu: the strip covers as little of it as it can.
        { "channel target", [] (Rect c) { return std::vector<Rect> { c.withHeight (30), c.withTrimmedTop (42).withHeight (124),
                                                                    c.withTrimmedTop (178).withHeight (juce::jmax (220, c.getHeight() - 178 - 166)),
                                                                    c.withTrimmedTop (c.getHeight() - 154).withHeight (46) }; },
          { { 496, 538 }, { 988, 358 }, { 356, 778 } }, false },
    };

    /** Wholly on the work area, over none of the rail and menu nor (where @p roomForAll) the
        screen's needs, and at its own size or holding the whole strip in one of its shapes.
        Where no place leaves all in sight: as wide as the narrowest strip (the columns whole,
        its rows may scroll), and below the row of chips (the second thing declared), which a
        person presses. */
    void expectInSight (Rect placed, const VirtualDspPlacement::Setting& s, const juce::String& where, bool roomForAll = true)
    {
        EXPECT_TRUE (workArea.contains (placed)) << where << ": " << placed.toString();
        EXPECT_FALSE (coversAny (placed, s.never)) << where << ": " << placed.toString();
        if (roomForAll)
        {
            EXPECT_FALSE (coversAny (placed, s.keepClear)) << where << ": " << placed.toString();
        }
        else
        {
            ASSERT_FALSE (s.strips.empty());
            const auto narrowest = std::min_element (s.strips.begin(), s.strips.end(), [] (auto a, auto b) { return a.x < b.x; })->x;
            EXPECT_GE (placed.getWidth(), narrowest) << where << ": " << placed.toString();
            const auto content = contentOf (s.owner);
            EXPECT_FALSE (placed.intersects (content.withTrimmedTop (42).withHeight (124))) << where << ": " << placed.toString() << " over the chips";
            return;
        }
        if ((placed.getWidth() != ownW || placed.getHeight() != ownH) && ! s.strips.empty())
        {
            EXPECT_TRUE (std::any_of (s.strips.begin(), s.strips.end(), [placed] (auto strip)
                                      { return placed.getWidth() >= strip.x && placed.getHeight() >= strip.y; }))
                << where << ": " << placed.toString() << " holds no shape of the strip";
        }
    }
}

// On every screen that opens it, at the main window's first size and its smallest: first
// opened, after the main window moved (without a resize, which once left it over the
// sequence's prompt), after a resize, and back after a minimise, it leaves the rail, the menu
// and what the screen needs in sight, at its own size or as the strip of the columns the
// screen needs (on the device screen it once covered the rail and the tabs; on the channel
// target it sat in a 363 px gap with its delay, gain and EQ out of sight).
TEST (VirtualDspPlacement, LeavesEachScreenInSightAsTheMainWindowMoves)
{
    for (const auto& shown : screens)
        for (const auto& owner : owners)
        {
            const auto where = juce::String (shown.name) + " " + juce::String (owner.getWidth()) + " x " + juce::String (owner.getHeight());
            auto setting = shellSetting (owner, shown);
            VirtualDspPlacement placement ({ ownW, ownH });
            auto now = placement.open (setting, {}, false);
            expectInSight (now, setting, where + " first open", shown.roomForAll);

            for (const auto delta : { juce::Point<int> (-150, -40), juce::Point<int> (260, 70) })
            {
                const auto movedOwner = (owner + delta).constrainedWithin (workArea);
                const auto moved = movedOwner.getPosition() - setting.owner.getPosition();
                setting = shellSetting (movedOwner, shown);
                if (const auto put = placement.ownerMoved (setting, now, moved, true))
                    now = *put;
                expectInSight (now, setting, where + " after a move by " + moved.toString(), shown.roomForAll);
                EXPECT_FALSE (placement.isPutByPerson()) << where;
            }

            const auto resized = workArea.withSizeKeepingCentre (owner.getWidth() == 1440 ? 1100 : 1440, owner.getWidth() == 1440 ? 700 : 900);
            setting = shellSetting (resized, shown);
            if (const auto put = placement.screenChanged (setting, now))
                now = *put;
            expectInSight (now, setting, where + " after a resize", shown.roomForAll);

            // Hidden with the main window, which comes back elsewhere.
            placement.closed (now);
            const auto back = owner.withPosition (workArea.getX() + 60, workArea.getY() + 30);
            const auto shift = back.getPosition() - resized.getPosition();
            placement.ownerMoved (setting, now, shift, false);
            setting = shellSetting (back, shown);
            expectInSight (placement.open (setting, {}, false), setting, where + " after a minimise", shown.roomForAll);
        }
}

// The person's place goes with the main window while it stays on the screen and clear;
// moved off the screen with it, or over what the screen needs, it is placed again.
TEST (VirtualDspPlacement, ThePersonsPlaceFollowsTheMainWindow)
{
    const auto owner = owners[1];
    const auto setting = shellSetting (owner, screens[0]);
    VirtualDspPlacement placement ({ ownW, ownH });
    placement.open (setting, {}, false);
    // To the right of the main window, over none of it.
    const Rect theirs (owner.getRight() + 10, owner.getY(), 380, 500);
    placement.moved (theirs, {}, setting.displays);
    ASSERT_TRUE (placement.isPutByPerson());

    const juce::Point<int> left (-200, 0);
    const auto follow = shellSetting (owner + left, screens[0]);
    EXPECT_EQ (placement.ownerMoved (follow, theirs, left, true), std::optional<Rect> (theirs + left));

    // Its next move takes it past the screen's right edge: placed again, on the screen.
    const juce::Point<int> right (500, 0);
    const auto far = shellSetting (owner + left + right, screens[0]);
    const auto put = placement.ownerMoved (far, theirs + left, right, true);
    ASSERT_TRUE (put.has_value());
    expectInSight (*put, far, "past the edge");
    EXPECT_FALSE (placement.isPutByPerson());
}

// Where no place of its own size leaves a screen's needs in sight, it takes the strip whole
// before a larger gap where it would be made smaller than that (a 363 px gap on the channel
// target once hid its delay, gain and EQ); the rail and the menu stay clear even where
// nothing else is declared.
TEST (VirtualDspPlacement, TheStripComesBeforeALargerGap)
{
    // Everything needed but a gap 363 x 780 and a room 490 x 545 that holds the strip.
    const Rect gap (600, 220, 363, 780), room (1300, 415, 490, 545);
    VirtualDspPlacement::Setting setting = settingWith (owners[0], { Rect (16, 40, 584, 960), Rect (963, 40, 337, 960), Rect (1790, 40, 114, 960),
                                                                    Rect (1300, 960, 490, 40),
                                                                    Rect (600, 40, 363, 180), Rect (1300, 40, 490, 375) });
    ASSERT_GT (gap.getWidth() * gap.getHeight(), room.getWidth() * room.getHeight());
    setting.strips = { { 480, 538 }, { 956, 358 } };   // not on two lines, which the gap would hold
    const auto placed = VirtualDspPlacement::placement (setting.workArea, setting.owner, ownW, ownH, setting.keepClear, setting.alsoClear,
                                                        setting.strips, setting.never);
    EXPECT_TRUE (room.contains (placed)) << placed.toString();
    expectInSight (placed, setting, "in the room for the strip");

    const auto device = shellSetting (owners[0], screens[0]);
    const auto none = VirtualDspPlacement::placement (workArea, owners[0], ownW, ownH, {}, {}, {}, device.never);
    expectInSight (none, device, "with nothing declared");
}
