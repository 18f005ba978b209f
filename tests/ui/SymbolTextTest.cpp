#include "ui/SymbolText.h"
#include "ui/WidgetTestSupport.h"

using SymbolTextTest = WidgetTest;

TEST_F (SymbolTextTest, FindsWhatTheHangulFaceLacks)
{
    const juce::Font font (15.0f, juce::Font::plain);
    for (const auto c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0xac00 /* 가 */, (juce::juce_wchar) 0x00b7 })
        EXPECT_TRUE (SymbolText::hasGlyph (font, c)) << (int) c;
    for (const auto c : { (juce::juce_wchar) 0x2713 /* ✓ */, (juce::juce_wchar) 0x2726 /* ✦ */ })
        EXPECT_FALSE (SymbolText::hasGlyph (font, c)) << (int) c;
    EXPECT_TRUE (SymbolText::hasGlyph (juce::Font (SymbolText::symbolFaceName, 15.0f, juce::Font::plain), 0x2713));
}

TEST_F (SymbolTextTest, SymbolsDrawInTheSymbolFace)
{
    const auto render = [] (auto paint)
    {
        juce::Image image (juce::Image::RGB, 120, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        paint (g);
        return image;
    };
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
    const auto boxed = render ([&] (juce::Graphics& g) { g.setFont (font); g.drawText (check, area, juce::Justification::centredLeft); });
    EXPECT_TRUE (same (mixed, direct));
    EXPECT_FALSE (same (mixed, boxed));

    // Text the face has draws exactly as drawText does.
    const auto label = juce::String::fromUTF8 ("3. 시간");
    EXPECT_TRUE (same (render ([&] (juce::Graphics& g) { SymbolText::draw (g, label, font, area, juce::Justification::centred); }),
                       render ([&] (juce::Graphics& g) { g.setFont (font); g.drawText (label, area, juce::Justification::centred); })));
}
