#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE paces a window's repaints by its display's refresh rate and, where the display
    reports none (Xvfb, some VNC servers), by a guess of 100 Hz: a hundred wake-ups a second
    of JUCE's timer thread and the message thread for a window with nothing to draw. Nothing
    on such a display follows a screen's refresh, so it is paced at 30 Hz: each frame wakes
    JUCE's timer thread three to five times, and at 60 Hz an idle window alone costs what the
    whole workbench may. Repaints asked for faster (the spectrum display's 16 ms) are drawn
    together on the next frame; the status bar's 33 ms tick falls on every frame. Displays
    that report their rate keep it. Call before windows open. */
void paceUnratedDisplays();

/** The rate given to a display that reports none. */
constexpr double unratedDisplayHz = 30.0;

/** JUCE reads the display list again when the display settings change, which brings back the
    missing rate, and a window reads its display's rate again whenever it is moved. A window
    that calls paceUnratedDisplays() from parentSizeChanged() (JUCE calls it when the displays
    changed) and from this attachment's frames never takes the fallback again: a check per
    frame, nothing more. */
juce::VBlankAttachment keepDisplaysPaced (juce::Component& window);
