#pragma once

/** JUCE paces a window's repaints by its display's refresh rate and, where the display
    reports none (Xvfb, some VNC servers), by a guess of 100 Hz: a hundred wake-ups a second
    for a window with nothing to draw. This gives such displays the rate of a common
    monitor instead. Displays that report their rate keep it. Call before windows open. */
void paceUnratedDisplays();

/** The rate given to a display that reports none. */
constexpr double unratedDisplayHz = 60.0;
