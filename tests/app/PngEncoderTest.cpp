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

    /** The pixel as the image holds it (premultiplied), not rounded through a Colour. */
    juce::PixelARGB stored (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        juce::PixelARGB p;
        if (image.getFormat() == juce::Image::ARGB)
            p = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
        else
            p.set (*reinterpret_cast<const juce::PixelRGB*> (data.getPixelPointer (x, y)));
        return p;
    }
}

// Independent truth: JUCE's own PNG reader gets back the pixels written (exactly without
// alpha; with alpha the images are compared as stored, premultiplied, where reading back
// may round off one step — unpremultiplied, a faint pixel's step is several).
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
                const auto a = stored (back, x, y), b = stored (image, x, y);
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
