#include "panels/setup/VirtualDspPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace
{
    juce::int64 areaOf (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); }

    juce::int64 covered (const juce::RectangleList<int>& list, juce::Rectangle<int> r)
    {
        juce::int64 area = 0;
        for (const auto& k : list)
            area += areaOf (k.getIntersection (r));
        return area;
    }

    std::vector<juce::Rectangle<int>> displaysOf (const VirtualDspPlacement::Setting& setting)
    {
        if (! setting.displays.empty())
            return setting.displays;
        return { setting.workArea };
    }

    /** The display holding most of @p r, or the first. */
    juce::Rectangle<int> displayFor (juce::Rectangle<int> r, const std::vector<juce::Rectangle<int>>& displays)
    {
        juce::Rectangle<int> best = displays.empty() ? juce::Rectangle<int>() : displays.front();
        juce::int64 most = -1;
        for (const auto& d : displays)
            if (const auto a = areaOf (d.getIntersection (r)); a > most)
            {
                most = a;
                best = d;
            }
        return best;
    }

}

bool VirtualDspPlacement::isWhollyOnADisplay (juce::Rectangle<int> r, const std::vector<juce::Rectangle<int>>& displays)
{
    return std::any_of (displays.begin(), displays.end(), [r] (const auto& d) { return d.contains (r); });
}

juce::Rectangle<int> VirtualDspPlacement::placement (juce::Rectangle<int> screen, juce::Rectangle<int> ownerArea, int width, int height,
                                                     const juce::RectangleList<int>& keepClear,
                                                     const juce::RectangleList<int>& alsoClear,
                                                     const std::vector<juce::Point<int>>& strips, const juce::RectangleList<int>& never)
{
    // Room for a window manager's title bar above, and below as much again: on the screen
    // also once a window manager has moved the window down by its title bar (the work area
    // already leaves out a panel docked at the screen's edge).
    constexpr int titleRoom = 40, bottomMargin = 40, sideMargin = 16;
    const auto usable = screen.withTrimmedTop (titleRoom).withTrimmedBottom (bottomMargin).reduced (sideMargin, 0);
    const int w = juce::jmin (width, usable.getWidth()), h = juce::jmin (height, usable.getHeight());
    // The strip's shapes smaller than its own size, as far as the screen holds them, and no
    // smaller than the window is made.
    const int minW = juce::jmin (minimumWidth, w), minH = juce::jmin (minimumHeight, h);
    std::vector<juce::Point<int>> shapes;
    for (const auto& s : strips)
        if (s.x > 0 && s.y > 0 && (s.x < w || s.y < h))
            shapes.push_back ({ juce::jlimit (minW, w, s.x), juce::jlimit (minH, h, s.y) });
    const int centreX = ownerArea.isEmpty() ? usable.getCentreX() : ownerArea.getCentreX();

    // Within a free rectangle: centred on the owner or against either side, low or high.
    std::vector<juce::Rectangle<int>> candidates;
    const auto addPlaces = [&] (juce::Rectangle<int> within, int width_, int height_)
    {
        const int cw = juce::jmin (width_, within.getWidth()), ch = juce::jmin (height_, within.getHeight());
        for (const int y : { within.getBottom() - ch, within.getY() })
        {
            candidates.push_back (juce::Rectangle<int> (centreX - cw / 2, y, cw, ch).constrainedWithin (within));
            candidates.push_back ({ within.getX(), y, cw, ch });
            candidates.push_back ({ within.getRight() - cw, y, cw, ch });
        }
    };
    // Its own size first: low on the screen, then high up, where the screen's top leaves the
    // bottom (the AUTO step bar) in sight; then the strip, as a whole.
    addPlaces (usable, w, h);
    for (const auto& s : shapes)
        addPlaces (usable, s.x, s.y);

    // Then the free rectangles between what must stay in sight (the shell's rail and menu
    // among it), where the window is made smaller (down to its minimum) when its own size
    // does not fit: for every pair of the kept controls' left and right edges, the gaps
    // between those lying across that span. Then the same between the rail and the menu
    // alone: where nothing leaves all of the screen's needs in sight, the window still keeps
    // off them, covering as little of the rest as it can.
    const auto addGaps = [&] (std::initializer_list<const juce::RectangleList<int>*> obstacles, bool besideNeeds)
    {
        std::vector<juce::Rectangle<int>> keep;
        std::vector<int> xs { usable.getX(), usable.getRight() };
        for (const auto* list : obstacles)
            for (const auto& k : *list)
                if (const auto clipped = k.getIntersection (usable); ! clipped.isEmpty())
                {
                    keep.push_back (clipped);
                    xs.push_back (clipped.getX());
                    xs.push_back (clipped.getRight());
                }
        std::sort (xs.begin(), xs.end());
        xs.erase (std::unique (xs.begin(), xs.end()), xs.end());
        for (size_t i = 0; i < xs.size(); ++i)
            for (size_t j = i + 1; j < xs.size(); ++j)
            {
                if (xs[j] - xs[i] < minW)
                    continue;
                std::vector<juce::Range<int>> across;
                for (const auto& k : keep)
                    if (k.getX() < xs[j] && k.getRight() > xs[i])
                        across.push_back ({ k.getY(), k.getBottom() });
                std::sort (across.begin(), across.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
                int top = usable.getY();
                across.push_back ({ usable.getBottom(), usable.getBottom() });
                for (const auto& r : across)
                {
                    if (r.getStart() - top >= minH)
                    {
                        const juce::Rectangle<int> gap (xs[i], top, xs[j] - xs[i], r.getStart() - top);
                        addPlaces (gap, w, h);
                        // The strip alone in a gap that holds it: low on the screen, clear of
                        // what lies around it, rather than the gap's whole height.
                        for (const auto& s : shapes)
                            if (gap.getWidth() >= s.x && gap.getHeight() >= s.y)
                                addPlaces (gap, s.x, s.y);
                        // Where it must cover some of the screen's needs: also just below each
                        // of them, so a row of chips above stays whole.
                        if (besideNeeds)
                            for (const auto& k : keepClear)
                                if (k.getBottom() > gap.getY() && gap.getBottom() - k.getBottom() >= minH)
                                {
                                    const auto below = gap.withTop (k.getBottom());
                                    addPlaces (below, w, h);
                                    for (const auto& s : shapes)
                                        addPlaces (below, s.x, s.y);
                                }
                    }
                    top = juce::jmax (top, r.getEnd());
                }
            }
    };
    addGaps ({ &keepClear, &never }, false);
    if (! never.isEmpty())
        addGaps ({ &never }, true);

    // Never over the shell's rail and menu where a place can help it; what the opening
    // screen needs now comes next; then its own size, the whole strip, a window as wide as
    // the narrowest strip (the columns in sight, its rows scrolling), what comes next and the
    // larger window; the earlier place wins a full tie.
    int narrowest = 0;
    for (const auto& s : shapes)
        narrowest = narrowest == 0 ? s.x : juce::jmin (narrowest, s.x);
    const auto cost = [&] (juce::Rectangle<int> r)
    {
        const bool whole = r.getWidth() == w && r.getHeight() == h;
        const bool holdsStrip = std::any_of (shapes.begin(), shapes.end(), [r] (auto s) { return r.getWidth() >= s.x && r.getHeight() >= s.y; });
        const bool columnsInSight = narrowest > 0 && r.getWidth() >= narrowest;
        return std::make_tuple (covered (never, r), covered (keepClear, r), whole ? 0 : holdsStrip ? 1 : columnsInSight ? 2 : 3,
                                covered (alsoClear, r), -areaOf (r));
    };
    auto best = candidates.front();
    auto bestCost = cost (best);
    for (const auto& c : candidates)
        if (const auto cc = cost (c); cc < bestCost)
        {
            best = c;
            bestCost = cc;
        }
    return best;
}

bool VirtualDspPlacement::movedBeyond (juce::Rectangle<int> now, juce::Rectangle<int> put, juce::BorderSize<int> frame)
{
    // Some window managers report no frame: a title bar's height is allowed in any case.
    constexpr int leeway = 48;
    return now.getWidth() != put.getWidth() || now.getHeight() != put.getHeight()
        || std::abs (now.getX() - put.getX()) > juce::jmax (leeway, frame.getLeftAndRight())
        || std::abs (now.getY() - put.getY()) > juce::jmax (leeway, frame.getTopAndBottom());
}

juce::Rectangle<int> VirtualDspPlacement::place (const Setting& setting)
{
    placed = true;
    putByPerson = false;
    placedBounds = placement (setting.workArea, setting.owner, naturalSize.x, naturalSize.y, setting.keepClear, setting.alsoClear,
                              setting.strips, setting.never);
    return placedBounds;
}

bool VirtualDspPlacement::judge (juce::Rectangle<int> where, juce::BorderSize<int> frame,
                                 const std::vector<juce::Rectangle<int>>& displays)
{
    // Left mostly off every screen, it cannot be used where it is: it is placed again.
    juce::int64 shown = 0;
    for (const auto& d : displays)
        shown += areaOf (d.getIntersection (where));
    if (2 * shown < areaOf (where))
        return putByPerson = false;
    // A window manager moves a framed window by its frame's top and left once it is shown:
    // that is not the person's doing. Once the person has moved it, a move back near our
    // place is theirs too: it stays.
    if (placed && ! where.isEmpty() && movedBeyond (where, placedBounds, frame))
        putByPerson = true;
    return putByPerson;
}

void VirtualDspPlacement::moved (juce::Rectangle<int> now, juce::BorderSize<int> frame, const std::vector<juce::Rectangle<int>>& displays)
{
    lastFrame = frame;
    judge (now, frame, displays);
}

juce::Rectangle<int> VirtualDspPlacement::regained (juce::Rectangle<int> where, const Setting& setting)
{
    // The person chose a place, not a size: a window made smaller for one screen's controls,
    // moved by them where there is room, takes back its own size as far as the screen there
    // allows. A size they gave it themselves stays.
    if (! placed || where.getWidth() != placedBounds.getWidth() || where.getHeight() != placedBounds.getHeight())
        return where;
    const auto area = displayFor (where, displaysOf (setting));
    if (area.isEmpty())
        return where;
    const int w = juce::jlimit (where.getWidth(), juce::jmax (where.getWidth(), naturalSize.x), area.getRight() - where.getX());
    const int h = juce::jlimit (where.getHeight(), juce::jmax (where.getHeight(), naturalSize.y), area.getBottom() - where.getY());
    return where.withSize (w, h);
}

std::optional<juce::Rectangle<int>> VirtualDspPlacement::personsPlace (const Setting& setting, juce::Rectangle<int> where)
{
    // Theirs while it leaves the screen's needs in sight, at its own size where that does,
    // else at the size they left it.
    for (const auto& r : { regained (where, setting), where })
        if (covered (setting.keepClear, r) == 0 && covered (setting.never, r) == 0)
        {
            if (r.getWidth() != where.getWidth() || r.getHeight() != where.getHeight())
                placedBounds = r;
            return r;
        }
    return std::nullopt;
}

juce::Rectangle<int> VirtualDspPlacement::open (const Setting& setting, juce::Rectangle<int> now, bool visible)
{
    const auto where = visible ? now : lastBounds;
    if (judge (where, lastFrame, displaysOf (setting)))
        if (const auto kept = personsPlace (setting, where))
            return *kept;
    return place (setting);
}

std::optional<juce::Rectangle<int>> VirtualDspPlacement::screenChanged (const Setting& setting, juce::Rectangle<int> now)
{
    if (! placed)
        return std::nullopt;
    if (judge (now, lastFrame, displaysOf (setting)))
        if (const auto kept = personsPlace (setting, now))
            return *kept == now ? std::nullopt : kept;
    const auto put = place (setting);
    return put == now ? std::nullopt : std::optional<juce::Rectangle<int>> (put);
}

juce::Rectangle<int> VirtualDspPlacement::restored (const Setting& setting, juce::Rectangle<int> now)
{
    // A window manager gives a minimised window back where it likes, once almost wholly off
    // the screen: only a place wholly on a display is kept, as any other.
    if (placed && isWhollyOnADisplay (now, displaysOf (setting)))
        return open (setting, now, true);
    return place (setting);
}

std::optional<juce::Rectangle<int>> VirtualDspPlacement::ownerMoved (const Setting& setting, juce::Rectangle<int> now,
                                                                     juce::Point<int> delta, bool visible)
{
    if (! placed || delta.isOrigin())
        return std::nullopt;
    // Where we put it and where it was closed go with the main window, so the move we make
    // next is not taken for the person's.
    placedBounds += delta;
    lastBounds += delta;
    if (! visible)
        return std::nullopt;
    const auto followed = now + delta;
    if (putByPerson && isWhollyOnADisplay (followed, displaysOf (setting)))
        if (const auto kept = personsPlace (setting, followed))
            return *kept;
    return place (setting);
}
