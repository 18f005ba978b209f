/*
 * Turns the drawing calls of a page painter into PDF content-stream operators. paintContent()
 * hands the painter a Graphics whose context appends to a string; rectangles, lines and paths all
 * end in fillPath(), and the clip calls that add a path end in clip(). Paths are written in page
 * coordinates, already transformed, so the stream's own matrix changes only inside the q and Q
 * around a picture or glyph. Pictures, glyph forms and alpha levels are registered in the
 * document, and the stream refers to them by name. The state stack here must move in step with the
 * stream's q and Q.
 */
#include "docs/PdfVector.h"

#include "ui/Theme.h"

#include <cmath>

namespace PdfVector
{
    namespace
    {
        // Tiled-image fills and pictures that cannot be encoded print as this one grey.
        const juce::Colour standInGrey { 0xff808080 };

        // One level of the state stack. The transform leads from the painter's coordinates to the
        // page's, while clipBounds is kept in page coordinates and is a box around the real clip,
        // which may be smaller.
        struct SavedState
        {
            juce::AffineTransform transform;
            juce::FillType fill { Theme::black };
            float opacity = 1.0f;
            juce::Font font;
            juce::Rectangle<float> clipBounds;
        };

        /** The drawing context behind the Graphics a page painter receives: every call
            changes the state, or appends content-stream operators, or registers glyph
            forms, pictures and alpha levels in the document. Nothing is rasterised and
            nothing is stroked: lines and outlines arrive here as filled paths. */
        class Context final : public juce::LowLevelGraphicsContext
        {
        public:
            Context (Document& documentToUse, std::string& contentToAppend, juce::Rectangle<float> page)
                : document (documentToUse), content (contentToAppend)
            {
                // The bottom level, clipped to the page. It has no q in the stream and is never
                // popped, so state() can rely on a level being there.
                SavedState initial;
                initial.clipBounds = page;
                stack.push_back (initial);
            }

            bool isVectorDevice() const override    { return true; }

            void setOrigin (juce::Point<int> o) override
            {
                auto& t = state().transform;
                // The shift applies before the existing transform, in the painter's units: under a
                // scale of 2, moving the origin by 10 moves it 20 on the page.
                t = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (t);
            }

            void addTransform (const juce::AffineTransform& t) override
            {
                state().transform = t.followedBy (state().transform);
            }

            float getPhysicalPixelScaleFactor() override
            {
                // The root of the area scale, so uneven scaling is averaged (2 by 8 gives 4). The
                // absolute value keeps a mirrored transform from giving the root a negative
                // number.
                const auto& t = state().transform;
                return std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
            }

            bool clipToRectangle (const juce::Rectangle<int>& r) override
            {
                juce::Path p;
                p.addRectangle (r.toFloat());
                // "W n" intersects the stream's clip with the path and then ends the path without
                // painting it.
                clip (p, {}, "W n\n");
                return ! isClipEmpty();
            }

            bool clipToRectangleList (const juce::RectangleList<int>& list) override
            {
                juce::Path p;
                for (const auto& r : list)
                    p.addRectangle (r.toFloat());
                clip (p, {}, "W n\n");
                return ! isClipEmpty();
            }

            void excludeClipRectangle (const juce::Rectangle<int>& r) override
            {
                // What stays visible is the current clip less the rectangle: an even-odd
                // pair of both, in the painter's coordinates. The bounds do not shrink.
                const auto& s = state();
                juce::Path p;
                p.setUsingNonZeroWinding (false);
                // Points in both rectangles are counted twice and fall out under the even-odd
                // rule. A part of r outside the clip bounds is counted once, but the clip already
                // in force hides it.
                p.addRectangle (s.clipBounds.transformedBy (s.transform.inverted()));
                p.addRectangle (r.toFloat());
                appendPath (content, p, s.transform);
                content += "W* n\n";
            }

            void clipToPath (const juce::Path& path, const juce::AffineTransform& t) override
            {
                clip (path, t, path.isUsingNonZeroWinding() ? "W n\n" : "W* n\n");
            }

            void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}

            bool clipRegionIntersects (const juce::Rectangle<int>& r) override
            {
                // Tests boxes only, so it may answer true where a curved clip hides everything.
                // Boxes that merely touch do not intersect.
                const auto box = r.toFloat().transformedBy (state().transform);
                const auto& c = state().clipBounds;
                return box.getWidth() > 0 && box.getHeight() > 0 && c.getWidth() > 0 && c.getHeight() > 0
                    && box.getX() < c.getRight() && c.getX() < box.getRight()
                    && box.getY() < c.getBottom() && c.getY() < box.getBottom();
            }

            juce::Rectangle<int> getClipBounds() const override
            {
                const auto& s = stack.back();
                // Taken back into the painter's coordinates and rounded outwards, so a painter
                // that skips what lies outside loses no partly visible edge.
                return s.clipBounds.transformedBy (s.transform.inverted()).getSmallestIntegerContainer();
            }

            bool isClipEmpty() const override
            {
                const auto& c = stack.back().clipBounds;
                return c.getWidth() <= 0 || c.getHeight() <= 0;
            }

            void saveState() override
            {
                // The copy takes all later changes, and restoreState() drops it together with the
                // stream's own state.
                stack.push_back (stack.back());
                content += "q\n";
            }

            void restoreState() override
            {
                // A restore without a matching save is ignored; writing its Q would leave the
                // stream's q and Q unbalanced.
                if (stack.size() <= 1)
                    return;
                stack.pop_back();
                content += "Q\n";
            }

            void beginTransparencyLayer (float opacity) override
            {
                saveState();
                // The layer is not drawn as a group: its opacity goes into the alpha of the marks
                // themselves. A layer of 0.5 inside another of 0.5 leaves 0.25.
                state().opacity *= opacity;
            }

            void endTransparencyLayer() override    { restoreState(); }

            void setFill (const juce::FillType& fill) override    { state().fill = fill; }
            void setOpacity (float opacity) override               { state().opacity = opacity; }
            void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

            void fillRect (const juce::Rectangle<int>& r, bool) override    { fillRect (r.toFloat()); }

            void fillRect (const juce::Rectangle<float>& r) override
            {
                juce::Path p;
                p.addRectangle (r);
                fillPath (p, {});
            }

            void fillRectList (const juce::RectangleList<float>& list) override
            {
                juce::Path p;
                for (const auto& r : list)
                    p.addRectangle (r);
                fillPath (p, {});
            }

            void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
            {
                // fillColour() also writes the colour, and must do so before the path: PDF allows
                // no colour or state operators between building a path and painting it. The empty
                // path is tested first so that it writes nothing.
                if (path.isEmpty() || ! fillColour())
                    return;
                appendPath (content, path, t.followedBy (state().transform));
                content += path.isUsingNonZeroWinding() ? "f\n" : "f*\n";
            }

            void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
            {
                if (! image.isValid())
                    return;

                const auto w = (float) image.getWidth(), h = (float) image.getHeight();
                const int index = document.addJpeg (image);
                if (index < 0)
                {
                    // A picture that cannot be encoded leaves a grey box in its place.
                    juce::Path box;
                    box.addRectangle (0.0f, 0.0f, w, h);
                    // fillPath() reads the fill from the state, so the grey is swapped in for one
                    // call and the painter's fill put back.
                    const auto saved = state().fill;
                    state().fill = juce::FillType (standInGrey);
                    fillPath (box, t);
                    state().fill = saved;
                    return;
                }

                // PDF draws a picture into the unit square with its top row at y = 1. This matrix
                // takes (0, 1) to (0, 0) and (1, 0) to (w, h), so the picture stands upright in
                // the painter's downward coordinates.
                const auto matrix = juce::AffineTransform (w, 0.0f, 0.0f, 0.0f, -h, h)
                                        .followedBy (t).followedBy (state().transform);
                // The q and Q confine the matrix and the alpha to this picture. Without them,
                // later paths, already in page coordinates, would be transformed a second time.
                content += "q\n";
                appendAlpha (state().opacity);
                content += "\n";
                appendTransform (matrix);
                content += "/I" + std::to_string (index) + " Do\nQ\n";
            }

            void drawLine (const juce::Line<float>& line) override
            {
                juce::Path p;
                // The thickness of 1 is in the painter's units, so the line grows and shrinks with
                // the transform like any other shape.
                p.addLineSegment (line, 1.0f);
                fillPath (p, {});
            }

            void setFont (const juce::Font& font) override    { state().font = font; }
            const juce::Font& getFont() override               { return state().font; }

            void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
            {
                // The colour is set outside the q below; the glyph form inherits it from the state
                // in which it is drawn.
                if (! fillColour())
                    return;

                const auto& font = state().font;
                auto typeface = font.getTypefacePtr();
                if (typeface == nullptr)
                    return;

                const int index = document.glyphForm (*typeface, glyphNumber);
                // A glyph whose form has no operators leaves no mark, so no reference to it is
                // written.
                if (document.getGlyphForms()[(size_t) index].operators.empty())
                    return;

                const float h = font.getHeight();
                // The form is scaled to the font: a height of 12 with a horizontal scale of 0.5
                // gives 6 across and 12 down.
                const auto matrix = juce::AffineTransform::scale (h * font.getHorizontalScale(), h)
                                        .followedBy (t).followedBy (state().transform);
                content += "q ";
                appendTransform (matrix);
                content += "/G" + std::to_string (index) + " Do Q\n";
            }

        private:
            // Both are references and must outlive the context, as they do in paintContent().
            Document& document;
            std::string& content;
            std::vector<SavedState> stack;

            SavedState& state()    { return stack.back(); }

            // Adds a path to the clip, in the stream and in clipBounds. The operator carries the
            // winding rule and must end the path.
            void clip (const juce::Path& path, const juce::AffineTransform& t, const char* op)
            {
                auto& s = state();
                const auto full = t.followedBy (s.transform);
                appendPath (content, path, full);
                content += op;

                // The bounds become the overlap of the old box and the path's box. With an old box
                // from 0 to 100, a path from 80 to 150 leaves 80 to 100; one starting at 120 gives
                // a width of -20, and so an empty clip.
                const auto box = path.getBounds().transformedBy (full);
                const auto& old = s.clipBounds;
                const float left = juce::jmax (old.getX(), box.getX());
                const float top = juce::jmax (old.getY(), box.getY());
                const float width = juce::jmin (old.getRight(), box.getRight()) - left;
                const float height = juce::jmin (old.getBottom(), box.getBottom()) - top;
                s.clipBounds = (width < 0 || height < 0) ? juce::Rectangle<float>()
                                                         : juce::Rectangle<float> (left, top, width, height);
            }

            // The one colour that stands for a whole gradient: its colour at position 0.5.
            static juce::Colour gradientMiddle (const juce::ColourGradient& gradient)
            {
                const int count = gradient.getNumColours();
                if (count < 2)
                    return count == 1 ? gradient.getColour (0) : juce::Colour();

                // Looks from the end for the last stop at or before the middle and blends towards
                // the next one. With stops at 0, 0.2 and 1, it starts from 0.2 and blends by 0.3 /
                // 0.8 = 0.375.
                for (int i = count - 1; i >= 0; --i)
                {
                    const double position = gradient.getColourPosition (i);
                    if (position > 0.5)
                        continue;
                    if (i == count - 1)
                        return gradient.getColour (i);
                    const double next = gradient.getColourPosition (i + 1);
                    const double span = next - position;
                    const float amount = span > 0.0 ? (float) ((0.5 - position) / span) : 0.0f;
                    return gradient.getColour (i).interpolatedWith (gradient.getColour (i + 1), amount);
                }
                // Reached when every stop lies beyond the middle.
                return gradient.getColour (0);
            }

            /** Writes the colour and alpha of the current fill; false when it is too
                transparent to leave a mark. */
            bool fillColour()
            {
                // Written anew for each fill or glyph and never remembered, because a Q may have
                // put an older colour back in the stream.
                const auto& s = state();
                juce::Colour colour;
                float alpha;
                if (s.fill.isGradient() || s.fill.isTiledImage())
                {
                    colour = s.fill.isGradient() ? gradientMiddle (*s.fill.gradient) : standInGrey;
                    alpha = s.fill.getOpacity() * colour.getFloatAlpha() * s.opacity;
                }
                else
                {
                    colour = s.fill.colour;
                    // For a plain colour the fill's opacity is the colour's own alpha, so it
                    // counts once: 0.5 under a state opacity of 0.5 gives 0.25, written as /A25.
                    alpha = colour.getFloatAlpha() * s.opacity;
                }

                // An 8-bit alpha of 1 is 0.0039 at full opacity and is dropped; 2 is 0.0078 and is
                // drawn.
                if (alpha <= 0.004f)
                    return false;

                appendNumber (content, colour.getRed() / 255.0);
                content += ' ';
                appendNumber (content, colour.getGreen() / 255.0);
                content += ' ';
                appendNumber (content, colour.getBlue() / 255.0);
                content += " rg ";
                appendAlpha (alpha);
                content += "\n";
                return true;
            }

            void appendAlpha (float alpha)
            {
                // Whole percents limit the document to 101 possible levels; 0.256 becomes /A26.
                // The level is registered here so that the name in the stream has something to
                // refer to.
                const int percent = juce::jlimit (0, 100, (int) std::lround (alpha * 100.0f));
                document.addAlphaLevel (percent);
                content += "/A" + std::to_string (percent) + " gs";
            }

            void appendTransform (const juce::AffineTransform& m)
            {
                // PDF lists a matrix column by column, hence mat10 before mat01; in row order a
                // rotation would turn the other way.
                for (float v : { m.mat00, m.mat10, m.mat01, m.mat11, m.mat02, m.mat12 })
                {
                    appendNumber (content, v);
                    content += ' ';
                }
                content += "cm ";
            }
        };
    }

    std::string paintContent (Document& document, juce::Rectangle<float> pageBounds,
                              const std::function<void (juce::Graphics&)>& paint)
    {
        // Declared outside the block, so the Graphics and the context that write to it are gone
        // before it is returned. An empty paint function gives an empty string.
        std::string content;
        {
            Context context (document, content, pageBounds);
            juce::Graphics g (context);
            if (paint)
                paint (g);
        }
        return content;
    }
}
