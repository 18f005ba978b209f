#include "ui/RestingTooltips.h"

RestingTooltips::RestingTooltips (juce::Component& c, int rest, int poll, int tipDelay)
    : watched (c), restMs (rest), tipDelayMs (tipDelay)
{
    watched.addMouseListener (this, true);
    wake (pointerNow());
    startTimer (poll);
}

RestingTooltips::~RestingTooltips()
{
    stopTimer();
    if (window != nullptr)
        window->removeComponentListener (this);
    watched.removeMouseListener (this);
}

juce::Point<int> RestingTooltips::pointerNow()
{
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}

void RestingTooltips::wake (juce::Point<int> pointer)
{
    lastMovedMs = juce::Time::getMillisecondCounterHiRes();
    lastPointer = pointer;
    if (window == nullptr)
    {
        window = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);
        window->addComponentListener (this);
    }
}

void RestingTooltips::componentVisibilityChanged (juce::Component& tip)
{
    if (tip.isVisible())
    {
        tipArea = tip.getScreenBounds();
    }
    else
    {
        redrawBeneath (tipArea);
        tipArea = {};
    }
}

void RestingTooltips::componentMovedOrResized (juce::Component& tip, bool, bool)
{
    if (! tip.isVisible())
        return;
    redrawBeneath (tipArea);
    tipArea = tip.getScreenBounds();
}

void RestingTooltips::redrawBeneath (juce::Rectangle<int> screenArea) const
{
    if (screenArea.isEmpty())
        return;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != window.get() && c->isShowing())
            c->repaint (c->getLocalArea (nullptr, screenArea));
}

void RestingTooltips::timerCallback()
{
    const auto pointer = pointerNow();
    if (pointer != lastPointer)
    {
        wake (pointer);
        return;
    }

    // A tip on screen stays (someone may be reading it) and with it the window.
    if (window != nullptr && ! window->isVisible()
        && juce::Time::getMillisecondCounterHiRes() - lastMovedMs >= (double) restMs)
        window.reset();

    if (window == nullptr)
        stopPointerPolling();
}

void RestingTooltips::stopPointerPolling()
{
    // JUCE's text editors listen to the whole desktop for clicks, and while any listener
    // exists the desktop asks the display server for the pointer ten times a second, only
    // to send listeners a move when it changed. None of ours wants those moves (the tooltip
    // window has its own poll), and a resting pointer makes none, so the poll stops here;
    // a listener added later starts it again until the next look. The timer is a private
    // base of juce::Desktop, reached by an explicit conversion.
    auto* desktopPoll = (juce::Timer*) &juce::Desktop::getInstance();
    desktopPoll->stopTimer();
}

bool RestingTooltips::isDesktopPolling()
{
    return ((juce::Timer*) &juce::Desktop::getInstance())->isTimerRunning();
}
