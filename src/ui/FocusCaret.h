#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text caret, blinking only in the editor that has the keyboard focus. JUCE's caret
    keeps its 380 ms blink timer running in every editor that has ever placed its caret,
    focused or not, and on a screen of entry fields those timers wake an idle window a dozen
    times a second to hide a caret that is already hidden. An editor places its caret again
    when it gains or loses the focus, so the blink starts and stops with the focus. */
class FocusCaret final : public juce::CaretComponent
{
public:
    explicit FocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** True while the blink timer runs. */
    bool isBlinking() const;

private:
    juce::Component* const focusOwner;
};
