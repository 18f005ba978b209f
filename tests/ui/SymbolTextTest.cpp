/*
 * Checks that Hangul text and symbols the Hangul face lacks can be drawn together, by rendering
 * into small cleared images and comparing pixels or measuring ink. The first test settles which
 * glyphs the faces hold, and the drawing tests build on that answer. Fonts made without a name
 * resolve through the default look-and-feel that the fixture installs, so the results depend on
 * its set-up.
 */
#include "ui/SymbolText.h"
#include "ui/KoreanFonts.h"
#include "ui/WidgetTestSupport.h"

using SymbolTextTest = WidgetTest;

TEST_F (SymbolTextTest, FindsWhatTheHangulFaceLacks)
{
    // The bare Hangul face, not the default font (whose typeface already falls back).
    const juce::Font font (KoreanFonts::sansName, 15.0f, juce::Font::plain);
    // The casts give the list one element type, without which auto could not deduce it. A failure
    // prints the code point as a decimal number, 44032 for 0xac00.
    for (const auto c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0xac00 /* 가 */, (juce::juce_wchar) 0x00b7 })
        EXPECT_TRUE (SymbolText::hasGlyph (font, c)) << (int) c;
    // The check mark must be missing here for the drawing test below to mean anything: it relies
    // on the bare face failing to draw it.
    for (const auto c : { (juce::juce_wchar) 0x2713 /* ✓ */, (juce::juce_wchar) 0x2726 /* ✦ */ })
        EXPECT_FALSE (SymbolText::hasGlyph (font, c)) << (int) c;
    EXPECT_TRUE (SymbolText::hasGlyph (juce::Font (SymbolText::symbolFaceName, 15.0f, juce::Font::plain), 0x2713));
    EXPECT_TRUE (SymbolText::hasGlyph (juce::Font (15.0f, juce::Font::plain), 0x2713));
}

// Draws U+2713 five ways and takes the symbol face used directly as the reference. Three of the
// others must match it to the pixel, and plain drawText with the bare Hangul face must not.
TEST_F (SymbolTextTest, SymbolsDrawInTheSymbolFace)
{
    const auto render = [] (auto paint)
    {
        // Cleared to black, so pixels outside the glyphs are equal in every picture and the
        // comparison sees just the drawn text.
        juce::Image image (juce::Image::RGB, 120, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        paint (g);
        return image;
    };
    // Walks the size of the first image, so both must be equally large; render makes them all 120
    // by 30.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const juce::Font font (14.0f, juce::Font::bold);
    const juce::Font symbolFont (SymbolText::symbolFaceName, 14.0f, juce::Font::bold);
    const juce::Rectangle<int> area (0, 0, 120, 30);
    const auto check = juce::String::charToString (0x2713);

    const auto mixed = render ([&] (juce::Graphics& g) { SymbolText::draw (g, check, font, area, juce::Justification::centredLeft); });
    const auto direct = render ([&] (juce::Graphics& g) { g.setFont (symbolFont); g.drawText (check, area, juce::Justification::centredLeft); });
    const auto plain = render ([&] (juce::Graphics& g) { g.setFont (font); g.drawText (check, area, juce::Justification::centredLeft); });
    const juce::Font bare (KoreanFonts::sansName, 14.0f, juce::Font::bold);
    const auto boxed = render ([&] (juce::Graphics& g) { SymbolText::draw (g, check, bare, area, juce::Justification::centredLeft); });
    const auto bareBox = render ([&] (juce::Graphics& g) { g.setFont (bare); g.drawText (check, area, juce::Justification::centredLeft); });
    EXPECT_TRUE (same (mixed, direct));
    EXPECT_TRUE (same (plain, direct));
    EXPECT_TRUE (same (boxed, direct)) << "the bare face still gets the symbol";
    // Guards the matches above: if the bare face gave the same picture by itself, they would not
    // show that the symbol face was used.
    EXPECT_FALSE (same (bareBox, direct));

    // Text the face has draws exactly as drawText does.
    const auto label = juce::String::fromUTF8 ("3. 시간");
    EXPECT_TRUE (same (render ([&] (juce::Graphics& g) { SymbolText::draw (g, label, font, area, juce::Justification::centred); }),
                       render ([&] (juce::Graphics& g) { g.setFont (font); g.drawText (label, area, juce::Justification::centred); })));
}

TEST_F (SymbolTextTest, FittedTextWrapsSqueezesAndKeepsSymbols)
{
    const juce::Font font (14.0f, juce::Font::plain);
    const auto render = [&] (const juce::String& text, juce::Rectangle<int> area, int lines, float scale)
    {
        juce::Image image (juce::Image::RGB, 200, 60, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        SymbolText::drawFitted (g, text, font, area, juce::Justification::centredLeft, lines, scale);
        return image;
    };
    // Counts the rows from top up to, but not including, bottom that hold a pixel brighter than
    // half. The break leaves the row at its first such pixel, so a row counts once.
    const auto inkRows = [] (const juce::Image& image, int top, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f) { ++n; break; }
        return n;
    };
    // Gives the rightmost column with a bright pixel, or 0 when there is none.
    const auto inkRight = [] (const juce::Image& image)
    {
        int right = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    right = std::max (right, x);
        return right;
    };

    // A minus sign (U+2212) draws as the symbol face draws it, not as a box.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92" "6.0 dB");
    juce::Image direct (juce::Image::RGB, 200, 60, true);
    {
        juce::Graphics g (direct);
        g.setColour (juce::Colours::white);
        SymbolText::draw (g, minus, font, { 0, 0, 200, 60 }, juce::Justification::centredLeft);
    }
    // One line at full scale leaves nothing to wrap or squeeze, so the result must equal draw in
    // the same area. ASSERT stops at the first differing pixel instead of reporting up to 12000.
    const auto fitted = render (minus, { 0, 0, 200, 60 }, 1, 1.0f);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (fitted.getPixelAt (x, y), direct.getPixelAt (x, y));

    // Too wide for one line: two lines when allowed, else one line squeezed into the width.
    const auto text = juce::String::fromUTF8 ("가장 큰 차이가 좁고 깊은 딥이에요");
    const auto two = render (text, { 0, 0, 120, 60 }, 2, 0.9f);
    EXPECT_GT (inkRows (two, 0, 30), 0);
    EXPECT_GT (inkRows (two, 30, 60), 0);
    // The area ends at column 119; the limit of 121 leaves two columns for glyph edges that spill
    // over.
    EXPECT_LE (inkRight (two), 121);
    const auto squeezed = render (text, { 0, 0, 190, 60 }, 1, 0.5f);
    // The middle band, rows 20 to 39, is left out of the count: a single line centred in 60 rows
    // lies there.
    EXPECT_EQ (inkRows (squeezed, 0, 20) + inkRows (squeezed, 40, 60), 0) << "one centred line";
    EXPECT_LE (inkRight (squeezed), 191);
}
