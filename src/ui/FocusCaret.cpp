#include "ui/FocusCaret.h"

namespace
{
    // The blink timer is a private base of juce::CaretComponent; an explicit conversion
    // reaches it (the language allows it for an unambiguous base, accessible or not).
    juce::Timer& blinkTimer (juce::CaretComponent& caret) { return *((juce::Timer*) &caret); }
}

FocusCaret::FocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), focusOwner (keyFocusOwner)
{
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    juce::CaretComponent::setCaretPosition (characterArea);
    if (focusOwner != nullptr && ! focusOwner->hasKeyboardFocus (false))
    {
        blinkTimer (*this).stopTimer();
        setVisible (false);
    }
}

bool FocusCaret::isBlinking() const
{
    return blinkTimer (const_cast<FocusCaret&> (*this)).isTimerRunning();
}
