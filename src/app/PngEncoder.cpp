#include "app/PngEncoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace
{
    void appendToBlock (png_structp png, png_bytep data, png_size_t length)
    {
        static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
    }

    void noFlush (png_structp) {}

    // Rows as libpng wants them, filled before any libpng call so that nothing with a
    // destructor lives across its error jump.
    std::vector<png_bytep> rowPointers (std::vector<juce::uint8>& pixels, const juce::Image& image, bool alpha)
    {
        const int width = image.getWidth(), height = image.getHeight(), channels = alpha ? 4 : 3;
        pixels.resize ((size_t) width * (size_t) height * (size_t) channels);
        std::vector<png_bytep> rows ((size_t) height);

        const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
        {
            auto* dst = pixels.data() + (size_t) y * (size_t) width * (size_t) channels;
            rows[(size_t) y] = dst;
            for (int x = 0; x < width; ++x)
            {
                // The stored, premultiplied pixel: going through a Colour would round it twice.
                juce::PixelARGB c;
                if (alpha)
                    c = *reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y));
                else
                    c.set (*reinterpret_cast<const juce::PixelRGB*> (src.getPixelPointer (x, y)));
                const int a = alpha ? c.getAlpha() : 255;
                // Undone so that premultiplying again, as readers do (x · (a + 1) / 256), gives
                // back the stored value; within one step of the exact colour.
                const auto straight = [a] (int v)
                { return (juce::uint8) (a == 255 ? v : std::min (255, (v * 256 + a) / (a + 1))); };
                *dst++ = straight (c.getRed());
                *dst++ = straight (c.getGreen());
                *dst++ = straight (c.getBlue());
                if (alpha)
                    *dst++ = (juce::uint8) a;
            }
        }
        return rows;
    }

    // An opaque picture's rows as they lie in the image (blue, green, red per pixel, which
    // png_set_bgr takes as is): nothing to copy or convert. Empty when the image keeps its
    // pixels another way.
    std::vector<png_bytep> rowsInPlace (const juce::Image::BitmapData& src)
    {
        std::vector<png_bytep> rows;
       #if ! JUCE_BIG_ENDIAN
        if (src.pixelFormat == juce::Image::RGB && src.pixelStride == 3 && sizeof (juce::PixelRGB) == 3)
            for (int y = 0; y < src.height; ++y)
                rows.push_back (src.getLinePointer (y));
       #else
        juce::ignoreUnused (src);
       #endif
        return rows;
    }

    bool write (png_structp png, png_infop info, juce::MemoryOutputStream& out, int width, int height, bool alpha,
                png_bytep* rows, bool bgr)
    {
        if (setjmp (png_jmpbuf (png)))
            return false;

        png_set_write_fn (png, &out, appendToBlock, noFlush);
        if (bgr)
            png_set_bgr (png);
        png_set_compression_level (png, 1);
        png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                      alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info (png, info);
        png_write_image (png, rows);
        png_write_end (png, info);
        return true;
    }
}

juce::MemoryBlock PngEncoder::encodeFast (const juce::Image& image)
{
    // libpng aborts the process on an empty picture instead of failing.
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return {};

    const bool alpha = image.hasAlphaChannel();
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> pixels;
    auto rows = alpha ? std::vector<png_bytep>() : rowsInPlace (bitmap);
    const bool bgr = ! rows.empty();
    if (! bgr)
        rows = rowPointers (pixels, image, alpha);
    // A fifth of the raw picture is more than the screens' flat colours ever compress to.
    juce::MemoryOutputStream out ((size_t) image.getWidth() * (size_t) image.getHeight() * (alpha ? 4 : 3) / 5);

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return {};
    auto* info = png_create_info_struct (png);
    const bool ok = info != nullptr && write (png, info, out, image.getWidth(), image.getHeight(), alpha, rows.data(), bgr);
    png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);

    return ok ? out.getMemoryBlock() : juce::MemoryBlock();
}
