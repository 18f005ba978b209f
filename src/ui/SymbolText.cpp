#include "ui/SymbolText.h"

#include <map>
#include <mutex>

namespace SymbolText
{
    namespace
    {
        juce::String outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            juce::Path path;
            if (glyphs.size() == 1)
                typeface.getOutlineForGlyph (glyphs[0], path);
            return path.toString();
        }
    }

    bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
    {
        if (c < 0x80)
            return true;

        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return true;

        // A missing character gets the face's "not defined" glyph: the same outline as a
        // code point no face defines.
        static std::mutex lock;
        static std::map<std::pair<juce::String, juce::juce_wchar>, bool> known;
        const std::lock_guard<std::mutex> guard (lock);
        const auto key = std::make_pair (typeface->getName() + "/" + typeface->getStyle(), c);
        if (const auto it = known.find (key); it != known.end())
            return it->second;
        const bool has = outlineOf (*typeface, c) != outlineOf (*typeface, 0x10fffd);
        known[key] = has;
        return has;
    }

    void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
               juce::Justification justification)
    {
        // Split into runs of characters the font has and runs it lacks.
        struct Run { juce::String text; bool symbol; };
        std::vector<Run> runs;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const bool symbol = ! hasGlyph (font, *p);
            if (runs.empty() || runs.back().symbol != symbol)
                runs.push_back ({ {}, symbol });
            runs.back().text += juce::String::charToString (*p);
        }

        if (runs.size() <= 1 && (runs.empty() || ! runs.front().symbol))
        {
            g.setFont (font);
            g.drawText (text, area, justification, true);
            return;
        }

        const juce::Font symbolFont (symbolFaceName, font.getHeight(), font.getStyleFlags());
        juce::GlyphArrangement glyphs;
        float x = 0.0f;
        for (const auto& run : runs)
        {
            const auto& f = run.symbol ? symbolFont : font;
            glyphs.addLineOfText (f, run.text, x, 0.0f);
            x += f.getStringWidthFloat (run.text);
        }

        if (x > (float) area.getWidth())
        {
            // Too wide: the plain text alone, shortened as drawText does.
            juce::String plain;
            for (const auto& run : runs)
                if (! run.symbol)
                    plain += run.text;
            g.setFont (font);
            g.drawText (plain.trim(), area, justification, true);
            return;
        }

        float left = (float) area.getX();
        if (justification.testFlags (juce::Justification::horizontallyCentred))
            left += ((float) area.getWidth() - x) * 0.5f;
        else if (justification.testFlags (juce::Justification::right))
            left += (float) area.getWidth() - x;

        float baseline;
        if (justification.testFlags (juce::Justification::top))
            baseline = (float) area.getY() + font.getAscent();
        else if (justification.testFlags (juce::Justification::bottom))
            baseline = (float) area.getBottom() - font.getDescent();
        else
            baseline = (float) area.getCentreY() + (font.getAscent() - font.getDescent()) * 0.5f;

        glyphs.draw (g, juce::AffineTransform::translation (left, baseline));
    }
}
