#include "ui/WindowStacking.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace WindowStacking
{
namespace
{
    /** A connection of our own for setting properties: any client may set them on any window. */
    Display* display()
    {
        static std::once_flag once;
        static Display* connection = nullptr;
        std::call_once (once, [] { connection = XOpenDisplay (nullptr); });
        return connection;
    }

    ::Window windowOf (juce::Component& c)
    {
        auto* peer = c.getPeer();
        return peer != nullptr ? (::Window) (juce::pointer_sized_int) peer->getNativeHandle() : 0;
    }
}

    bool keepAboveOwner (juce::Component& window, juce::Component& owner)
    {
        auto* d = display();
        const auto w = windowOf (window);
        const auto o = windowOf (owner);
        if (d == nullptr || w == 0 || o == 0 || w == o)
            return false;
        // Already its owner: mapping it again would only let the window manager place it anew.
        ::Window current = 0;
        if (XGetTransientForHint (d, w, &current) != 0 && current == o)
            return true;
        // Window managers read the owner when a window is mapped (and place a window mapped
        // without one below the active window): an open window is mapped again with it.
        auto* peer = window.getPeer();
        const bool mapped = window.isShowing();
        if (mapped)
            peer->setVisible (false);
        XSetTransientForHint (d, w, o);
        XSync (d, False);
        if (mapped)
        {
            peer->setVisible (true);
            window.toFront (true);
        }
        return true;
    }

    unsigned long ownerOf (juce::Component& window)
    {
        auto* d = display();
        const auto w = windowOf (window);
        ::Window owner = 0;
        if (d == nullptr || w == 0 || XGetTransientForHint (d, w, &owner) == 0)
            return 0;
        return (unsigned long) owner;
    }

    juce::Component* ownerFor (const juce::Component* dialog)
    {
        if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
            if (active != dialog && active->isShowing())
                return active;

        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent (i);
            if (c != dialog && c->isShowing() && dynamic_cast<juce::TopLevelWindow*> (c) != nullptr)
                return c;
        }
        return nullptr;
    }
}
