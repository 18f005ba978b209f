#include "panels/setup/VirtualCarDspWindow.h"

#include "ui/Theme.h"
#include "ui/WindowStacking.h"

VirtualCarDspWindow::VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look)
    : juce::DocumentWindow (juce::String::fromUTF8 ("가상 차량 DSP"), Theme::panelBackground,
                            juce::DocumentWindow::closeButton)
{
    if (look != nullptr)
        setLookAndFeel (look);
    setUsingNativeTitleBar (true);
    editor = new VirtualCarDspEditor (engine);
    setContentOwned (editor, true);
    setResizable (true, false);
    // Small enough for a 768-pixel screen, where the placement shrinks it: a window manager
    // holds a window to its minimum size, which would push it past the screen's edge.
    setResizeLimits (900, 560, 1600, 1200);
}

juce::Rectangle<int> VirtualCarDspWindow::placement (juce::Rectangle<int> screen, juce::Rectangle<int> ownerArea, int width, int height,
                                                     const juce::RectangleList<int>& keepClear)
{
    // Room for a window manager's title bar above, and clear of the screen's bottom edge
    // (and a panel docked there) below, also once a window manager has moved the window
    // down by its title bar.
    constexpr int titleRoom = 40, bottomMargin = 80, sideMargin = 16;
    const auto usable = screen.withTrimmedTop (titleRoom).withTrimmedBottom (bottomMargin).reduced (sideMargin, 0);
    const int w = juce::jmin (width, usable.getWidth()), h = juce::jmin (height, usable.getHeight());
    const int centreX = ownerArea.isEmpty() ? usable.getCentreX() : ownerArea.getCentreX();
    const int y = usable.getBottom() - h;
    const juce::Rectangle<int> candidates[] = { juce::Rectangle<int> (centreX - w / 2, y, w, h).constrainedWithin (usable),
                                                { usable.getX(), y, w, h },
                                                { usable.getRight() - w, y, w, h } };

    // Centred unless a side covers less of what the screen needs (a tie keeps the centre).
    const auto covered = [&keepClear] (juce::Rectangle<int> r)
    {
        juce::int64 area = 0;
        for (const auto& k : keepClear)
        {
            const auto overlap = k.getIntersection (r);
            area += (juce::int64) overlap.getWidth() * overlap.getHeight();
        }
        return area;
    };
    auto best = candidates[0];
    for (const auto& c : candidates)
        if (covered (c) < covered (best))
            best = c;
    return best;
}

void VirtualCarDspWindow::present (juce::Component* owner, const juce::RectangleList<int>& keepClear)
{
    editor->rebuild();
    // Where the person put it, it stays; where we put it, it moves for the screen at hand.
    const bool movedByPerson = placed && ! lastBounds.isEmpty() && lastBounds != placedBounds;
    if (placed && ! isVisible() && movedByPerson)
    {
        setVisible (true);
        setBounds (lastBounds);
    }
    else if (! isVisible())
    {
        placed = true;
        const auto ownerArea = owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>();
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = ownerArea.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (ownerArea);
        if (display != nullptr)
            setBounds (placement (display->userArea, ownerArea, getWidth(), getHeight(), keepClear));
        else
            centreWithSize (getWidth(), getHeight());
        placedBounds = getBounds();
    }
    // Its owner is named while it is hidden where it can be: a window mapped again to take
    // one is placed anew by some window managers.
    if (owner != nullptr && ! isVisible())
        WindowStacking::keepAboveOwner (*this, *owner);
    setVisible (true);
    if (owner != nullptr)
        WindowStacking::keepAboveOwner (*this, *owner);
    toFront (true);
}
