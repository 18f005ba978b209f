#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/* The fixed colour roles of text buttons. None of these colours is the theme's default
   button fill, so the look-and-feel draws the buttons without an outline. */

/** Main action: accent blue with white text. */
void stylePrimaryButton (juce::TextButton& button);

/** Destructive action: red with white text. */
void styleDangerButton (juce::TextButton& button);

/** Run/stop toggle: blue while off, red while on (running); toggles on click. */
void styleStartStopButton (juce::TextButton& button);

/** One of several exclusive choices: dark blue with light blue text, accent with white
    text when chosen; toggles on click. */
void styleChoiceButton (juce::TextButton& button);
