#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A font file's glyphs drawn exactly as JUCE 7's own FreeType typeface draws them (the
    same outlines, advances, ascent and kerning pairs), with its kerning found faster.

    JUCE's typeface, for every character it loads, asks FreeType for the kerning of that
    glyph against every character of the font: some 15,000 lookups per Hangul syllable,
    about half a millisecond each, which made the first screens' text cost more than
    drawing them. This one reads the font's kerning table once and asks FreeType only for
    the pairs the table lists, so the same pairs with the same values are added. A font
    whose kerning table it cannot read takes JUCE's way for each glyph. */
class FontFileTypeface final : public juce::CustomTypeface
{
public:
    /** The face of @p font's family and style from the same file JUCE opens for it, or
        nullptr when no such file is found or it does not measure as @p reference (JUCE's
        own typeface of the font) does; the caller then keeps JUCE's. */
    static juce::Typeface::Ptr create (const juce::Font& font, juce::Typeface& reference);

    ~FontFileTypeface() override;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Face;
    explicit FontFileTypeface (std::unique_ptr<Face>);
    std::unique_ptr<Face> face;
};
