#include "ui/FallbackTypeface.h"

juce::Path FallbackTypeface::outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path path;
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs[0], path);
    return path;
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr fallbackFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)), fallback (std::move (fallbackFace))
{
    primaryMissing = outlineOf (*primary, 0x10fffd);
    if (fallback != nullptr)
        fallbackMissing = outlineOf (*fallback, 0x10fffd);
}

bool FallbackTypeface::primaryHas (juce::juce_wchar c)
{
    if (c < 0x80 || fallback == nullptr)
        return true;

    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = known.find (c); it != known.end())
        return it->second;
    // What neither face has stays the primary face's own box.
    const bool has = outlineOf (*primary, c) != primaryMissing || outlineOf (*fallback, c) == fallbackMissing;
    known[c] = has;
    return has;
}

std::vector<FallbackTypeface::Run> FallbackTypeface::runsOf (const juce::String& text)
{
    std::vector<Run> runs;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const bool inPrimary = primaryHas (*p);
        if (runs.empty() || runs.back().primary != inPrimary)
            runs.push_back ({ {}, inPrimary });
        runs.back().text += juce::String::charToString (*p);
    }
    return runs;
}

float FallbackTypeface::getAscent() const                { return primary->getAscent(); }
float FallbackTypeface::getDescent() const               { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const  { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const                  { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    for (const auto& run : runsOf (text))
        width += (run.primary ? primary : fallback)->getStringWidth (run.text);
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;
    for (const auto& run : runsOf (text))
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (run.primary ? primary : fallback)->getGlyphPositions (run.text, runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (run.primary ? runGlyphs[i] : runGlyphs[i] + fallbackGlyphOffset);
            xOffsets.add (x + runOffsets[i + 1]);
        }
        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (glyphNumber >= fallbackGlyphOffset)
        return fallback->getOutlineForGlyph (glyphNumber - fallbackGlyphOffset, path);
    return primary->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (glyphNumber >= fallbackGlyphOffset)
        return fallback->getEdgeTableForGlyph (glyphNumber - fallbackGlyphOffset, transform, fontHeight);
    return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
