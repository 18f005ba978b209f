#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Controls shared by the level-matching and speaker-level panels. */
namespace LevelPanelControls
{
    /** "출력: 전체" (id 1) and outputs 1 to 8 (ids 2 to 9), all selected, with the tooltip. */
    void setUpOutputBox (juce::ComboBox& box);

    /** The output index of a selected item id: -1 (every output) for id 1 or none. */
    int outputForItem (int itemId) noexcept;

    /** The item id that shows an output index. */
    int itemForOutput (int output) noexcept;

    /** A play button that stops what plays (red) or offers to play (a choice). */
    void showPlayButton (juce::TextButton& button, bool playing, const juce::String& text);

    /** A level in dBFS with one decimal, "--" at or below -119 dB (never measured). */
    juce::String levelText (float levelDb);

    /** Fraction of a -60 … 0 dBFS bar. */
    float barFraction (float levelDb) noexcept;
}
