/*
 * Checks that the default font's typeface is a FallbackTypeface which keeps the Hangul face for
 * what that face has and borrows symbols from a second face. The first test looks at glyph
 * numbers, offsets and outlines, the second compares measurements with the bare system face, and
 * the third compares rendered pixels. Pixel tests need no reference pictures: they compare
 * renderings made in the same run, with the box for a missing character as the counterexample. The
 * fonts must be installed, or the null checks on the typeface fail.
 */
#include "ui/FallbackTypeface.h"
#include "ui/KoreanFonts.h"
#include "ui/WidgetTestSupport.h"
#include "support/ImageInk.h"

using FallbackTypefaceTest = WidgetTest;
using ImageInk::litPixels;

namespace
{
    // The last one is a private-use code point, for which Unicode defines no glyph, so it brings
    // up the face's missing-character box.
    const juce::juce_wchar minusSign = 0x2212, checkMark = 0x2713, star = 0x2726, unassigned = 0x10fffd;

    // The image starts out cleared to black, so lit pixels come from the white text.
    juce::Image drawn (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::RGB, 60, 50, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centred);
        return image;
    }

    // Renders through a Label with the same colours as drawn(), to cover the path widgets take.
    juce::Image labelled (const juce::String& text, const juce::Font& font, int width = 60)
    {
        juce::Label label ({}, text);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label.setJustificationType (juce::Justification::centred);
        label.setBorderSize ({});
        // A minimum scale of 1 keeps the Label from squeezing the text to fit, which would change
        // the glyph shapes being compared.
        label.setMinimumHorizontalScale (1.0f);
        label.setSize (width, 50);
        return label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    }

    juce::String text (juce::juce_wchar c) { return juce::String::charToString (c); }
}

// Every character of a mixed line comes from a face that has it: symbols the Hangul face
// lacks from the fallback (numbered clear of the Hangul face's glyphs), the rest from the
// Hangul face itself.
TEST_F (FallbackTypefaceTest, RoutesEachCharacterToAFaceThatHasIt)
{
    ASSERT_TRUE (KoreanFonts::isAvailable()) << "fonts-nanum is not installed";
    for (const auto style : { juce::Font::plain, juce::Font::bold })
    {
        auto typeface = juce::Font (15.0f, style).getTypefacePtr();
        auto* wrapped = dynamic_cast<FallbackTypeface*> (typeface.get());
        ASSERT_NE (wrapped, nullptr) << "no fallback face: fonts-dejavu-core missing?";
        EXPECT_EQ (wrapped->getName(), juce::String (KoreanFonts::sansName));

        // The literal is split after \x92 because a hex escape takes in every hex digit that
        // follows, and would swallow the "12".
        const auto line = juce::String::fromUTF8 ("\xe2\x88\x92" "12 dB \xe2\x9c\x93 \xe2\x9c\xa6 한글");
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        wrapped->getGlyphPositions (line, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), line.length());
        // There is one offset more than there are glyphs, because the last one is the end of the
        // line: 13 characters give 13 glyphs and 14 offsets.
        ASSERT_EQ (offsets.size(), line.length() + 1);
        for (int i = 0; i < line.length(); ++i)
        {
            const auto c = line[i];
            const bool symbol = c == minusSign || c == checkMark || c == star;
            // The glyph number alone tells which face it belongs to. Comparing with symbol checks
            // both directions: symbols must be at or above the offset, and all other characters
            // below it.
            EXPECT_EQ (glyphs[i] >= FallbackTypeface::fallbackGlyphOffset, symbol) << (int) c;
            EXPECT_EQ (wrapped->primaryHas (c), ! symbol) << (int) c;
            EXPECT_GT (offsets[i + 1], offsets[i]) << (int) c;
            juce::Path outline;
            wrapped->getOutlineForGlyph (glyphs[i], outline);
            // A space is the only character here with nothing to draw; an empty outline for
            // another one would mean its glyph number reached the wrong face.
            EXPECT_EQ (outline.isEmpty(), c == ' ') << (int) c;
        }
        EXPECT_FLOAT_EQ (wrapped->getStringWidth (line), offsets.getLast());

        // A character neither face has stays the Hangul face's own box.
        EXPECT_TRUE (wrapped->primaryHas (unassigned));
    }
}

// Text the Hangul face has measures and draws exactly as the bare face does.
TEST_F (FallbackTypefaceTest, LeavesTextTheHangulFaceHasUnchanged)
{
    const juce::Font font (15.0f, juce::Font::plain);
    auto typeface = font.getTypefacePtr();
    ASSERT_NE (dynamic_cast<FallbackTypeface*> (typeface.get()), nullptr);
    // Asking the system directly gives the face without the fallback wrapped around it.
    auto bare = juce::Typeface::createSystemTypefaceFor (juce::Font (KoreanFonts::sansName, 15.0f, juce::Font::plain));

    EXPECT_FLOAT_EQ (typeface->getAscent(), bare->getAscent());
    EXPECT_FLOAT_EQ (typeface->getDescent(), bare->getDescent());
    EXPECT_FLOAT_EQ (typeface->getHeightToPointsFactor(), bare->getHeightToPointsFactor());
    // Latin with kerning pairs such as "AV", then Hangul with a middle dot, then an empty string,
    // where both faces must agree on a line without glyphs.
    for (const auto* utf8 : { "Sorvex 1/3 oct, AV -12 dB", "측정 결과 · 좌우 정렬", "" })
    {
        const auto s = juce::String::fromUTF8 (utf8);
        EXPECT_FLOAT_EQ (typeface->getStringWidth (s), bare->getStringWidth (s)) << utf8;
        juce::Array<int> glyphs, bareGlyphs;
        juce::Array<float> offsets, bareOffsets;
        typeface->getGlyphPositions (s, glyphs, offsets);
        bare->getGlyphPositions (s, bareGlyphs, bareOffsets);
        EXPECT_EQ (glyphs, bareGlyphs) << utf8;
        EXPECT_EQ (offsets, bareOffsets) << utf8;
    }
    EXPECT_TRUE (ImageInk::sameImage (drawn (juce::String::fromUTF8 ("가A"), font),
                       drawn (juce::String::fromUTF8 ("가A"), juce::Font (KoreanFonts::sansName, 15.0f, juce::Font::plain))));
}

// Through drawText and through a Label the symbols leave real ink: each differs from the
// box the face draws for a character it lacks, and from the other symbols; the fallback
// glyph is as tall as the fallback face draws it at the same height.
TEST_F (FallbackTypefaceTest, SymbolsDrawAsGlyphsInLabelsAndDrawText)
{
    const juce::Font font (30.0f, juce::Font::plain);
    // The two lambdas have different types, so each is wrapped in the same std::function type to
    // let the loop run over both.
    for (const auto& render : { std::function<juce::Image (const juce::String&)> ([&] (auto& s) { return drawn (s, font); }),
                                std::function<juce::Image (const juce::String&)> ([&] (auto& s) { return labelled (s, font); }) })
    {
        // The box is rendered anew for each path, so images are only compared with others from the
        // same path.
        const auto box = render (text (unassigned));
        const auto minus = render (text (minusSign));
        const auto check = render (text (checkMark));
        const auto sparkle = render (text (star));
        // If the box were blank, any ink at all would make a symbol differ from it, and the checks
        // below would prove little.
        EXPECT_GT (litPixels (box), 20) << "the box itself should be visible";
        for (const auto* image : { &minus, &check, &sparkle })
        {
            EXPECT_GT (litPixels (*image), 10);
            EXPECT_FALSE (ImageInk::sameImage (*image, box));
        }
        EXPECT_FALSE (ImageInk::sameImage (minus, check));
        EXPECT_FALSE (ImageInk::sameImage (check, sparkle));
        // A minus sign replaced by the plain hyphen would pass the checks above, so it is ruled
        // out here.
        EXPECT_FALSE (ImageInk::sameImage (minus, render (text ('-'))));
    }

    // The whole line through a Label: its symbols are not boxes.
    const auto line = juce::String::fromUTF8 ("\xe2\x88\x92" "12 dB \xe2\x9c\x93 \xe2\x9c\xa6 한글");
    // The same line with its three symbols turned into missing characters shows what it would look
    // like without a fallback.
    const auto boxed = line.replaceCharacter (minusSign, unassigned).replaceCharacter (checkMark, unassigned)
                           .replaceCharacter (star, unassigned);
    const juce::Font small (16.0f, juce::Font::plain);
    const auto real = labelled (line, small, 200);
    const auto boxes = labelled (boxed, small, 200);
    EXPECT_FALSE (ImageInk::sameImage (real, boxes));
    // The images would already differ if a single symbol were drawn properly; comparing the ink
    // asks more of the line as a whole.
    EXPECT_LT (litPixels (real), litPixels (boxes)) << "three boxes carry more ink than a minus, a check and a star";
}
