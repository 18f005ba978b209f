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

// A dialog is centred on the work area, whatever window is active, with room for a window
// manager's title bar above and for its shift below; a dialog taller than that is shrunk.
TEST (DialogLaunch, DialogBoundsAreCentredAndFitTheWorkArea)
{
    const struct { juce::Rectangle<int> area; int w, h; } cases[] {
        { { 0, 0, 1920, 1080 }, 1028, 894 },     // fits as it is
        { { 0, 0, 1366, 728 }, 1028, 894 },      // a laptop with a panel: shrunk
        { { 1920, 24, 1280, 1000 }, 1028, 894 }, // a second screen below a top panel
        { { 0, 0, 1100, 300 }, 1028, 894 },      // hardly any room
    };
    for (const auto& c : cases)
    {
        const auto b = dialogBounds (c.area, c.w, c.h);
        EXPECT_TRUE (c.area.contains (b)) << b.toString() << " in " << c.area.toString();
        EXPECT_EQ (b.getWidth(), c.w);
        EXPECT_NEAR (b.getCentreX(), c.area.getCentreX(), 1);
        if (c.area.getHeight() - 80 >= 200)
        {
            EXPECT_GE (b.getY(), c.area.getY() + 40) << b.toString();
            EXPECT_LE (b.getBottom(), c.area.getBottom() - 40) << b.toString();
            EXPECT_EQ (b.getHeight(), juce::jmin (c.h, c.area.getHeight() - 80));
        }
    }
}

// Each dialog opened from the one before (as AUTO's guides open each other) opens at the
// same place, centred on the screen rather than on the window that happens to be active.
TEST (DialogLaunch, DialogsOpenedOneFromAnotherOpenAtOnePlace)
{
    Stacking stacking;
    if (stacking.display == nullptr)
        GTEST_SKIP() << "no X display";

    auto main = topLevelWindow ("main", { 60, 40, 900, 700 });
    main->toFront (true);
    ASSERT_TRUE (MessagePump::until ([&] { return main->getPeer() != nullptr && stacking.positionOf (*main) >= 0; }));
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (main->getScreenBounds());
    ASSERT_NE (display, nullptr);

    juce::Array<juce::Rectangle<int>> opened;
    juce::Component::SafePointer<juce::Component> last;
    std::function<void (int)> open = [&] (int left)
    {
        auto* content = new juce::Component();
        content->setSize (600, 500);
        last = content;
        launchDialog ("dialog", content);
        auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE (dialog, nullptr);
        opened.add (dialog->getBounds());
        EXPECT_EQ (dialog->getBounds(), dialogBounds (display->userArea, dialog->getWidth(), dialog->getHeight()))
            << dialog->getBounds().toString();
        if (left > 0)
        {
            // Moved off its place (as a window manager moves a framed window), then closed by
            // its button, whose callback opens the next one while this one is still active.
            dialog->setTopLeftPosition (dialog->getX() + 30, dialog->getY() + 23);
            MessagePump::until ([&] { return juce::TopLevelWindow::getActiveTopLevelWindow() == dialog; }, 500);
            closeEnclosingDialog (*content);
            open (left - 1);
        }
    };
    open (2);
    ASSERT_EQ (opened.size(), 3);
    EXPECT_EQ (opened[1], opened[0]) << opened[1].toString() << " after " << opened[0].toString();
    EXPECT_EQ (opened[2], opened[0]) << opened[2].toString() << " after " << opened[0].toString();

    if (last != nullptr)
        closeEnclosingDialog (*last);
    EXPECT_TRUE (MessagePump::until ([&] { return last == nullptr; }));
}
