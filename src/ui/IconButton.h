#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with a small line icon left of its text; icon and text are centred
    together. The owner may change icon at any time and repaint. */
class IconButton : public juce::TextButton
{
public:
    enum Icon { none = 0, reset = 1, add = 2, play = 3, stop = 4, link = 5 };

    IconButton (const juce::String& buttonText, int iconKind);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int icon = none;

private:
    static void drawIcon (juce::Graphics&, int kind, float x, float h);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
