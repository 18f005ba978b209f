#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

/** A small vector PDF writer: pages painted through an ordinary juce::Graphics become a
    PDF 1.4 file. Every mark ends as a filled path, a glyph outline drawn from a form
    XObject, or a JPEG picture; the file carries no fonts, so it looks the same in every
    viewer (and its text cannot be searched). */
namespace PdfVector
{
    /** The outline of one glyph, in units of the font height (y downwards). */
    struct GlyphForm
    {
        std::string operators;             // path operators and the fill; empty for a blank glyph
        juce::Rectangle<float> bounds;
    };

    struct JpegImage
    {
        juce::MemoryBlock bytes;
        int width = 0;
        int height = 0;
    };

    /** Encodes a picture as JPEG; false when it produced nothing usable. */
    using JpegEncoder = std::function<bool (const juce::Image& rgb, juce::MemoryOutputStream& out)>;

    /** What the pages of one file share: glyph forms, pictures and transparency levels. A
        resource's position in its list is its number ("/G" k, "/I" k, "/A" p). */
    class Document
    {
    public:
        Document();

        /** The form of a glyph of @p typeface, made on first use. */
        int glyphForm (juce::Typeface& typeface, int glyphNumber);

        /** A new picture record (RGB, JPEG at quality 0.9); -1 when the picture cannot be
            encoded, so no broken image stream reaches the file. */
        int addJpeg (const juce::Image& image);

        void addAlphaLevel (int percent)      { alphaLevels.insert (percent); }

        const std::vector<GlyphForm>& getGlyphForms() const noexcept   { return glyphs; }
        const std::vector<JpegImage>& getImages() const noexcept       { return images; }
        const std::set<int>& getAlphaLevels() const noexcept           { return alphaLevels; }

        /** Replaces the JPEG encoder (tests make one that fails). */
        void setJpegEncoder (JpegEncoder encoder)                      { jpegEncoder = std::move (encoder); }

    private:
        std::map<juce::String, int> glyphIndex;
        std::vector<GlyphForm> glyphs;
        std::vector<JpegImage> images;
        std::set<int> alphaLevels;
        JpegEncoder jpegEncoder;
    };

    /** The one form of non-integer numbers in the file: three decimals at most, trailing
        zeros and a trailing point cut, "0" for magnitudes below 0.0005 (and for values that
        are not finite). */
    juce::String formatNumber (double value);

    /** formatNumber appended to @p text. */
    void appendNumber (std::string& text, double value);

    /** Path-construction operators of @p path mapped through @p transform (quadratics as
        cubics); the caller adds the painting operator. */
    void appendPath (std::string& text, const juce::Path& path, const juce::AffineTransform& transform);

    /** The bytes of @p text compressed in zlib format at level 9 (FlateDecode). */
    juce::MemoryBlock deflate (const std::string& text);

    /** Paints one page of @p pageBounds through the vector context and returns the
        operators it produced (the page's flip line is not included). */
    std::string paintContent (Document& document, juce::Rectangle<float> pageBounds,
                              const std::function<void (juce::Graphics&)>& paint);

    /** The whole file: one content text per page, the document's resources. */
    juce::MemoryBlock assemble (const Document& document, const std::vector<std::string>& pageContents,
                                float pageWidth, float pageHeight);

    /** Paints @p pageCount pages with @p paintPage and writes them as one PDF through the
        atomic writer. False with a Korean message in @p error when there are no pages or
        the file cannot be written (an existing file is then kept). */
    bool write (int pageCount, float pageWidth, float pageHeight,
                const std::function<void (juce::Graphics&, int)>& paintPage,
                const juce::File& file, juce::String& error);
}
