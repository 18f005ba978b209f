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

    /** Width of @p text as draw() lays it out, symbols in the symbol face. */
    float width (const juce::Font& font, const juce::String& text);

    /** Like Graphics::drawFittedText: words wrap onto at most @p maxLines lines, a line
        too wide is squeezed horizontally down to @p minimumHorizontalScale, and missing
        symbols are drawn in the symbol face. */
    void drawFitted (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                     juce::Justification justification, int maxLines, float minimumHorizontalScale);
}
