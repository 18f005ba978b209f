/*
 * Turns painted pages into the bytes of a PDF and saves them. A write paints the pages in turn
 * against one Document, which gathers the glyph outlines, JPEG pictures and alpha levels they use;
 * assemble then numbers the objects, writes them and closes with the cross-reference table.
 * Painting has to be finished before assembly, because the shared resource dictionary names what
 * the Document has collected by then. Page texts refer to resources by index, so they only make
 * sense with the Document they were painted into.
 */
#include "docs/PdfVector.h"

#include "model/AtomicFile.h"

#include <array>
#include <charconv>
#include <cmath>

namespace PdfVector
{
    namespace
    {
        // The size check turns away an encoder that reports success without having written
        // anything.
        bool encodeJpeg (const juce::Image& rgb, juce::MemoryOutputStream& out)
        {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality (0.9f);
            return jpeg.writeImageToStream (rgb, out) && out.getDataSize() > 0;
        }

        void appendInt (std::string& text, juce::int64 value)
        {
            text += std::to_string (value);
        }

        // The point is mapped first and written afterwards, so the text holds transformed
        // coordinates. The sums run in double and are rounded once, in appendNumber.
        void appendPoint (std::string& text, const juce::AffineTransform& t, float x, float y)
        {
            appendNumber (text, (double) t.mat00 * x + (double) t.mat01 * y + (double) t.mat02);
            text += ' ';
            appendNumber (text, (double) t.mat10 * x + (double) t.mat11 * y + (double) t.mat12);
        }

        /** A cubic segment from its two control points and its end point, x and y each. */
        void appendCurve (std::string& text, const juce::AffineTransform& t, const std::array<float, 6>& p)
        {
            // The pairs go out at k = 0, 2 and 4; a space follows the first two and the c operator
            // the last.
            for (size_t k = 0; k < 6; k += 2)
            {
                appendPoint (text, t, p[k], p[k + 1]);
                text += k < 4 ? " " : " c\n";
            }
        }

        /** The file as it grows, with the offset of every object's first digit. */
        struct FileBytes
        {
            juce::MemoryOutputStream out;
            std::vector<juce::int64> offsets;

            void write (const std::string& text)        { out.write (text.data(), text.size()); }

            void startObject (int number)
            {
                // Object numbers start at 1, so object n lives at index n - 1. Growing with zeros
                // lets objects be started in any order.
                if ((int) offsets.size() < number)
                    offsets.resize ((size_t) number, 0);
                // Taken before the object's header is written, since the cross-reference table
                // must point at the object number itself.
                offsets[(size_t) number - 1] = out.getPosition();
                write (std::to_string (number) + " 0 obj\n");
            }

            void stream (const std::string& dictionary, const void* data, size_t size)
            {
                // Length counts the data as stored, after any compression, and leaves out the line
                // break before endstream. The object is closed here too, so callers add no endobj
                // of their own.
                write ("<< " + dictionary + " /Length " + std::to_string (size) + " >>\nstream\n");
                out.write (data, size);
                write ("\nendstream\nendobj\n");
            }
        };

        std::string numberText (double value)
        {
            std::string text;
            appendNumber (text, value);
            return text;
        }
    }

    //==============================================================================
    Document::Document() : jpegEncoder (encodeJpeg) {}

    // Looks the glyph up by typeface name, style and number and records its outline only on a
    // miss. Size is not in the key, because the outline is in units of the font height and one
    // form serves all sizes. Forms are only appended, so a returned index stays valid and becomes
    // the k of /G k in assemble.
    int Document::glyphForm (juce::Typeface& typeface, int glyphNumber)
    {
        const auto key = typeface.getName() + "|" + typeface.getStyle() + "|" + juce::String (glyphNumber);
        if (const auto found = glyphIndex.find (key); found != glyphIndex.end())
            return found->second;

        juce::Path outline;
        // The rule is set before the outline is fetched; the fill operator below follows the flag
        // as it stands afterwards, f for non-zero and f* for even-odd.
        outline.setUsingNonZeroWinding (true);
        typeface.getOutlineForGlyph (glyphNumber, outline);

        GlyphForm form;
        // The empty transform is the identity. A blank glyph gives no operators and so no fill,
        // but its form is still stored, which spares a second fetch.
        appendPath (form.operators, outline, {});
        if (! form.operators.empty())
            form.operators += outline.isUsingNonZeroWinding() ? "f\n" : "f*\n";
        form.bounds = outline.getBounds();

        const int index = (int) glyphs.size();
        glyphs.push_back (std::move (form));
        glyphIndex.emplace (key, index);
        return index;
    }

    // Each call that succeeds adds a record, even for a picture added before. A failure leaves the
    // list untouched, so indices already handed out still match the /I names.
    int Document::addJpeg (const juce::Image& image)
    {
        if (! image.isValid())
            return -1;

        // Conversion drops any alpha channel and gives the three components that assemble declares
        // as DeviceRGB.
        const auto rgb = image.convertedToFormat (juce::Image::RGB);
        juce::MemoryOutputStream out;
        // The encoder can be replaced, so an empty function and a success without bytes are both
        // checked here.
        if (! jpegEncoder || ! jpegEncoder (rgb, out) || out.getDataSize() == 0)
            return -1;

        JpegImage record;
        record.bytes = out.getMemoryBlock();
        record.width = rgb.getWidth();
        record.height = rgb.getHeight();
        images.push_back (std::move (record));
        return (int) images.size() - 1;
    }

    //==============================================================================
    void appendNumber (std::string& text, double value)
    {
        // NaN and infinity have no notation in PDF. Smaller magnitudes would round to 0.000, and
        // negative ones would end as "-0".
        if (! std::isfinite (value) || std::abs (value) < 0.0005)
        {
            text += '0';
            return;
        }

        // Fixed notation with three decimals, as juce::String (value, 3) writes it, but
        // without a stream per number: pages hold tens of thousands of them.
        char buffer[512];
        // The buffer holds even the largest double in this notation, about 309 digits before the
        // point. to_chars ignores the locale, so the separator is a point everywhere.
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 3);
        if (result.ec != std::errc())
        {
            text += '0';
            return;
        }

        auto* end = result.ptr;
        // Zeros are cut only when there is a point, which also stops the loop; without it 100
        // would shrink to 1. "12.500" becomes "12.5", and "100.000" becomes "100." and then "100".
        if (std::find (buffer, end, '.') != end)
        {
            while (end[-1] == '0')
                --end;
            if (end[-1] == '.')
                --end;
        }
        text.append (buffer, end);
    }

    juce::String formatNumber (double value)
    {
        return numberText (value);
    }

    void appendPath (std::string& text, const juce::Path& path, const juce::AffineTransform& t)
    {
        // The current point stays in the path's own coordinates, because the quadratic case blends
        // it with untransformed points; appendPoint applies t to the result.
        float currentX = 0.0f, currentY = 0.0f;
        constexpr float third = 0.6666667f;

        for (juce::Path::Iterator i (path); i.next();)
        {
            switch (i.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    appendPoint (text, t, i.x1, i.y1);
                    text += " m\n";
                    currentX = i.x1; currentY = i.y1;
                    break;

                case juce::Path::Iterator::lineTo:
                    appendPoint (text, t, i.x1, i.y1);
                    text += " l\n";
                    currentX = i.x1; currentY = i.y1;
                    break;

                case juce::Path::Iterator::quadraticTo:
                    // PDF has no quadratic operator, so the curve becomes a cubic whose control
                    // points lie two thirds of the way from each end to the quadratic's control
                    // point. From (0, 0) by (3, 6) to (6, 0) they are (2, 4) and (4, 4).
                    appendCurve (text, t, { currentX + third * (i.x1 - currentX), currentY + third * (i.y1 - currentY),
                                            i.x2 + third * (i.x1 - i.x2), i.y2 + third * (i.y1 - i.y2), i.x2, i.y2 });
                    currentX = i.x2; currentY = i.y2;
                    break;

                case juce::Path::Iterator::cubicTo:
                    appendCurve (text, t, { i.x1, i.y1, i.x2, i.y2, i.x3, i.y3 });
                    currentX = i.x3; currentY = i.y3;
                    break;

                case juce::Path::Iterator::closePath:
                    text += "h\n";
                    break;

                default:
                    break;
            }
        }
    }

    juce::MemoryBlock deflate (const std::string& text)
    {
        juce::MemoryOutputStream compressed;
        {
            // The inner scope ends the compressor before the buffer is read, so its last bytes are
            // in the result.
            juce::GZIPCompressorOutputStream zlib (compressed, 9);
            zlib.write (text.data(), text.size());
            zlib.flush();
        }
        return compressed.getMemoryBlock();
    }

    //==============================================================================
    juce::MemoryBlock assemble (const Document& document, const std::vector<std::string>& pageContents,
                                float pageWidth, float pageHeight)
    {
        const int pages = (int) pageContents.size();
        const auto& glyphs = document.getGlyphForms();
        const auto& images = document.getImages();
        // Objects 1 to 3 are the catalog, the page tree and the resources; two per page follow,
        // then glyphs, then images. With 2 pages, 3 glyphs and 1 image, glyphs start at 8, the
        // image is 11 and objectCount is 11. The loops below must keep to this plan, as references
        // are written before their targets.
        const int firstGlyph = 2 * pages + 4;
        const int firstImage = firstGlyph + (int) glyphs.size();
        const int objectCount = 2 * pages + 3 + (int) glyphs.size() + (int) images.size();

        FileBytes file;
        file.write ("%PDF-1.4\n");
        // Bytes above 127 in a comment near the top mark the file as binary for transfer tools.
        // The array has no closing zero, so sizeof is the exact length.
        const char binaryComment[] = { '%', (char) 0xe2, (char) 0xe3, (char) 0xcf, (char) 0xd3, '\n' };
        file.out.write (binaryComment, sizeof (binaryComment));

        file.startObject (1);
        file.write ("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

        file.startObject (2);
        std::string kids = "<< /Type /Pages /Count " + std::to_string (pages) + " /Kids [";
        for (int k = 0; k < pages; ++k)
            kids += " " + std::to_string (2 * k + 4) + " 0 R";
        file.write (kids + " ] >>\nendobj\n");

        file.startObject (3);
        std::string resources = "<< /XObject <<";
        for (size_t g = 0; g < glyphs.size(); ++g)
            resources += " /G" + std::to_string (g) + " " + std::to_string (firstGlyph + (int) g) + " 0 R";
        for (size_t m = 0; m < images.size(); ++m)
            resources += " /I" + std::to_string (m) + " " + std::to_string (firstImage + (int) m) + " 0 R";
        resources += " >> /ExtGState <<";
        for (int p : document.getAlphaLevels())
        {
            // Level 50 becomes /A50 with 0.5 for both fills (ca) and strokes (CA).
            const auto alpha = numberText (p / 100.0);
            resources += " /A" + std::to_string (p) + " << /ca " + alpha + " /CA " + alpha + " >>";
        }
        file.write (resources + " >> >>\nendobj\n");

        const auto mediaBox = numberText (pageWidth) + " " + numberText (pageHeight);
        for (int k = 0; k < pages; ++k)
        {
            file.startObject (2 * k + 4);
            file.write ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + mediaBox + "] /Resources 3 0 R /Contents "
                        + std::to_string (2 * k + 5) + " 0 R >>\nendobj\n");

            file.startObject (2 * k + 5);
            // Pages are painted with y downwards while PDF counts it upwards. This matrix maps y
            // to pageHeight - y: at height 842, y = 100 lands at 742.
            const auto flip = "1 0 0 -1 0 " + numberText (pageHeight) + " cm\n";
            const auto data = deflate (flip + pageContents[(size_t) k]);
            file.stream ("/Filter /FlateDecode", data.getData(), data.getSize());
        }

        for (size_t g = 0; g < glyphs.size(); ++g)
        {
            const auto& form = glyphs[g];
            // A unit box stands in when the outline has no area, as with a blank glyph.
            std::string box = "0 0 1 1";
            if (form.bounds.getWidth() > 0.0f && form.bounds.getHeight() > 0.0f)
            {
                // A viewer clips a form to its BBox, and the numbers are rounded to three
                // decimals, so each side gets 0.01 of slack. Bounds from 0.1 with width 0.5 give
                // 0.09 to 0.61.
                const double left = form.bounds.getX() - 0.01, bottom = form.bounds.getY() - 0.01;
                box = numberText (left) + " " + numberText (bottom) + " "
                    + numberText (left + (form.bounds.getWidth() + 0.02)) + " "
                    + numberText (bottom + (form.bounds.getHeight() + 0.02));
            }
            file.startObject (firstGlyph + (int) g);
            const auto data = deflate (form.operators);
            file.stream ("/Type /XObject /Subtype /Form /BBox [" + box + "] /Filter /FlateDecode",
                         data.getData(), data.getSize());
        }

        for (size_t m = 0; m < images.size(); ++m)
        {
            const auto& image = images[m];
            file.startObject (firstImage + (int) m);
            // The bytes are already compressed as JPEG, so they go in unchanged under DCTDecode,
            // without deflate.
            file.stream ("/Type /XObject /Subtype /Image /Width " + std::to_string (image.width) + " /Height "
                             + std::to_string (image.height)
                             + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                         image.bytes.getData(), image.bytes.getSize());
        }

        const auto xref = file.out.getPosition();
        // The count includes object 0, the head of the free list, hence objectCount + 1 here and
        // in Size.
        std::string table = "xref\n0 " + std::to_string (objectCount + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= objectCount; ++n)
        {
            char entry[32];
            // The format demands exactly 20 bytes per entry, so the padding and the space before
            // the line break must stay. Object 1 follows 9 + 6 header bytes and reads "0000000015
            // 00000 n ".
            std::snprintf (entry, sizeof (entry), "%010lld 00000 n \n", (long long) file.offsets[(size_t) n - 1]);
            table += entry;
        }
        table += "trailer\n<< /Size " + std::to_string (objectCount + 1) + " /Root 1 0 R >>\nstartxref\n";
        appendInt (table, xref);
        table += "\n%%EOF\n";
        file.write (table);

        return file.out.getMemoryBlock();
    }

    bool write (int pageCount, float pageWidth, float pageHeight,
                const std::function<void (juce::Graphics&, int)>& paintPage,
                const juce::File& file, juce::String& error)
    {
        // Checked before anything is painted, so the target file is not touched.
        if (pageCount < 1)
        {
            error = juce::String::fromUTF8 ("PDF로 만들 페이지가 없습니다.");
            return false;
        }

        Document document;
        std::vector<std::string> contents;
        contents.reserve ((size_t) pageCount);
        const juce::Rectangle<float> page (0.0f, 0.0f, pageWidth, pageHeight);
        for (int i = 0; i < pageCount; ++i)
            contents.push_back (paintContent (document, page, [&] (juce::Graphics& g)
                                              {
                                                  if (paintPage)
                                                      paintPage (g, i);
                                              }));

        // Runs after the last page is painted, when the document's resource lists are complete.
        const auto bytes = assemble (document, contents, pageWidth, pageHeight);
        juce::String failure;
        auto why = AtomicFile::Failure::none;
        if (AtomicFile::write (file, bytes.getData(), bytes.getSize(), failure, &why))
            return true;

        // The writer's own message is used only when it explains the cause; otherwise a general
        // one about path and permissions is given.
        error = AtomicFile::explains (why) ? failure
                                           : juce::String::fromUTF8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        return false;
    }
}
