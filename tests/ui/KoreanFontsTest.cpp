#include "ui/KoreanFonts.h"
#include "ui/SorvexLookAndFeel.h"

#include "support/ImageInk.h"

#include <gtest/gtest.h>

using ImageInk::litPixels;
using ImageInk::sameImage;

namespace
{
    juce::Image render (const juce::String& text)
    {
        juce::Image image (juce::Image::RGB, 120, 60, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (40.0f));
        g.drawText (text, image.getBounds(), juce::Justification::centred);
        return image;
    }
}

// With the default face set, Hangul draws real glyphs: each syllable leaves ink, and two
// different syllables leave different ink (missing-glyph boxes would all look alike).
TEST (KoreanFonts, HangulDrawsAsGlyphs)
{
    ASSERT_TRUE (KoreanFonts::isAvailable()) << "fonts-nanum is not installed";

    juce::LookAndFeel_V4 lookAndFeel;
    KoreanFonts::installDefaults (lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const auto ga = render (juce::String::fromUTF8 ("가"));
    const auto na = render (juce::String::fromUTF8 ("나"));
    const auto hangul = render (juce::String::fromUTF8 ("측정"));
    EXPECT_EQ (juce::Font (20.0f).getTypefacePtr()->getName(), juce::String (KoreanFonts::sansName));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_GT (litPixels (ga), 40);
    EXPECT_GT (litPixels (na), 40);
    EXPECT_GT (litPixels (hangul), 80);
    EXPECT_FALSE (sameImage (ga, na));
}

// The faces loaded on a thread of their own while the program starts are the ones the
// message thread then draws with: a look-up during the load waits for it rather than
// opening the font folders beside it.
TEST (KoreanFonts, FacesLoadedInTheBackgroundAreTheOnesDrawn)
{
    KoreanFonts::loadInBackground();
    KoreanFonts::loadInBackground();   // a second start while one runs adds nothing

    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const auto duringLoad = render (juce::String::fromUTF8 ("측정 ±3 dB"));
    const auto drawnFace = juce::Font (20.0f).getTypefacePtr();
    KoreanFonts::waitUntilLoaded();
    const auto afterLoad = render (juce::String::fromUTF8 ("측정 ±3 dB"));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    ASSERT_NE (drawnFace, nullptr);
    EXPECT_EQ (drawnFace.get(), KoreanFonts::typefaceFor (juce::Font (20.0f)).get());
    EXPECT_TRUE (sameImage (duringLoad, afterLoad));
    EXPECT_GT (litPixels (duringLoad), 80);
}
