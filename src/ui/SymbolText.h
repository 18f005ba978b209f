#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text with a few symbols (check marks, stars, crosses) that the Hangul face lacks. JUCE 7
    on Linux draws a missing glyph as a box instead of falling back to another face, so
    runs of such characters are drawn with a face that has them. */
namespace SymbolText
{
    /** The face used for characters the font's own typeface lacks. */
    inline constexpr const char* symbolFaceName = "DejaVu Sans";

    /** True when the typeface of @p font has a glyph of its own for @p c. */
    bool hasGlyph (const juce::Font& font, juce::juce_wchar c);

    /** Like Graphics::drawText (one line, ellipsis when too wide), with missing symbols
        drawn in the symbol face. */
    void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
               juce::Justification justification);
}
