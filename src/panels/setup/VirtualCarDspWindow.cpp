#include "panels/setup/VirtualCarDspWindow.h"

#include "ui/DialogLaunch.h"
#include "ui/Theme.h"
#include "ui/WindowStacking.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

VirtualCarDspWindow::VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look)
    : juce::DocumentWindow (juce::String::fromUTF8 ("가상 차량 DSP"), Theme::panelBackground,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    if (look != nullptr)
        setLookAndFeel (look);
    setUsingNativeTitleBar (true);
    editor = new VirtualCarDspEditor (engine);
    naturalSize = { editor->getWidth(), editor->getHeight() };
    // The editor keeps its own layout and scrolls in a window made smaller than it, so the
    // window can sit where it leaves a screen's controls in sight.
    viewport.setViewedComponent (editor, true);
    viewport.setScrollBarsShown (false, false, true, true);
    viewport.setSize (naturalSize.x, naturalSize.y);
    setContentNonOwned (&viewport, true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, 1600, 1200);
    // The car is set here while an AUTO guide explains the step: the guide must not block it.
    keepUsableBesideDialogs (*this);
    Component::addAndMakeVisible (guard);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

VirtualCarDspWindow::~VirtualCarDspWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    clearContentComponent();
}

void VirtualCarDspWindow::resized()
{
    juce::DocumentWindow::resized();
    // At least its own size, else as large as the view: twice, as a scroll bar that comes or
    // goes changes the view.
    for (int pass = 0; pass < 2 && editor != nullptr; ++pass)
        editor->setSize (juce::jmax (naturalSize.x, viewport.getMaximumVisibleWidth()),
                         juce::jmax (naturalSize.y, viewport.getMaximumVisibleHeight()));
    if (auto* content = getContentComponent())
        guard.setBounds (content->getBounds());
    guard.toFront (false);
}

bool VirtualCarDspWindow::FirstClickGuard::hitTest (int x, int y)
{
    // The window's own active flag follows the focus a moment after the click that moves it.
    auto* content = window.getContentComponent();
    if (window.isActiveWindow() || content == nullptr)
        return false;
    const auto at = content->getLocalPoint (this, juce::Point<int> (x, y));
    for (auto* c = content->getComponentAt (at); c != nullptr && c != content; c = c->getParentComponent())
        if (dynamic_cast<juce::Slider*> (c) != nullptr)
            return true;
    return false;
}

void VirtualCarDspWindow::globalFocusChanged (juce::Component* focused)
{
    // The main window taking the focus would bury this one: it comes up again, unfocused.
    if (focused != nullptr && presentedOver != nullptr && isVisible() && ! isMinimised()
        && focused->getTopLevelComponent() == presentedOver->getTopLevelComponent())
        toFront (false);
}

bool VirtualCarDspWindow::movedBeyond (juce::Rectangle<int> now, juce::Rectangle<int> put, juce::BorderSize<int> frame)
{
    // Some window managers report no frame: a title bar's height is allowed in any case.
    constexpr int leeway = 48;
    return now.getWidth() != put.getWidth() || now.getHeight() != put.getHeight()
        || std::abs (now.getX() - put.getX()) > juce::jmax (leeway, frame.getLeftAndRight())
        || std::abs (now.getY() - put.getY()) > juce::jmax (leeway, frame.getTopAndBottom());
}

juce::Rectangle<int> VirtualCarDspWindow::placement (juce::Rectangle<int> screen, juce::Rectangle<int> ownerArea, int width, int height,
                                                     const juce::RectangleList<int>& keepClear,
                                                     const juce::RectangleList<int>& alsoClear)
{
    // Room for a window manager's title bar above, and clear of the screen's bottom edge
    // (and a panel docked there) below, also once a window manager has moved the window
    // down by its title bar.
    constexpr int titleRoom = 40, bottomMargin = 80, sideMargin = 16;
    const auto usable = screen.withTrimmedTop (titleRoom).withTrimmedBottom (bottomMargin).reduced (sideMargin, 0);
    const int w = juce::jmin (width, usable.getWidth()), h = juce::jmin (height, usable.getHeight());
    const int minW = juce::jmin (minimumWidth, w), minH = juce::jmin (minimumHeight, h);
    const int centreX = ownerArea.isEmpty() ? usable.getCentreX() : ownerArea.getCentreX();

    // Within a free rectangle: centred on the owner or against either side, low or high.
    std::vector<juce::Rectangle<int>> candidates;
    const auto addPlaces = [&] (juce::Rectangle<int> within)
    {
        const int cw = juce::jmin (w, within.getWidth()), ch = juce::jmin (h, within.getHeight());
        for (const int y : { within.getBottom() - ch, within.getY() })
        {
            candidates.push_back (juce::Rectangle<int> (centreX - cw / 2, y, cw, ch).constrainedWithin (within));
            candidates.push_back ({ within.getX(), y, cw, ch });
            candidates.push_back ({ within.getRight() - cw, y, cw, ch });
        }
    };
    // Its own size first: low on the screen, then high up, where the screen's top leaves the
    // bottom (the AUTO step bar) in sight.
    addPlaces (usable);

    // Then the free rectangles between what must stay in sight, where the window is made
    // smaller (down to its minimum) when its own size does not fit: for every pair of the
    // kept controls' left and right edges, the gaps between those lying across that span.
    std::vector<juce::Rectangle<int>> keep;
    std::vector<int> xs { usable.getX(), usable.getRight() };
    for (const auto& k : keepClear)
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
                    addPlaces ({ xs[i], top, xs[j] - xs[i], r.getStart() - top });
                top = juce::jmax (top, r.getEnd());
            }
        }

    const auto covered = [] (const juce::RectangleList<int>& list, juce::Rectangle<int> r)
    {
        juce::int64 area = 0;
        for (const auto& k : list)
        {
            const auto overlap = k.getIntersection (r);
            area += (juce::int64) overlap.getWidth() * overlap.getHeight();
        }
        return area;
    };
    // What the opening screen needs now comes first; then its own size, what comes next and
    // the larger window; the earlier place wins a full tie.
    const auto cost = [&] (juce::Rectangle<int> r)
    {
        const bool whole = r.getWidth() == w && r.getHeight() == h;
        return std::make_tuple (covered (keepClear, r), whole ? 0 : 1, covered (alsoClear, r),
                                -(juce::int64) r.getWidth() * r.getHeight());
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

bool VirtualCarDspWindow::movedByPerson (juce::Rectangle<int> where)
{
    // A window manager moves a framed window by its frame's top and left once it is shown:
    // that is not the person's doing.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    // Left mostly off every screen, it cannot be used where it is: it is placed again.
    juce::int64 shown = 0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto part = display.userArea.getIntersection (where);
        shown += (juce::int64) part.getWidth() * part.getHeight();
    }
    const bool usable = 2 * shown >= (juce::int64) where.getWidth() * where.getHeight();
    if (! usable)
        return putByPerson = false;
    // Once the person has moved it, a move back near our place is theirs too: it stays.
    if (placed && ! where.isEmpty() && movedBeyond (where, placedBounds, frame))
        putByPerson = true;
    return putByPerson;
}

void VirtualCarDspWindow::moved()
{
    juce::DocumentWindow::moved();
    if (! placing && isVisible())
        movedByPerson (getBounds());
}

void VirtualCarDspWindow::placeFor (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                                    const juce::RectangleList<int>& alsoClear)
{
    placed = true;
    const juce::ScopedValueSetter<bool> ours (placing, true);
    const auto ownerArea = owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = ownerArea.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (ownerArea);
    if (display != nullptr)
        setBounds (placement (display->userArea, ownerArea, naturalSize.x, naturalSize.y, keepClear, alsoClear));
    else
        centreWithSize (naturalSize.x, naturalSize.y);
    placedBounds = getBounds();
}

void VirtualCarDspWindow::present (juce::Component* ownerWindow, const juce::RectangleList<int>& keepClear,
                                   const juce::RectangleList<int>& alsoClear)
{
    editor->rebuild();
    // Where the person put it, it stays; where we put it, it moves for the screen at hand.
    // Still open from another screen and where we put it, it moves for this one as well.
    const bool byPerson = movedByPerson (isVisible() ? getBounds() : lastBounds);
    if (placed && ! isVisible() && byPerson)
    {
        setVisible (true);
        setBounds (lastBounds);
        regainSize();
    }
    else if (! byPerson)
    {
        placeFor (ownerWindow, keepClear, alsoClear);
    }
    else
    {
        regainSize();
    }
    presentedOver = ownerWindow;
    setVisible (true);
    if (isMinimised())
        setMinimised (false);
    toFront (true);
}

void VirtualCarDspWindow::regainSize()
{
    // The person chose a place, not a size: a window we made smaller for one screen's
    // controls, moved by them where there is room, takes back its own size as far as the
    // screen there allows. A size they gave it themselves stays.
    if (! placed || getWidth() != placedBounds.getWidth() || getHeight() != placedBounds.getHeight())
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());
    if (display == nullptr)
        return;
    const auto area = display->userArea;
    const int w = juce::jlimit (getWidth(), juce::jmax (getWidth(), naturalSize.x), area.getRight() - getX());
    const int h = juce::jlimit (getHeight(), juce::jmax (getHeight(), naturalSize.y), area.getBottom() - getY());
    if (w == getWidth() && h == getHeight())
        return;
    const juce::ScopedValueSetter<bool> ours (placing, true);
    setSize (w, h);
    placedBounds = getBounds();
}

void VirtualCarDspWindow::makeRoom (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                                    const juce::RectangleList<int>& alsoClear)
{
    if (! isVisible() || ! placed)
        return;
    if (movedByPerson (getBounds()))
        regainSize();
    else
        placeFor (owner, keepClear, alsoClear);
}
