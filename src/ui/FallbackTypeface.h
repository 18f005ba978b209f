#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <unordered_map>

/** A typeface that draws each character from its primary face when that face has it and
    from a fallback face otherwise. JUCE 7 on Linux draws a character the face lacks as a
    box; this closes that gap once for every text drawn through the look-and-feel.

    Both faces work in JUCE's unit-height space, so fallback glyphs come out at the primary
    face's size; ascent, descent and point factor are the primary face's. Fallback glyph
    numbers are moved up by fallbackGlyphOffset so the two ranges never collide. */
class FallbackTypeface final : public juce::Typeface
{
public:
    static constexpr int fallbackGlyphOffset = 0x40000000;

    FallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** The outline @p typeface draws for @p c: a character the face lacks gets its "not
        defined" glyph, the same outline as a code point no face defines. Compared as a
        path, not as text: writing every point's numbers out cost more than loading the
        glyph, once for each new Hangul syllable on screen. */
    static juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c);

    /** True when the primary face has a glyph of its own for @p c. */
    bool primaryHas (juce::juce_wchar c);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    juce::Typeface::Ptr primary, fallback;
    std::mutex lock;
    std::unordered_map<juce::juce_wchar, bool> known;
    juce::Path primaryMissing, fallbackMissing;

    struct Run { juce::String text; bool primary; };
    std::vector<Run> runsOf (const juce::String& text);
};
