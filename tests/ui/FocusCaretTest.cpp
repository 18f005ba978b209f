/*
 * Puts two text editors in a real desktop window and moves the keyboard focus from one to the
 * other, checking that the caret blinks only where the focus is. The carets are looked up inside
 * the editors once the window is showing, and stay idle until an editor is focused.
 */
#include "ui/FocusCaret.h"
#include "ui/SorvexLookAndFeel.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    // Searches depth first, the component itself before its children, and returns null if there is
    // no FocusCaret below it.
    FocusCaret* caretOf (juce::Component& c)
    {
        if (auto* caret = dynamic_cast<FocusCaret*> (&c))
            return caret;
        for (auto* child : c.getChildren())
            if (auto* caret = caretOf (*child))
                return caret;
        return nullptr;
    }
}

// Only the editor with the keyboard focus blinks its caret; the blink moves with the focus.
TEST (FocusCaret, BlinksOnlyInTheFocusedEditor)
{
    // Declared first so that it is destroyed last, after the components that use it.
    SorvexLookAndFeel look;
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setBounds (100, 100, 300, 120);
    juce::TextEditor a, b;
    a.setBounds (10, 10, 200, 24);
    b.setBounds (10, 50, 200, 24);
    window.addAndMakeVisible (a);
    window.addAndMakeVisible (b);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return window.isShowing(); }));

    auto* caretA = caretOf (a);
    auto* caretB = caretOf (b);
    ASSERT_NE (caretA, nullptr);
    ASSERT_NE (caretB, nullptr);
    EXPECT_FALSE (caretA->isBlinking());
    EXPECT_FALSE (caretB->isBlinking());

    // Other test processes on the display may take the focus: it is taken back until it holds.
    const auto focus = [&] (juce::TextEditor& editor, FocusCaret& caret, FocusCaret& other)
    {
        return MessagePump::until ([&]
        {
            if (! editor.hasKeyboardFocus (false))
            {
                window.toFront (true);
                editor.grabKeyboardFocus();
            }
            // All three must hold in the same poll.
            return editor.hasKeyboardFocus (false) && caret.isBlinking() && ! other.isBlinking();
        });
    };
    EXPECT_TRUE (focus (a, *caretA, *caretB));
    EXPECT_TRUE (focus (b, *caretB, *caretA));
    // The caret that lost the focus must be hidden, not stopped in its lit phase.
    EXPECT_FALSE (caretA->isVisible());

    window.setLookAndFeel (nullptr);
}
