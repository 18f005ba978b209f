#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Click-to-type numbers: a label showing a slider's value becomes an entry field whose
    typed number is cleaned, limited to the slider's range and applied. */
namespace NumberEntry
{
    /** Notes whether the editor was left with Return; never consumes a key. */
    struct ReturnWatch : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        bool returnPressed = false;
    };

    /** The number a typed text stands for: "," counts as ".", characters other than
        "-+0123456789." are dropped; false when no digit is left. */
    bool parseTyped (const juce::String& typed, double& value);

    /** Makes @p label a click-to-type entry for @p slider showing @p decimals places in
        its editor; Return moves on to @p next (may be null) when it is still showing.
        What the label shows outside editing stays its owner's business: the slider's
        onValueChange runs after every edit so the owner can rewrite it. */
    void attach (juce::Label& label, juce::Slider& slider, int decimals, juce::Label* next);
}
