/*
 * Measures and draws text in which some characters are missing from the font's typeface, by
 * splitting it into runs set alternately in the font and in a symbol face. hasGlyph judges single
 * characters and runsOf groups them. width adds up the runs' widths, and draw advances by the same
 * sums. drawFitted wraps and squeezes lines by width, then hands each one to draw. The state kept
 * between calls is hasGlyph's table of answers, guarded by a mutex.
 */
#include "ui/SymbolText.h"

#include "ui/FallbackTypeface.h"

#include <cmath>
#include <map>
#include <mutex>

namespace SymbolText
{
    bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
    {
        // ASCII counts as present without a check, which keeps plain text away from the lock and
        // the outlines.
        if (c < 0x80)
            return true;

        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return true;
        // Such a face takes what it lacks from the symbol face itself (and shares its
        // name with the bare face, so it must not share the bare face's answers below).
        if (dynamic_cast<FallbackTypeface*> (typeface.get()) != nullptr)
            return true;

        // A missing character gets the face's "not defined" glyph: the same outline as a
        // code point no face defines.
        static std::mutex lock;
        static std::map<std::pair<juce::String, juce::juce_wchar>, bool> known;
        const std::lock_guard<std::mutex> guard (lock);
        // The style is part of the key because the bold and regular faces of one family can differ
        // in what they contain. The font's height is left out, so one answer serves every size.
        const auto key = std::make_pair (typeface->getName() + "/" + typeface->getStyle(), c);
        if (const auto it = known.find (key); it != known.end())
            return it->second;
        const bool has = FallbackTypeface::outlineOf (*typeface, c) != FallbackTypeface::outlineOf (*typeface, 0x10fffd);
        known[key] = has;
        return has;
    }

    namespace
    {
        struct Run { juce::String text; bool symbol; };

        /** Runs of characters the font has and runs it lacks. */
        std::vector<Run> runsOf (const juce::Font& font, const juce::String& text)
        {
            // Neighbouring runs always differ in kind, and joined together they give the text
            // back. With a font lacking the check mark, "A✓✓B" becomes "A", "✓✓", "B". Empty text
            // gives no runs.
            std::vector<Run> runs;
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const bool symbol = ! hasGlyph (font, *p);
                if (runs.empty() || runs.back().symbol != symbol)
                    runs.push_back ({ {}, symbol });
                runs.back().text += juce::String::charToString (*p);
            }
            return runs;
        }
    }

    float width (const juce::Font& font, const juce::String& text)
    {
        const juce::Font symbolFont (symbolFaceName, font.getHeight(), font.getStyleFlags());
        float x = 0.0f;
        for (const auto& run : runsOf (font, text))
            x += (run.symbol ? symbolFont : font).getStringWidthFloat (run.text);
        return x;
    }

    void drawFitted (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                     juce::Justification justification, int maxLines, float minimumHorizontalScale)
    {
        // A non-empty area has a positive width, so the scale computed below is above zero and can
        // divide the row's width.
        if (area.isEmpty() || text.isEmpty())
            return;

        // Greedy word wrap; whatever is left beyond the last line joins it.
        juce::StringArray lines;
        juce::String line;
        for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;
            // A first word that is too wide stays on its line instead of leaving an empty one
            // before it. With maxLines 2 only one line can be broken off, and with 1 none.
            if (line.isNotEmpty() && width (font, candidate) > (float) area.getWidth() && lines.size() < maxLines - 1)
            {
                lines.add (line);
                line = word;
            }
            else
            {
                line = candidate;
            }
        }
        lines.add (line);

        const auto lineHeight = font.getHeight();
        const auto total = lineHeight * (float) lines.size();
        // Lines taller than the area overflow it: two 14 px lines centred in 20 px start 4 px
        // above its top.
        float top = (float) area.getY();
        if (justification.testFlags (juce::Justification::verticallyCentred))
            top += ((float) area.getHeight() - total) * 0.5f;
        else if (justification.testFlags (juce::Justification::bottom))
            top += (float) area.getHeight() - total;

        const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto row = juce::Rectangle<float> ((float) area.getX(), top + lineHeight * (float) i,
                                                     (float) area.getWidth(), lineHeight).toNearestInt();
            const float w = width (font, lines[i]);
            // In a width of 100, a line of 125 gets scale 0.8 and a row of 125, which covers 100
            // once scaled. If the minimum scale stops the squeeze earlier, the line is still wider
            // than its row and draw shortens it.
            const float scale = w > (float) area.getWidth() ? juce::jmax (minimumHorizontalScale, (float) area.getWidth() / w) : 1.0f;
            // Restores the transform after each line, so the scales don't multiply.
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale (scale, 1.0f, (float) area.getX(), 0.0f));
            draw (g, lines[i], font, row.withWidth ((int) std::ceil ((float) row.getWidth() / scale)), horizontal);
        }
    }

    void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
               juce::Justification justification)
    {
        const auto runs = runsOf (font, text);

        if (runs.size() <= 1 && (runs.empty() || ! runs.front().symbol))
        {
            g.setFont (font);
            g.drawText (text, area, justification, true);
            return;
        }

        // The runs are laid out from the origin first, since their total width is needed before
        // they can be aligned.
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
            // Symbols are dropped even if the remaining text then fits, and text made only of
            // symbols draws nothing. Trimming removes the space a leading or trailing symbol
            // leaves behind.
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

        // The font's own metrics place both faces on one baseline. Centred at y 50 with ascent 12
        // and descent 4, it lies at 54, so the text spans 42 to 58.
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
