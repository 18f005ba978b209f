#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** Where the car's DSP window goes, decided without a window: on its first opening, when it
    is opened again, when the screen under it changes, after the person moved it and after a
    minimise. Everything is in screen coordinates. The window tells it what happened and sets
    the bounds it answers; the shell tells the window what the screen shown needs in sight.

    The person's place is kept only while it leaves what the screen shown needs in sight;
    where it covers any of that, the window is placed again. It follows the main window when
    that moves. Back from a minimise, it is wholly on the screen. */
class VirtualDspPlacement
{
public:
    /** The smallest the window is made to leave a screen's controls in sight; its editor
        scrolls in it. */
    static constexpr int minimumWidth = 320, minimumHeight = 240;

    /** What one decision looks at. */
    struct Setting
    {
        juce::Rectangle<int> workArea;       // the user area of the main window's display
        juce::Rectangle<int> owner;          // the main window; empty: none
        juce::RectangleList<int> keepClear;  // what the screen shown needs in sight now
        juce::RectangleList<int> alsoClear;  // what comes next, where that leaves a choice
        juce::RectangleList<int> never;      // the shell's own rail and menu: never covered
        std::vector<juce::Point<int>> strips; // the narrower strip with the columns the screen needs, in each of its shapes; none: no strip
        std::vector<juce::Rectangle<int>> displays;   // every display's user area; none: the work area alone
    };

    /** @p editorSize: the editor's own size, the window's wherever it fits. */
    explicit VirtualDspPlacement (juce::Point<int> editorSize) : naturalSize (editorSize) {}

    /** The window is opened (or brought forward while open, @p visible) and was at @p now
        (unused when it was hidden: where it was closed counts). */
    juce::Rectangle<int> open (const Setting& setting, juce::Rectangle<int> now, bool visible);

    /** The screen under the open window, at @p now, changed: where it goes, or nothing
        when it stays. Nothing before its first placement. */
    std::optional<juce::Rectangle<int>> screenChanged (const Setting& setting, juce::Rectangle<int> now);

    /** The window is back from a minimise at @p now: as opened there when that is wholly on
        a display, else placed again. */
    juce::Rectangle<int> restored (const Setting& setting, juce::Rectangle<int> now);

    /** The main window moved by @p delta (the window at @p now, shown or not): a place the
        person chose moves with it while it stays wholly on a display and leaves the screen's
        needs in sight, else the window is placed again. Where it goes while shown, or nothing
        when hidden or not yet placed. */
    std::optional<juce::Rectangle<int>> ownerMoved (const Setting& setting, juce::Rectangle<int> now, juce::Point<int> delta, bool visible);

    /** A move or resize that was not ours, to @p now; @p frame is what the window manager
        adds around it, when known. */
    void moved (juce::Rectangle<int> now, juce::BorderSize<int> frame, const std::vector<juce::Rectangle<int>>& displays);

    /** The window was closed (hidden) at @p now. */
    void closed (juce::Rectangle<int> now) { lastBounds = now; }

    bool isPlaced() const noexcept { return placed; }
    bool isPutByPerson() const noexcept { return putByPerson; }
    juce::Point<int> ownSize() const noexcept { return naturalSize; }

    /** Where the window goes on a work area @p screen for a main window at @p ownerArea
        (empty: the screen's centre): its own size, shrunk to fit, low on the screen or else
        at its top, centred on the owner or against the screen's left or right edge; where
        that covers part of @p keepClear, as the narrower strip (in any shape of @p strips) or in a gap
        between those controls, made smaller down to its minimum size if it must. Nothing of
        @p never is covered where any place can help it; then the place covering least of
        @p keepClear wins, among those one of the window's own size, then one holding the
        whole strip, then one as wide as its narrowest shape, then the one covering least of
        @p alsoClear, then the larger; a tie keeps the earlier, centred low first. */
    static juce::Rectangle<int> placement (juce::Rectangle<int> screen, juce::Rectangle<int> ownerArea, int width, int height,
                                           const juce::RectangleList<int>& keepClear = {},
                                           const juce::RectangleList<int>& alsoClear = {},
                                           const std::vector<juce::Point<int>>& strips = {}, const juce::RectangleList<int>& never = {});

    /** Whether @p r lies wholly on one of @p displays (user areas). */
    static bool isWhollyOnADisplay (juce::Rectangle<int> r, const std::vector<juce::Rectangle<int>>& displays);

    /** Whether a window at @p now was moved from @p put by more than a window manager's
        @p frame shifts a window it shows (or resized): a move the person made. */
    static bool movedBeyond (juce::Rectangle<int> now, juce::Rectangle<int> put, juce::BorderSize<int> frame);

private:
    juce::Rectangle<int> place (const Setting& setting);
    /** Whether the window at @p where was put there by the person (and can be used there). */
    bool judge (juce::Rectangle<int> where, juce::BorderSize<int> frame, const std::vector<juce::Rectangle<int>>& displays);
    /** The person's place, grown back to the window's own size where there is room, unless
        they gave it a size of their own. */
    juce::Rectangle<int> regained (juce::Rectangle<int> where, const Setting& setting);
    /** The person's place, when it leaves the screen's needs in sight. */
    std::optional<juce::Rectangle<int>> personsPlace (const Setting& setting, juce::Rectangle<int> where);

    juce::Point<int> naturalSize;
    bool placed = false;
    bool putByPerson = false;        // once moved by the person, it stays theirs while it may
    juce::BorderSize<int> lastFrame;
    juce::Rectangle<int> lastBounds, placedBounds;   // where it was closed; where it was put last
};
