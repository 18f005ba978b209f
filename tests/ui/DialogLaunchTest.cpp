#include "ui/DialogLaunch.h"
#include "ui/WindowStacking.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
    /** Our windows as the X server stacks them, bottom first: each window's top-level
        ancestor among the root's children (a window manager's frame, when there is one). */
    struct Stacking
    {
        Display* display = XOpenDisplay (nullptr);
        ~Stacking() { if (display != nullptr) XCloseDisplay (display); }

        static ::Window windowOf (juce::Component& c)
        {
            return (::Window) (juce::pointer_sized_int) c.getPeer()->getNativeHandle();
        }

        ::Window topLevelOf (::Window w) const
        {
            for (;;)
            {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                    return w;
                if (children != nullptr)
                    XFree (children);
                if (parent == root || parent == 0)
                    return w;
                w = parent;
            }
        }

        /** Position in the root's stacking order, higher is further in front; -1 if absent. */
        int positionOf (juce::Component& c) const { return positionOf (windowOf (c)); }

        int positionOf (::Window w) const
        {
            XSync (display, False);
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
            const auto wanted = topLevelOf (w);
            int found = -1;
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == wanted)
                    found = (int) i;
            if (children != nullptr)
                XFree (children);
            return found;
        }
    };

    std::unique_ptr<juce::Component> topLevelWindow (const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto w = std::make_unique<juce::DocumentWindow> (name, juce::Colours::black, 0, true);
        w->setUsingNativeTitleBar (true);
        w->setBounds (bounds);
        w->setVisible (true);
        return w;
    }
}

// A modal dialog opens in front of the window it was opened over and belongs to it, so a
// window manager keeps it above that window only: another program's window (the PDF viewer
// a report opens, a file chooser) brought forward afterwards stands in front of it. The
// dialog closes with its content's request.
TEST (DialogLaunch, DialogOpensInFrontOfItsWindowAndLetsOthersForward)
{
    Stacking stacking;
    if (stacking.display == nullptr)
        GTEST_SKIP() << "no X display";

    auto main = topLevelWindow ("main", { 100, 100, 800, 600 });
    main->toFront (true);
    ASSERT_TRUE (MessagePump::until ([&] { return main->getPeer() != nullptr && stacking.positionOf (*main) >= 0; }));

    auto* content = new juce::Component();
    content->setSize (300, 200);
    juce::Component::SafePointer<juce::Component> safe (content);
    launchDialog ("dialog", content);

    auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_FALSE (dialog->isAlwaysOnTop());
    EXPECT_EQ (WindowStacking::ownerOf (*dialog), (unsigned long) (juce::pointer_sized_int) main->getPeer()->getNativeHandle());
    ASSERT_TRUE (MessagePump::until ([&] { return stacking.positionOf (*dialog) > stacking.positionOf (*main); }));

    // Another program's window (the desktop's PDF viewer) opening over it comes to the front.
    const auto viewer = XCreateSimpleWindow (stacking.display, DefaultRootWindow (stacking.display), 200, 150, 500, 400, 0, 0, 0);
    XMapRaised (stacking.display, viewer);
    XFlush (stacking.display);
    EXPECT_TRUE (MessagePump::until ([&] { return stacking.positionOf (viewer) > stacking.positionOf (*dialog); }));
    EXPECT_GT (stacking.positionOf (*dialog), stacking.positionOf (*main));
    XDestroyWindow (stacking.display, viewer);
    XFlush (stacking.display);

    closeEnclosingDialog (*content);
    EXPECT_TRUE (MessagePump::until ([&] { return safe == nullptr; }));
}
