#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Opens @p content (taken over) in an asynchronous dialog on the dark background, centred
    on the screen (the work area of the display its window is on, see dialogBounds), closed by Escape, with the native title bar and resizable at its border.
    The dialog deletes itself and its content when dismissed. It belongs to the window it
    opens over (the active one), so window managers keep it above that window only. */
void launchDialog (const juce::String& title, juce::Component* content);

/** Where a dialog of @p width x @p height goes on @p workArea (screen coordinates): centred,
    with room above for a window manager's title bar and below for the shift some window
    managers give a framed window, its height shrunk to that room (the content scrolls). */
juce::Rectangle<int> dialogBounds (juce::Rectangle<int> workArea, int width, int height);

/** Marks the top-level @p window as a tool to keep using while one of these dialogs is
    open (the simulated car's DSP window beside an AUTO guide): the dialog lets its clicks
    and keys through instead of blocking them. */
void keepUsableBesideDialogs (juce::Component& window);

/** Ends the modal state of the dialog that holds @p c, which then deletes itself (and @p c). */
void closeEnclosingDialog (juce::Component& c);
