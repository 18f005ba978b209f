/*
 * Paints into an in-memory document and compares the resulting PDF operators as exact text, then
 * writes files and checks their objects, cross-references and failure behaviour. Most tests run a
 * painter through `paint`, which gives back one page's operators, while glyph forms, pictures and
 * alpha levels collect in the `Document` passed in. That document is the shared state: painting
 * twice into one shows reuse, and a fresh one isolates a case. Whole files come from
 * `PdfVector::write`, or from `assemble` when the page contents already exist. Because the text is
 * compared exactly, a change of operator order, spacing or rounding fails here even if the page
 * looks the same.
 */
#include "docs/PdfVector.h"

#include "support/FileFailures.h"
#include "support/PdfFiles.h"

#include <gtest/gtest.h>

namespace
{
    // Page area in points, with y running down as in the framework. Its height returns as the 842
    // in the matrix at the start of each written page, and its whole area is the clip before a
    // painter narrows it.
    const juce::Rectangle<float> a4 (0.0f, 0.0f, 595.0f, 842.0f);

    // Gives only what the painter caused: the page's flip matrix is not part of this text, so
    // expectations use the painter's own coordinates.
    std::string paint (PdfVector::Document& document, const std::function<void (juce::Graphics&)>& painter)
    {
        return PdfVector::paintContent (document, a4, painter);
    }

    /** A rectangle as the framework's path lists it: from the lower-left corner, anticlockwise on screen. */
    std::string rect (int x, int y, int w, int h)
    {
        // Whole numbers only, so the text agrees with `formatNumber` without rounding. For 10, 20,
        // 30, 40 the corners are (10,60), (10,20), (40,20) and (40,60).
        auto n = [] (int v) { return std::to_string (v); };
        return n (x) + " " + n (y + h) + " m\n" + n (x) + " " + n (y) + " l\n" + n (x + w) + " " + n (y) + " l\n"
             + n (x + w) + " " + n (y + h) + " l\nh\n";
    }

    int count (const std::string& text, const std::string& part)    { return PdfFile::occurrences (text, part); }
}

TEST (PdfVector, NumbersHaveThreeDecimalsAtMostAndNoTrailingZeros)
{
    // Rounding comes before trimming: 1.9996 becomes 2.000 and then 2, while 100.0004 keeps the
    // zeros before its point. A small negative must lose its sign along with its digits, so
    // -0.0004999 is 0 and not -0. NaN and infinity have no PDF spelling and become 0.
    const std::pair<double, const char*> cases[] = {
        { 595.0, "595" }, { 842.0, "842" }, { 0.5, "0.5" }, { 1.0 / 3.0, "0.333" }, { 2.0 / 3.0, "0.667" },
        { 1.25, "1.25" }, { 12.5, "12.5" }, { -0.1, "-0.1" }, { 0.0004, "0" }, { -0.0004999, "0" },
        { 0.0, "0" }, { -0.0006, "-0.001" }, { 100.0004, "100" }, { 1.9996, "2" }, { -842.25, "-842.25" },
        { std::numeric_limits<double>::quiet_NaN(), "0" }, { std::numeric_limits<double>::infinity(), "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (PdfVector::formatNumber (value), text) << value;

    // The same text the framework's three-decimal form gives, trimmed.
    for (double v : { 3.14159, -27.0049, 0.0105, 1234.5675, 7.0 })
    {
        // Zeros go first, then the point: 7.000 becomes "7." and then "7". In the other order the
        // point would stay behind.
        auto expected = juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        EXPECT_EQ (PdfVector::formatNumber (v), expected) << v;
    }
}

TEST (PdfVector, PathsBecomeMoveLineCurveAndCloseOperators)
{
    juce::Path p;
    // Has one of each path element. PDF has no quadratic curve operator, so that element has to
    // come out as a cubic.
    p.startNewSubPath (1.0f, 2.0f);
    p.lineTo (4.0f, 2.0f);
    p.quadraticTo (7.0f, 2.0f, 7.0f, 5.0f);
    p.cubicTo (7.0f, 6.0f, 6.0f, 7.0f, 5.0f, 7.0f);
    p.closeSubPath();

    std::string text;
    // The shift applies before the scale: the start (1,2) becomes ((1 + 10)·2, 2·2) = (22,4).
    // Scaling first would put it at (12,4).
    PdfVector::appendPath (text, p, juce::AffineTransform::translation (10.0f, 0.0f).scaled (2.0f));
    // Quadratic (4,2)-(7,2)-(7,5): controls at 4 + 2/3·3 = 6 and 5 + 2/3·(2 - 5) = 3.
    EXPECT_EQ (text, "22 4 m\n"
                     "28 4 l\n"
                     "32 4 34 6 34 10 c\n"
                     "34 12 32 14 30 14 c\n"
                     "h\n");
}

TEST (PdfVector, EmptyPagesGiveTheSmallestFileWithExactObjectsAndCrossReferences)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("empty.pdf");
    juce::String error;
    int painted = 0;
    // The painter draws nothing but must still run once per page, and each page still gets its own
    // content stream.
    ASSERT_TRUE (PdfVector::write (2, 595.0f, 842.0f, [&] (juce::Graphics&, int) { ++painted; }, file, error));
    EXPECT_EQ (painted, 2);

    const auto pdf = PdfFile::read (file);
    EXPECT_TRUE (pdf.startsWith ("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
    // Objects 1 to 3 are the catalog, the page list and the shared resources. Each page then takes
    // two numbers, itself and its content, so the pages are 4 and 6 and their streams 5 and 7.
    EXPECT_EQ (pdf.object (2), "<< /Type /Pages /Count 2 /Kids [ 4 0 R 6 0 R ] >>");
    EXPECT_EQ (pdf.object (3), "<< /XObject << >> /ExtGState << >> >>");
    EXPECT_EQ (pdf.object (4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents 5 0 R >>");
    // Turns PDF's upward y into the framework's downward y: a point at y = 20 lands at 842 - 20 =
    // 822 above the lower edge.
    EXPECT_EQ (pdf.streamText (5), "1 0 0 -1 0 842 cm\n");
    EXPECT_EQ (pdf.streamText (7), "1 0 0 -1 0 842 cm\n");
    // The size counts the seven objects plus the free entry 0 that opens a cross-reference table.
    EXPECT_TRUE (pdf.contains ("trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n"));
    EXPECT_TRUE (pdf.endsWith ("\n%%EOF\n"));
    EXPECT_FALSE (pdf.contains ("/Info"));

    // Every entry 20 bytes, every offset at its object's first digit.
    const auto offsets = pdf.crossReferences();
    // The list leaves out entry 0, so object n is at index n - 1. The eight characters compared
    // below are the length of "1 0 obj" with its line break, which holds while object numbers have
    // one digit.
    ASSERT_EQ (offsets.size(), 7u);
    for (size_t n = 1; n <= offsets.size(); ++n)
        EXPECT_EQ (pdf.bytes.substr ((size_t) offsets[n - 1], 8), std::to_string (n) + " 0 obj\n") << n;

    // Both are reset so that the values checked next can only come from the second call. With no
    // pages it must fail before painting and before creating the file.
    error.clear();
    painted = 0;
    EXPECT_FALSE (PdfVector::write (0, 595.0f, 842.0f, [&] (juce::Graphics&, int) { ++painted; },
                                    temp.folder.getChildFile ("none.pdf"), error));
    EXPECT_EQ (error, juce::String::fromUTF8 ("PDF로 만들 페이지가 없습니다."));
    EXPECT_EQ (painted, 0);
    EXPECT_FALSE (temp.folder.getChildFile ("none.pdf").exists());
}

TEST (PdfVector, FillsWriteTheirColourAndAlphaOrNothingAtAll)
{
    const juce::Rectangle<float> box (10.0f, 20.0f, 30.0f, 40.0f);
    const std::string boxPath = rect (10, 20, 30, 40) + "f\n";

    // `level` is the opacity in whole percent, the same number as in the /A name; -1 stands for a
    // fill that leaves no mark and records no level.
    struct Case { juce::Colour colour; float opacity; std::string expected; int level; };
    // The colour's own alpha and the opacity multiply: 0x80 is 128/255 = 0.502, which gives 50,
    // and with opacity 0.5 it is 0.251, which gives 25. A product that rounds to 0 percent drops
    // the path as well as the colour.
    const Case cases[] = {
        { juce::Colour (0xff000000), 0.5f, "0 0 0 rg /A50 gs\n" + boxPath, 50 },
        { juce::Colour (0x80ff0000), 1.0f, "1 0 0 rg /A50 gs\n" + boxPath, 50 },
        { juce::Colour (0x80ff0000), 0.5f, "1 0 0 rg /A25 gs\n" + boxPath, 25 },
        { juce::Colour (0x01ffffff), 1.0f, "", -1 },      // 1/255 = 0.0039: no mark
        { juce::Colour (0xff336699), 0.004f, "", -1 },
    };
    for (const auto& c : cases)
    {
        PdfVector::Document document;
        const auto content = paint (document, [&] (juce::Graphics& g)
                                    {
                                        g.setColour (c.colour);
                                        g.setOpacity (c.opacity);
                                        g.fillRect (box);
                                    });
        EXPECT_EQ (content, c.expected) << c.colour.toString();
        EXPECT_EQ (document.getAlphaLevels().count (c.level), c.level < 0 ? 0u : 1u);
    }

    PdfVector::Document document;
    const auto gradient = paint (document, [] (juce::Graphics& g)
                                 {
                                     g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f,
                                                                              juce::Colours::blue, 100.0f, 0.0f, false));
                                     g.fillRect (0, 0, 10, 10);
                                 });
    // A gradient is written as one flat colour, the one halfway between its ends. Red and blue
    // both have no green, hence the fixed 0 in the middle.
    const auto half = juce::Colours::red.interpolatedWith (juce::Colours::blue, 0.5f);
    EXPECT_EQ (gradient.substr (0, gradient.find (" rg")),
               (PdfVector::formatNumber (half.getRed() / 255.0) + " 0 " + PdfVector::formatNumber (half.getBlue() / 255.0)).toStdString());
}

TEST (PdfVector, StateClipsAndTransformsFollowTheGraphicsCalls)
{
    PdfVector::Document document;
    juce::Rectangle<int> inside, after, excluded;
    float scale = 0.0f;
    const auto content = paint (document, [&] (juce::Graphics& g)
                                {
                                    auto& context = g.getInternalContext();
                                    // A Q without its q would unbalance the page's operators, so
                                    // this call must leave no text; the expected content starts
                                    // with the later q.
                                    context.restoreState();                     // on the first state: nothing
                                    g.saveState();
                                    g.reduceClipRegion (100, 100, 50, 60);
                                    inside = g.getClipBounds();
                                    g.restoreState();
                                    after = g.getClipBounds();
                                    // PDF can only intersect clips, so a hole is written as the
                                    // whole clip plus the excluded rectangle under the even-odd
                                    // rule, W*. The bounds stay the full page because a box cannot
                                    // show a missing corner.
                                    g.excludeClipRegion ({ 0, 0, 10, 10 });
                                    excluded = g.getClipBounds();
                                    // Adds no operator: the expected text ends at the clip. The
                                    // transform is held in the context's state, where the scale
                                    // factor reads it.
                                    g.addTransform (juce::AffineTransform::scale (2.0f));
                                    scale = context.getPhysicalPixelScaleFactor();
                                });
    EXPECT_EQ (content, "q\n" + rect (100, 100, 50, 60) + "W n\nQ\n" + rect (0, 0, 595, 842) + rect (0, 0, 10, 10) + "W* n\n");
    EXPECT_EQ (inside, juce::Rectangle<int> (100, 100, 50, 60));
    EXPECT_EQ (after, juce::Rectangle<int> (0, 0, 595, 842));
    EXPECT_EQ (excluded, after);
    EXPECT_FLOAT_EQ (scale, 2.0f);
}

TEST (PdfVector, GlyphsAreSharedFormsAndEveryVisibleLetterIsOneLine)
{
    PdfVector::Document document;
    const auto font = juce::Font ("NanumGothic", 20.0f, juce::Font::plain);
    // Five characters, four of them visible, three distinct shapes: this gives the 4 drawing lines
    // and 3 forms expected below.
    const auto word = juce::String::fromUTF8 ("채널 aa");
    const auto first = paint (document, [&] (juce::Graphics& g)
                              {
                                  g.setFont (font);
                                  g.drawSingleLineText (word, 10, 50);
                              });
    const auto formsAfterFirst = document.getGlyphForms().size();
    // Uses the same document, so two more lines of text add 2·4 = 8 drawing lines but no form.
    const auto second = paint (document, [&] (juce::Graphics& g)
                               {
                                   g.setFont (font);
                                   g.drawSingleLineText (word, 10, 90);
                                   g.drawSingleLineText (word, 10, 130);
                               });

    EXPECT_EQ (formsAfterFirst, 3u);                           // 채, 널, a: the blank draws nothing
    EXPECT_EQ (document.getGlyphForms().size(), formsAfterFirst);
    EXPECT_EQ (count (first, " Do Q\n"), 4);
    EXPECT_EQ (count (second, " Do Q\n"), 8);
    // Forms are numbered from 0 in order of first use, so G2 is the letter a, drawn twice.
    EXPECT_EQ (count (first, "/G2 Do Q\n"), 2);
    for (const auto& form : document.getGlyphForms())
    {
        EXPECT_FALSE (form.operators.empty());
        EXPECT_GT (form.bounds.getWidth(), 0.0f);
    }

    // A glyph without outline gets an empty form; pages never draw it.
    auto typeface = font.getTypefacePtr();
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (" ", glyphs, offsets);
    // Comes after the loop above, which expects outlines in the forms present so far; this call
    // adds one without. The result is an index into the form list.
    const int blank = document.glyphForm (*typeface, glyphs[0]);
    EXPECT_TRUE (document.getGlyphForms()[(size_t) blank].operators.empty());
}

TEST (PdfVector, PicturesAreJpegAndOneThatCannotBeEncodedLeavesAGreyBoxInAValidFile)
{
    juce::Image picture (juce::Image::ARGB, 40, 20, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    auto painter = [&] (juce::Graphics& g) { g.drawImageAt (picture, 100, 200); };

    PdfVector::Document good;
    const auto drawn = paint (good, painter);
    // A PDF picture fills a unit square, so the matrix carries its size and place. The height is
    // negative because the page is already flipped, which makes the origin the lower edge, 200 +
    // 20 = 220.
    EXPECT_EQ (drawn, "q\n/A100 gs\n40 0 0 -20 100 220 cm /I0 Do\nQ\n");
    ASSERT_EQ (good.getImages().size(), 1u);
    EXPECT_EQ (good.getImages()[0].width, 40);
    EXPECT_EQ ((juce::uint8) good.getImages()[0].bytes[0], 0xff);   // JPEG start marker
    EXPECT_EQ ((juce::uint8) good.getImages()[0].bytes[1], 0xd8);

    PdfVector::Document failing;
    // Writes a byte before failing, so the test also shows that partial output is not kept as a
    // picture.
    failing.setJpegEncoder ([] (const juce::Image&, juce::MemoryOutputStream& out) { out.writeByte (1); return false; });
    const auto grey = paint (failing, painter);
    // The box covers the picture's exact area; 0.502 is 128/255.
    EXPECT_EQ (grey, "0.502 0.502 0.502 rg /A100 gs\n" + rect (100, 200, 40, 20) + "f\n");
    EXPECT_TRUE (failing.getImages().empty());

    const auto bytes = PdfVector::assemble (failing, { grey }, 595.0f, 842.0f);
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("grey.pdf");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (PdfFile::read (file).contains ("/Subtype /Image"));
    // An outside reader confirms the file where it is installed; elsewhere the test passes on the
    // checks above.
    if (Poppler::available())
    {
        EXPECT_EQ (Poppler::pageCount (file), 1);
    }
}

TEST (PdfVector, AFailedWriteReportsAndKeepsTheOldFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("kept.pdf");
    ASSERT_TRUE (file.replaceWithText ("old report"));

    juce::String error;
    {
        // The limit lives only in this block, so the checks below run without it. A single page
        // object is already longer than 64 bytes, so the write cannot fit.
        const ScopedFileSizeLimit limit (64);
        EXPECT_FALSE (PdfVector::write (1, 595.0f, 842.0f, [] (juce::Graphics& g, int)
                                        {
                                            g.setColour (juce::Colours::black);
                                            for (int i = 0; i < 200; ++i)
                                                g.fillEllipse ((float) i, (float) i, 30.0f, 20.0f);
                                        },
                                        file, error));
    }
    EXPECT_EQ (error, juce::String::fromUTF8 ("\"kept.pdf\"이(가) 이 위치에 쓸 수 있는 크기를 넘어 저장하지 못했습니다. 다른 드라이브에 저장하세요."));
    EXPECT_EQ (file.loadFileAsString(), "old report");
    // No half-written file may stay beside the kept one.
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray { "kept.pdf" });
}
