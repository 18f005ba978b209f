/*
 * Makes a label act as a number field for a slider. attach sets two callbacks on the label:
 * onEditorShow fills the editor from the slider, and onTextChange parses the typed text, limits it
 * and sets the slider. Both callbacks and the editor's key listener share one ReturnWatch, which
 * tells a commit by Return from other ways of leaving the field.
 */
#include "ui/NumberEntry.h"

#include <cmath>
#include <memory>

namespace NumberEntry
{
    bool ReturnWatch::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        if (key.getKeyCode() == juce::KeyPress::returnKey)
            returnPressed = true;
        // The editor itself still has to receive Return in order to commit its text.
        return false;
    }

    bool parseTyped (const juce::String& typed, double& value)
    {
        // "1,5 Hz" becomes "1.5" here, while "abc" becomes empty and is refused by the digit check
        // below.
        const auto cleaned = typed.replaceCharacter (',', '.').retainCharacters ("-+0123456789.");
        if (! cleaned.containsAnyOf ("0123456789"))
            return false;
        value = cleaned.getDoubleValue();
        return true;
    }

    void attach (juce::Label& label, juce::Slider& slider, int decimals, juce::Label* next)
    {
        label.setEditable (true, true, false);
        label.setMouseCursor (juce::MouseCursor::IBeamCursor);
        label.setTooltip (juce::String::fromUTF8 ("클릭해서 숫자 입력"));

        auto watch = std::make_shared<ReturnWatch>();

        // The editor gets a raw pointer to the watch; the shared pointers captured by the label's
        // callbacks keep it alive.
        label.onEditorShow = [&label, &slider, decimals, watch] {
            watch->returnPressed = false;
            if (auto* editor = label.getCurrentTextEditor())
            {
                editor->setInputRestrictions (9, "-+0123456789.,");
                const double value = slider.getValue();
                editor->setText (decimals > 0 ? juce::String (value, decimals)
                                              : juce::String ((juce::int64) std::llround (value)),
                                 false);
                editor->selectAll();
                editor->addKeyListener (watch.get());
            }
        };

        juce::Component::SafePointer<juce::Label> nextLabel (next);
        label.onTextChange = [&label, &slider, nextLabel, watch] {
            double value = 0.0;
            if (parseTyped (label.getText(), value))
                slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), value), juce::sendNotificationSync);
            if (slider.onValueChange)
                slider.onValueChange();

            // The next editor opens from the message loop, after this label's edit has finished.
            // The label may be deleted in between, so the SafePointer is tested again inside the
            // call.
            if (nextLabel != nullptr && watch->returnPressed)
                juce::MessageManager::callAsync ([nextLabel] {
                    if (nextLabel != nullptr && nextLabel->isShowing())
                        nextLabel->showEditor();
                });
        };
    }
}
