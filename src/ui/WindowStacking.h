#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stacking of our own windows on X11. JUCE 7 gives its windows no owner: a dialog is either
    left to the window manager, which may open it behind the window it blocks, or kept
    above every window on the desktop, the PDF viewer and a file chooser included. */
namespace WindowStacking
{
    /** Marks @p window as belonging to @p owner (WM_TRANSIENT_FOR): window managers keep it
        above its owner only, and other programs' windows can still come in front of both.
        False when either has no window on an X display. */
    bool keepAboveOwner (juce::Component& window, juce::Component& owner);

    /** The window @p window was marked to belong to, as its X window id; 0 when none. */
    unsigned long ownerOf (juce::Component& window);

    /** The top-level window a new dialog belongs to: the active one, else the first of
        ours on the desktop that is shown, leaving out @p dialog itself; nullptr when none. */
    juce::Component* ownerFor (const juce::Component* dialog);
}
