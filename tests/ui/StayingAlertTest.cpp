#include "ui/StayingAlert.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::MessageBoxOptions options()
    {
        return juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::InfoIcon)
                                        .withTitle (juce::String::fromUTF8 ("다른 Sorvex가 이 데이터 폴더를 쓰고 있습니다"))
                                        .withMessage ("text")
                                        .withButton (juce::String::fromUTF8 ("확인"));
    }

    /** The box on screen now: the front modal window, shown. */
    juce::AlertWindow* shownBox()
    {
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return box != nullptr && box->isShowing() ? box : nullptr;
    }

    juce::Button* okButton (juce::AlertWindow& box)
    {
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                return button;
        return nullptr;
    }
}

using StayingAlertTest = WidgetTest;

// JUCE ends a box's modal state without an answer, and calls back as if answered, when its
// window is made anew or is no longer shown: the refused start's box then quit the program
// unread. Each such end opens the box again; only the user's answer (its button, Return,
// Escape, the window's close) ends it, and calls back once.
TEST_F (StayingAlertTest, StaysUntilTheUserClosesIt)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    const std::function<void (juce::AlertWindow&)> losses[] = {
        [] (juce::AlertWindow& box) { box.addToDesktop (box.getPeer()->getStyleFlags() ^ juce::ComponentPeer::windowHasDropShadow); },
        [] (juce::AlertWindow& box) { box.setVisible (false); },
    };
    const std::function<void (juce::AlertWindow&)> answers[] = {
        [] (juce::AlertWindow& box) { okButton (box)->triggerClick(); },
        [] (juce::AlertWindow& box) { static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
        [] (juce::AlertWindow& box) { static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (juce::AlertWindow& box) { static_cast<juce::Component&> (box).userTriedToCloseWindow(); },
    };

    for (const auto& answer : answers)
    {
        int closed = 0;
        auto* first = StayingAlert::show (options(), [&] { ++closed; });
        ASSERT_NE (first, nullptr);
        ASSERT_TRUE (MessagePump::until ([] { return shownBox() != nullptr; }));

        for (const auto& lose : losses)
        {
            SCOPED_TRACE (&lose - losses);
            const int before = StayingAlert::timesReopened();
            lose (*shownBox());
            EXPECT_TRUE (MessagePump::until ([&] { return StayingAlert::timesReopened() > before && shownBox() != nullptr; }));
            EXPECT_TRUE (MessagePump::flush());
            EXPECT_EQ (closed, 0);
            ASSERT_NE (shownBox(), nullptr);
            EXPECT_EQ (shownBox()->getName(), options().getTitle());
        }

        answer (*shownBox());
        EXPECT_TRUE (MessagePump::until ([&] { return closed > 0; }));
        EXPECT_TRUE (MessagePump::flush());
        EXPECT_EQ (closed, 1);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}
