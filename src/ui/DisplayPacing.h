#pragma once

/** JUCE paces a window's repaints by its display's refresh rate and, where the display
    reports none (Xvfb, some VNC servers), by a guess of 100 Hz: a hundred wake-ups a second
    for a window with nothing to draw. Such displays (nothing on them follows a screen's
    refresh) are paced at 30 Hz instead: every wake-up of the window's pacing timer passes
    through JUCE's timer thread and the message thread, and on a virtual machine those
    wake-ups are most of what an idle window costs. The status bar's 33 ms tick and the
    charts' repaints keep their pace. Displays that report their rate keep it. Call before
    windows open. */
void paceUnratedDisplays();

/** The rate given to a display that reports none. */
constexpr double unratedDisplayHz = 30.0;
