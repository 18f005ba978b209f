#include "ui/RestingTooltips.h"

RestingTooltips::RestingTooltips (juce::Component& c, int rest, int poll, int tipDelay)
    : watched (c), restMs (rest), tipDelayMs (tipDelay)
{
    watched.addMouseListener (this, true);
    wake();
    startTimer (poll);
}

RestingTooltips::~RestingTooltips()
{
    stopTimer();
    watched.removeMouseListener (this);
}

void RestingTooltips::wake()
{
    lastMovedMs = juce::Time::getMillisecondCounterHiRes();
    lastPointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);
}

void RestingTooltips::timerCallback()
{
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    if (pointer != lastPointer)
    {
        wake();
        return;
    }

    // A tip on screen stays (someone may be reading it) and with it the window.
    if (window != nullptr && ! window->isVisible()
        && juce::Time::getMillisecondCounterHiRes() - lastMovedMs >= (double) restMs)
        window.reset();
}
