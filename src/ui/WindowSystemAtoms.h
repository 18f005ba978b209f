#pragma once

/** On an X server without a window manager (Xvfb in tests and screenshots) the atoms a
    window manager normally creates ("WM_PROTOCOLS", "WM_STATE", …) do not exist, and
    JUCE 7 then sends them as None, which X answers with a fatal BadAtom error as soon as a
    component goes on the desktop. This creates them on a connection kept open for the
    life of the process (Xvfb resets, and forgets them, when its last client leaves).
    Harmless where a window manager runs; returns false when there is no display. */
bool ensureWindowSystemAtoms();
