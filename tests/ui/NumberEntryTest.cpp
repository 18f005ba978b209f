#include "WidgetTestSupport.h"

#include "ui/NumberEntry.h"

using NumberEntryTest = WidgetTest;

TEST (NumberEntry, TypedTextIsCleaned)
{
    const struct { const char* typed; bool ok; double value; } cases[] {
        { "1,5", true, 1.5 }, { "-12.25", true, -12.25 }, { " 4 0 ", true, 40.0 }, { "3a7", true, 37.0 },
        { "-", false, 0.0 }, { "", false, 0.0 }, { "abc", false, 0.0 }, { "+.", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        double value = 0.0;
        EXPECT_EQ (NumberEntry::parseTyped (c.typed, value), c.ok) << c.typed;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (value, c.value) << c.typed;
        }
    }
}

TEST (NumberEntry, ReturnWatchNotesReturnWithoutConsumingIt)
{
    NumberEntry::ReturnWatch watch;
    EXPECT_FALSE (watch.keyPressed (juce::KeyPress (juce::KeyPress::tabKey), nullptr));
    EXPECT_FALSE (watch.returnPressed);
    EXPECT_FALSE (watch.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_TRUE (watch.returnPressed);
}

TEST_F (NumberEntryTest, EditingAppliesTheTypedNumber)
{
    juce::Slider slider;
    slider.setRange (0.0, 10000.0);
    slider.setValue (250.0);
    int valueChanges = 0;
    slider.onValueChange = [&] { ++valueChanges; };

    juce::Label label, next;
    label.setSize (100, 24);
    NumberEntry::attach (label, slider, 1, &next);
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.getTooltip(), juce::String::fromUTF8 ("클릭해서 숫자 입력"));

    // The editor opens with the slider's value, all selected, and takes only number
    // characters, at most 9.
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "250.0");
    EXPECT_EQ (editor->getHighlightedRegion().getLength(), 5);
    editor->insertTextAtCaret ("ab 1,5");
    EXPECT_EQ (editor->getText(), "1,5");
    editor->setText ({}, false);
    editor->insertTextAtCaret ("12345678901");
    EXPECT_EQ (editor->getText(), "123456789");
    label.hideEditor (true);

    const auto type = [&] (const juce::String& typed) {
        valueChanges = 0;
        label.showEditor();
        if (auto* e = label.getCurrentTextEditor())
            e->setText (typed, false);
        label.hideEditor (false);
    };

    type ("1,5");
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.5);
    EXPECT_EQ (valueChanges, 2);        // the slider's own notification, then once more

    type ("25000");
    EXPECT_DOUBLE_EQ (slider.getValue(), 10000.0);

    type ("-");
    EXPECT_DOUBLE_EQ (slider.getValue(), 10000.0);
    EXPECT_EQ (valueChanges, 1);        // nothing applied, the owner still hears of it

    // A next label that is not on screen is never opened.
    MessagePump::flush();
    EXPECT_FALSE (next.isBeingEdited());
}

// On a real desktop window: Return in one entry applies it and opens the next one.
TEST_F (NumberEntryTest, ReturnMovesOnToTheNextEntry)
{
    juce::Component window;
    juce::Slider first, second;
    first.setRange (0.0, 100.0);
    second.setRange (0.0, 100.0);
    juce::Label label, next;
    window.addAndMakeVisible (label);
    window.addAndMakeVisible (next);
    label.setBounds (0, 0, 100, 24);
    next.setBounds (0, 30, 100, 24);
    window.setBounds (50, 50, 200, 80);
    NumberEntry::attach (label, first, 0, &next);
    NumberEntry::attach (next, second, 0, nullptr);

    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return label.isShowing(); }));

    ASSERT_NE (window.getPeer(), nullptr);

    // Other test processes share the X server: a window of theirs may take the keyboard
    // focus between our grab and the key press, which closes the editor before Return
    // reaches it. Such a stolen attempt is repeated; a real fault fails every time.
    for (int attempt = 0; attempt < 3 && ! next.isBeingEdited(); ++attempt)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("42", false);
        editor->grabKeyboardFocus();
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        MessagePump::until ([&] { return next.isBeingEdited(); }, 5000);
    }

    EXPECT_DOUBLE_EQ (first.getValue(), 42.0);
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_TRUE (next.isBeingEdited());
    window.removeFromDesktop();
}
