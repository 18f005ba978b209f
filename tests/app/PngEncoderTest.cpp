#include "app/PngEncoder.h"

#include <gtest/gtest.h>

namespace
{
    /** Every pixel different: a gradient in each channel and a noisy band, so the row
        filter and the compressor are exercised across the whole picture. */
    juce::Image pattern (juce::Image::PixelFormat format)
    {
        juce::Image image (format, 97, 61, true);
        juce::Random random (4);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto noise = (juce::uint8) (y > 40 ? random.nextInt (256) : 0);
                const auto alpha = (juce::uint8) (format == juce::Image::ARGB ? 255 - x * 2 : 255);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 4), noise, alpha));
            }
        return image;
    }
}

// Independent truth: JUCE's own PNG reader gets back the pixels written (exactly without
// alpha; with alpha within the one step that premultiplying again may round off).
TEST (PngEncoder, JucesReaderGetsBackEveryPixel)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const auto image = pattern (format);
        const auto png = PngEncoder::encodeFast (image);
        ASSERT_GT (png.getSize(), 8u);

        const auto back = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        ASSERT_TRUE (back.isValid());
        ASSERT_EQ (back.getBounds(), image.getBounds());
        EXPECT_EQ (back.hasAlphaChannel(), format == juce::Image::ARGB);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = back.getPixelAt (x, y), b = image.getPixelAt (x, y);
                const int tolerance = format == juce::Image::ARGB ? 1 : 0;
                ASSERT_EQ (a.getAlpha(), b.getAlpha()) << x << "," << y;
                ASSERT_NEAR (a.getRed(), b.getRed(), tolerance) << x << "," << y;
                ASSERT_NEAR (a.getGreen(), b.getGreen(), tolerance) << x << "," << y;
                ASSERT_NEAR (a.getBlue(), b.getBlue(), tolerance) << x << "," << y;
            }
    }
}

TEST (PngEncoder, AnEmptyPictureGivesNothing)
{
    EXPECT_EQ (PngEncoder::encodeFast (juce::Image()).getSize(), 0u);
}
