#include "ui/ButtonStyles.h"

namespace
{
    void colour (juce::TextButton& button, juce::uint32 off, juce::uint32 textOff, juce::uint32 on, juce::uint32 textOn)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (on));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
        button.repaint();
    }

    constexpr juce::uint32 white = 0xffffffff;
}

void stylePrimaryButton (juce::TextButton& button)
{
    colour (button, 0xff1592c8, white, 0xff1592c8, white);
}

void styleDangerButton (juce::TextButton& button)
{
    colour (button, 0xffff5d6c, white, 0xffff5d6c, white);
}

void styleStartStopButton (juce::TextButton& button)
{
    button.setClickingTogglesState (true);
    colour (button, 0xff1592c8, white, 0xffff5d6c, white);
}

void styleChoiceButton (juce::TextButton& button)
{
    button.setClickingTogglesState (true);
    colour (button, 0xff0d5e81, 0xff5db3d9, 0xff1592c8, white);
}
