#include "ui/FontFileTypeface.h"
#include "ui/KoreanFonts.h"
#include "ui/WidgetTestSupport.h"

using FontFileTypefaceTest = WidgetTest;

namespace
{
    juce::Image drawn (const juce::String& text, juce::Typeface::Ptr face, float height)
    {
        juce::Image image (juce::Image::RGB, 420, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (face).withHeight (height));
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft);
        return image;
    }
}

// The faster face lays out and draws every line as JUCE's own face of the same font:
// kerned Latin pairs, accents, Hangul, digits and units, in both Hangul styles and the
// monospaced face, at a hinted and a large size, pixel for pixel.
TEST_F (FontFileTypefaceTest, DrawsAsJucesOwnFace)
{
    ASSERT_TRUE (KoreanFonts::isAvailable()) << "fonts-nanum is not installed";
    const juce::String lines[] = {
        "AVATAR To Wa Yo LT P. F, 1/3 oct -12.5 dB 20 Hz",
        juce::String::fromUTF8 ("측정 결과 — 프론트 왼쪽 트위터 (극성 반전) café ±0.5 ms"),
        juce::String::fromUTF8 ("매뉴얼 모드로 시작 · 스윕 시작 · 녹음 재생"),
    };
    const std::pair<juce::String, juce::String> faces[] = {
        { KoreanFonts::sansName, "Regular" }, { KoreanFonts::sansName, "Bold" }, { KoreanFonts::monoName, "Regular" },
    };
    for (const auto& [name, style] : faces)
    {
        const juce::Font font (name, style, 14.0f);
        auto juces = juce::Typeface::createSystemTypefaceFor (font);
        auto reference = juce::Typeface::createSystemTypefaceFor (font);   // the one create() measures against
        ASSERT_NE (reference, nullptr);
        const auto faster = FontFileTypeface::create (font, *reference);
        ASSERT_NE (faster, nullptr) << name << " " << style;

        for (const auto& line : lines)
        {
            EXPECT_EQ (faster->getStringWidth (line), juces->getStringWidth (line)) << name << " " << style << ": " << line;
            juce::Array<int> glyphsA, glyphsB;
            juce::Array<float> xA, xB;
            faster->getGlyphPositions (line, glyphsA, xA);
            juces->getGlyphPositions (line, glyphsB, xB);
            EXPECT_EQ (glyphsA, glyphsB);
            EXPECT_EQ (xA, xB);
            for (const float height : { 11.0f, 31.0f })
            {
                const auto a = drawn (line, faster, height), b = drawn (line, juces, height);
                const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
                int differing = 0;
                for (int y = 0; y < a.getHeight(); ++y)
                    differing += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) da.lineStride) != 0 ? 1 : 0;
                EXPECT_EQ (differing, 0) << name << " " << style << " at " << height << ": " << line;
            }
        }
    }
}

// A family with no font file gives no face, so the caller keeps JUCE's.
TEST_F (FontFileTypefaceTest, NoFaceForAFamilyWithoutAFile)
{
    const juce::Font font ("No Such Family Sorvex", "Regular", 14.0f);
    auto reference = juce::Typeface::createSystemTypefaceFor (font);
    ASSERT_NE (reference, nullptr);
    EXPECT_EQ (FontFileTypeface::create (font, *reference), nullptr);
}
