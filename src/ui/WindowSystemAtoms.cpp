/*
 * Interns a fixed list of X atom names once per process, over a private connection that is never
 * closed, and reports whether that connection opened.
 */
#include "ui/WindowSystemAtoms.h"

#include <X11/Xlib.h>

#include <mutex>

bool ensureWindowSystemAtoms()
{
    static std::once_flag once;
    static Display* keeper = nullptr;

    // Concurrent callers wait here until the first has finished. A failed open also uses up the
    // flag, so later calls return false without trying again.
    std::call_once (once, [] {
        keeper = XOpenDisplay (nullptr);
        if (keeper == nullptr)
            return;

        // The atoms JUCE looks up without creating them.
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW",
                                "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                "_MOTIF_WM_HINTS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" };
        // False for only_if_exists makes the server create a missing name; an existing one keeps
        // its atom.
        for (auto* name : names)
            XInternAtom (keeper, name, False);
        XFlush (keeper);
    });

    return keeper != nullptr;
}
