#include "support/TestEnvironment.h"

#include "ui/DesktopOpen.h"
#include "ui/WindowSystemAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <csignal>
#include <cstdio>

namespace
{
    XErrorHandler defaultXErrorHandler = nullptr;

    /** JUCE walks the display's window tree (the front window, the focused one) and asks X
        about windows of other clients: with test processes sharing one Xvfb, such a window
        can vanish between the listing and the question. An application gets JUCE's own X
        error handler; a test binary is no JUCE application, so Xlib's default would end the
        process. A vanished window is skipped here; every other error stays fatal. */
    int ignoreVanishedWindows (Display* display, XErrorEvent* event)
    {
        if (event->error_code == BadWindow
            && (event->request_code == X_QueryTree || event->request_code == X_GetWindowAttributes
                || event->request_code == X_GetGeometry || event->request_code == X_GetProperty
                || event->request_code == X_TranslateCoords))
        {
            std::fprintf (stderr, "X: window 0x%lx vanished during request %d\n", event->resourceid, (int) event->request_code);
            return 0;
        }
        return defaultXErrorHandler != nullptr ? defaultXErrorHandler (display, event) : 0;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TestDataFolder());

    // A connection to the X server that breaks must end the process through Xlib's I/O
    // error handler, which says so, not silently by SIGPIPE in the middle of a write.
    std::signal (SIGPIPE, SIG_IGN);

    // Tests never start the desktop's browser or file handler.
    DesktopOpen::setLauncher ([] (const juce::String&) { return true; });

    // Lets tests put components on the desktop of a bare Xvfb.
    ensureWindowSystemAtoms();
    defaultXErrorHandler = XSetErrorHandler (ignoreVanishedWindows);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    return result;
}
