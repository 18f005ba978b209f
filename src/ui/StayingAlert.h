#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A message box the user must read (a refused start, the start's file problems): it stays
    until the user closes it with its button (Return and Escape press it) or the window's
    close. JUCE ends a box's modal state, and deletes the box, without any answer when its
    window is lost or hidden, and calls back as if it had been answered; such an end opens
    the box again, so it never vanishes unread. */
namespace StayingAlert
{
    /** Opens a box of @p options' title, message, icon and first button (one button; over
        its associated component when it has one). @p onClosed runs once, after the user
        closed it. Returns the box (owned by the modal manager), or null without a display. */
    juce::AlertWindow* show (const juce::MessageBoxOptions& options, std::function<void()> onClosed = {});

    /** How often a box has been opened again because it ended without an answer. */
    int timesReopened();
}
