/*
 * Gives text buttons their role by writing fill and text colours for the off and on states through
 * one shared helper. Two of the roles also make the button toggle on click, so its on colours come
 * into play.
 */
#include "ui/ButtonStyles.h"

#include "ui/Theme.h"

namespace
{
    void colour (juce::TextButton& button, juce::Colour off, juce::Colour textOff, juce::Colour on, juce::Colour textOn)
    {
        button.setColour (juce::TextButton::buttonColourId, off);
        button.setColour (juce::TextButton::textColourOffId, textOff);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOnId, textOn);
        button.repaint();
    }
}

void stylePrimaryButton (juce::TextButton& button)
{
    // The off and on pairs match, so the button looks the same whatever its toggle state.
    colour (button, Theme::accent, Theme::white, Theme::accent, Theme::white);
}

void styleDangerButton (juce::TextButton& button)
{
    colour (button, Theme::bad, Theme::white, Theme::bad, Theme::white);
}

void styleStartStopButton (juce::TextButton& button)
{
    button.setClickingTogglesState (true);
    colour (button, Theme::accent, Theme::white, Theme::bad, Theme::white);
}

void styleChoiceButton (juce::TextButton& button)
{
    // Toggling alone does not make choices exclusive; that takes a radio group or the caller.
    button.setClickingTogglesState (true);
    colour (button, Theme::accentDeep, Theme::accentSoft, Theme::accent, Theme::white);
}
