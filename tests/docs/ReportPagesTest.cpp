/*
 * Checks how the printed report is split into pages and what is drawn on them. Layout tests call
 * the planning functions directly. Drawing tests run paintPage() through one of two helpers:
 * pdfContent() gives the PDF operators as text, which regular expressions search for the positions
 * of glyphs and pictures, and raster() gives pixels. The last test writes a complete PDF, has
 * poppler render it and compares those pages block by block with the pixels from raster(). Page
 * indexes count from 0, with the result pages first and the snapshot pages last.
 */
#include "docs/PdfVector.h"
#include "docs/ReportPages.h"

#include "support/FileFailures.h"
#include "support/PdfFiles.h"
#include "support/ReportFixture.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    // The second member of each pair is the number of channel rows on that page.
    std::vector<int> channelsPerPage (const Report::ResultLayout& layout)
    {
        std::vector<int> counts;
        for (const auto& page : layout.pages)
            counts.push_back (page.second);
        return counts;
    }

    /** The page as the PDF writer receives it: its content operators at 72 dots per inch. */
    std::string pdfContent (const Session::Data& d, const Report::Snapshots& shots, int page)
    {
        // Each call starts with an empty document, so nothing drawn by an earlier call can affect
        // the content, and the texts of two calls can be compared directly.
        PdfVector::Document document;
        return PdfVector::paintContent (document, { 0.0f, 0.0f, 595.0f, 842.0f },
                                        [&] (juce::Graphics& g) { Report::paintPage (g, d, shots, page, 72); });
    }

    juce::Image raster (const Session::Data& d, const Report::Snapshots& shots, int page, int dpi)
    {
        // Fractions of a pixel are rounded up so that the page's edge is not cut: 595 points at
        // 100 dpi are 826.4 pixels, giving 827. The image starts out black, so the background seen
        // in the comparison is what paintPage() draws.
        const Report::PageMetrics m (dpi);
        juce::Image image (juce::Image::RGB, (int) std::ceil (m.pageWidth), (int) std::ceil (m.pageHeight), true);
        juce::Graphics g (image);
        Report::paintPage (g, d, shots, page, dpi);
        return image;
    }

    /** The 6 × 6 blocks whose mean brightness differs by more than 48 of 255: anti-aliasing
        stays below that, a missing word does not. */
    int differingBlocks (const juce::Image& a, const juce::Image& b)
    {
        // The two renderers may round the page size differently, so only the common area is
        // compared. Strips narrower than a block at the right and bottom are ignored: of 827
        // columns, 137 blocks cover 822 and the last 5 are not looked at.
        const int w = juce::jmin (a.getWidth(), b.getWidth()), h = juce::jmin (a.getHeight(), b.getHeight());
        constexpr int size = 6;
        constexpr float tolerance = 48.0f;
        int differing = 0;
        for (int by = 0; by + size <= h; by += size)
            for (int bx = 0; bx + size <= w; bx += size)
            {
                float sa = 0.0f, sb = 0.0f;
                for (int y = by; y < by + size; ++y)
                    for (int x = bx; x < bx + size; ++x)
                    {
                        sa += a.getPixelAt (x, y).getBrightness();
                        sb += b.getPixelAt (x, y).getBrightness();
                    }
                // Brightness runs from 0 to 1, so the sums are divided by the 36 pixels and scaled
                // to 255. A difference of 48 is reached when about 7 of the 36 pixels are black in
                // one image and white in the other.
                if (std::abs (sa - sb) / (float) (size * size) * 255.0f > tolerance)
                    ++differing;
            }
        return differing;
    }

    using ReportGallery = WidgetTest;
}

TEST (ReportPages, ResultRowsFillThePagesAsTheHeaderLeavesRoom)
{
    // The first page holds 32 rows under the report's header and a following page 39, so 100
    // channels split into 32 + 39 + 29. A calibration file adds to the header and costs one row:
    // 40 channels become 31 + 9 instead of 32 + 8.
    struct Case { int channels; bool calibrationFile; std::vector<int> perPage; };
    const Case cases[] = {
        { 1, false, { 1 } },
        { 40, false, { 32, 8 } },
        { 40, true, { 31, 9 } },
        { 100, false, { 32, 39, 29 } },
    };
    for (const auto& c : cases)
    {
        Session::Data d;
        for (int i = 0; i < c.channels; ++i)
            d.channels.push_back (ReportFixture::channel ("c" + juce::String (i), "C" + juce::String (i), 1.0f));
        if (c.calibrationFile)
            d.micCalFile = "mic.cal";
        const auto layout = Report::layoutResults (d);
        EXPECT_EQ (channelsPerPage (layout), c.perPage) << c.channels;
        EXPECT_EQ (layout.pageCount, (int) c.perPage.size());
        // What follows the table goes under its last rows while there is room, so the tail page is
        // the last page that has channels.
        EXPECT_EQ (layout.tailPage, layout.pageCount - 1);
        EXPECT_TRUE (layout.notesFit);
    }

    // 32 rows fill page 1 to y 727: the explanation and the distortion block (about 100
    // points) do not fit under them and open a page of their own.
    Session::Data full;
    for (int i = 0; i < 32; ++i)
        full.channels.push_back (ReportFixture::channel ("c" + juce::String (i), "C", 1.0f));
    full.distortion.present = true;
    auto layout = Report::layoutResults (full);
    // pageCount includes the tail page, but pages lists only those with channel rows. Here that is
    // 2 against 1, so the size of pages must not be used as the number of result pages.
    EXPECT_EQ (layout.pageCount, 2);
    EXPECT_EQ (layout.tailPage, 1);
    EXPECT_EQ (layout.pages.size(), 1u);

    // Notes too long for the tail page move to the block pages under "메모".
    Session::Data longNotes;
    longNotes.channels.push_back (ReportFixture::channel ("c", "C", 1.0f));
    longNotes.notes = juce::String::repeatedString (utf8 ("긴 메모 줄입니다.\n"), 60);
    EXPECT_FALSE (Report::layoutResults (longNotes).notesFit);
    // The flag says whether the notes found room on the tail page. With false they become the
    // first block of the sheet, so passing a value that differs from layoutResults() would print
    // the notes twice or not at all.
    EXPECT_EQ (Report::buildDspSheet (longNotes, false).front().cells[0], utf8 ("메모"));
    longNotes.notes = utf8 ("짧은 메모");
    EXPECT_TRUE (Report::layoutResults (longNotes).notesFit);
}

TEST (ReportPages, PageCountAddsBlockAndSnapshotPages)
{
    // An empty session still has one result page. Snapshots go two to a page, with an odd one on a
    // page of its own: 3 pictures need 2 pages, so the report has 3.
    const Session::Data empty;
    EXPECT_EQ (Report::pageCount (empty, {}), 1);
    EXPECT_EQ (Report::pageCount (empty, ReportFixture::snapshots (1, 40, 20)), 2);
    EXPECT_EQ (Report::pageCount (empty, ReportFixture::snapshots (3, 40, 20)), 3);

    // One result page, the DSP sheet with six EQ tables, two snapshot pages.
    const auto d = ReportFixture::measuredSession (19);
    const auto shots = ReportFixture::snapshots (4, 40, 20);
    const auto layout = Report::layoutResults (d);
    // The block pages are worked out as the report has to do it: the layout decides whether the
    // notes fit, and that answer goes into the sheet before it is split into pages. Their number
    // is not fixed here, only that the total agrees with it.
    const int blockPages = (int) Report::paginate (Report::buildDspSheet (d, layout.notesFit)).size();
    EXPECT_EQ (layout.pageCount, 1);
    EXPECT_GE (blockPages, 1);
    EXPECT_EQ (Report::pageCount (d, shots), 1 + blockPages + 2);
    EXPECT_EQ ((int) Report::renderPages (d, shots).size(), Report::pageCount (d, shots));
    // 595 x 842 points at 150 dpi are 1239.6 x 1754.2 pixels, rounded up to whole ones.
    EXPECT_EQ (Report::renderPages (empty, {}).front().getBounds(), juce::Rectangle<int> (0, 0, 1240, 1755));
}

TEST (ReportPages, PicturesFillTheWidthOrHalfThePageHeight)
{
    // The page has margins of 46 points, which leaves 503 x 750 for content. The wide picture is
    // limited by its width, 503 giving a height of 286; the tall one by its slot, 334 high giving
    // a width of 111.
    Report::Snapshots shots { { "wide", ReportFixture::picture (1230, 700) },
                              { "tall", ReportFixture::picture (300, 900) },
                              { "broken", juce::Image() } };
    const Session::Data d;
    const auto first = pdfContent (d, shots, 1);

    // Matrices of the two pictures: width, 0, 0, -height, left, bottom.
    const std::regex image ("q\n/A100 gs\n(\\S+) 0 0 (\\S+) (\\S+) (\\S+) cm /I\\d+ Do\nQ\n");
    std::vector<std::vector<double>> found;
    for (auto it = std::sregex_iterator (first.begin(), first.end(), image); it != std::sregex_iterator(); ++it)
        found.push_back ({ std::stod ((*it)[1]), -std::stod ((*it)[2]), std::stod ((*it)[3]), std::stod ((*it)[4]) });
    // Stops here if a picture is missing, since the lines below index both entries.
    ASSERT_EQ (found.size(), 2u);
    EXPECT_NEAR (found[0][0], 503.0, 0.01);
    EXPECT_NEAR (found[0][1], 503.0 * 700.0 / 1230.0, 0.01);          // about 286
    EXPECT_NEAR (found[0][3], 46.0 + 20.0 + found[0][1], 0.01);        // top at the slot top + 20
    EXPECT_NEAR (found[1][1], 334.0, 0.01);                            // (750 - 30) / 2 - 26
    EXPECT_NEAR (found[1][0], 334.0 * 300.0 / 900.0, 0.01);
    // The narrow picture is centred: 46 + (503 - 111.3) / 2 puts its left edge at about 241.8.
    EXPECT_NEAR (found[1][2], 46.0 + (503.0 - found[1][0]) / 2.0, 0.01);
    // Bottom minus height is the top edge. The second slot starts 360 points below the first, half
    // of the 750 less a gap of 30, and the title takes the first 20 points of it.
    EXPECT_NEAR (found[1][3] - found[1][1], 46.0 + 360.0 + 20.0, 0.01);

    // The third picture is invalid: its page shows the title alone.
    const auto second = pdfContent (d, shots, 2);
    // Pictures are drawn under names starting with /I and glyphs under names starting with /G, so
    // this means no picture but some text.
    EXPECT_EQ (second.find ("/I"), std::string::npos);
    EXPECT_NE (second.find ("/G"), std::string::npos);
}

TEST (ReportPages, IndexesOutsideTheReportPaintTheFirstOrLastPage)
{
    const auto d = ReportFixture::measuredSession (3);
    const auto shots = ReportFixture::snapshots (1, 60, 30);
    const int last = Report::pageCount (d, shots) - 1;
    EXPECT_EQ (pdfContent (d, shots, -1), pdfContent (d, shots, 0));
    EXPECT_EQ (pdfContent (d, shots, last + 5), pdfContent (d, shots, last));
    // Without this the two checks above would also pass if paintPage() ignored its index.
    EXPECT_NE (pdfContent (d, shots, 0), pdfContent (d, shots, last));
}

TEST (ReportPages, OneLayoutAtEveryResolution)
{
    // Every glyph of a page painted at 150 dots per inch sits where the same glyph sits at
    // 72, scaled by 150 / 72 (fitted text is placed in whole units, so within 1.5 units).
    const auto d = ReportFixture::measuredSession (19);
    const Report::Snapshots shots { { "shot", ReportFixture::picture (300, 200) } };
    // The matrix of one glyph. The two middle numbers are skipped; kept are the horizontal scale,
    // the font height, x, y and the glyph's number, in that order, which the indexes 0 to 4 below
    // rely on.
    const std::regex glyph ("q (\\S+) \\S+ \\S+ (\\S+) (\\S+) (\\S+) cm /G(\\d+) Do Q\n");
    auto glyphs = [&] (int page, int dpi)
    {
        const Report::PageMetrics m (dpi);
        PdfVector::Document document;
        const auto content = PdfVector::paintContent (document, { 0.0f, 0.0f, m.pageWidth, m.pageHeight },
                                                      [&] (juce::Graphics& g) { Report::paintPage (g, d, shots, page, dpi); });
        std::vector<std::array<double, 5>> found;
        for (auto it = std::sregex_iterator (content.begin(), content.end(), glyph); it != std::sregex_iterator(); ++it)
            found.push_back ({ std::stod ((*it)[1]), std::stod ((*it)[2]), std::stod ((*it)[3]), std::stod ((*it)[4]),
                               std::stod ((*it)[5]) });
        return found;
    };

    const double scale = 150.0 / 72.0;
    for (int page = 0; page < Report::pageCount (d, shots); ++page)
    {
        const auto small = glyphs (page, 72), large = glyphs (page, 150);
        // Glyphs are paired by their place in the content, so the counts must agree before large
        // is indexed with i.
        ASSERT_EQ (small.size(), large.size()) << page;
        ASSERT_FALSE (small.empty());
        size_t misplaced = 0, first = small.size();
        for (size_t i = 0; i < small.size(); ++i)
        {
            // A glyph at x = 100 on the 72 dpi page belongs at 208.3 and may lie between 206.8 and
            // 209.8. The height may be off by 5 percent. The numbers of the glyphs must match too,
            // or different letters at the same place would pass.
            const bool same = small[i][4] == large[i][4]
                           && std::abs (small[i][1] * scale - large[i][1]) <= 0.05 * large[i][1]    // font height
                           && std::abs (small[i][2] * scale - large[i][2]) <= 1.5
                           && std::abs (small[i][3] * scale - large[i][3]) <= 1.5;
            // Misplaced glyphs are counted and only the first is remembered, so a shifted page
            // gives one message instead of one for each glyph.
            if (! same && misplaced++ == 0)
                first = i;
        }
        EXPECT_EQ (misplaced, 0u) << "page " << page + 1 << ", first at glyph " << first;
    }
}

TEST (ReportPages, PolarityTextsAndColours)
{
    EXPECT_EQ (Report::polarityText (ReportFixture::channel ("a", "A", 1.0f, true, true)), utf8 ("정상"));
    EXPECT_EQ (Report::polarityText (ReportFixture::channel ("a", "A", 1.0f, false, true)), utf8 ("역상"));
    EXPECT_EQ (Report::polarityText (ReportFixture::channel ("a", "A", 1.0f, true, false)), utf8 ("판정 불가"));
    // An uncertain result outranks the sign: this channel measured negative, yet it gets the
    // warning colour, the same #8a6100 that the HTML page uses for .warn.
    EXPECT_EQ (Report::polarityColour (ReportFixture::channel ("a", "A", 1.0f, false, false)), juce::Colour (0xff8a6100));
}

// The whole report of a measured session through the PDF writer, read back by poppler:
// the page count, and every page rendered by poppler matching the same page drawn by
// the framework's own renderer (Korean text included). Writes <build>/gallery/report.pdf
// and report-page-N.png for a look by eye.
TEST_F (ReportGallery, PopplerReadsAndRendersTheWholeReport)
{
    const auto d = ReportFixture::measuredSession (19);
    const auto shots = ReportFixture::snapshots (3);
    const int pages = Report::pageCount (d, shots);

    const auto pdf = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                         .getParentDirectory().getParentDirectory().getChildFile ("gallery").getChildFile ("report.pdf");
    ASSERT_TRUE (pdf.getParentDirectory().createDirectory().wasOk());
    juce::String error;
    // At 72 dpi one drawing unit is one point, so the page size given here matches the coordinates
    // that paintPage() uses.
    ASSERT_TRUE (PdfVector::write (pages, 595.0f, 842.0f,
                                   [&] (juce::Graphics& g, int page) { Report::paintPage (g, d, shots, page, 72); },
                                   pdf, error)) << error;

    const auto file = PdfFile::read (pdf);
    // Glyphs are drawn as shapes, not as text in a font, so the file needs no font objects and a
    // reader needs no Korean font.
    EXPECT_FALSE (file.contains ("/Font"));
    auto occurrences = [&] (const std::string& part) { return PdfFile::occurrences (file.bytes, part); };
    EXPECT_EQ (occurrences ("/Subtype /Image"), (int) shots.size());
    // Two entries for each page, one for each form and picture, and three that do not grow with
    // the content. An object written twice or left out of the table would upset the sum.
    EXPECT_EQ ((int) file.crossReferences().size(), 2 * pages + 3 + occurrences ("/Subtype /Form") + (int) shots.size());

    // The file has been written and its structure checked by now, so without poppler only the
    // comparison of pixels is skipped.
    if (! Poppler::available())
        GTEST_SKIP() << "poppler-utils is not installed";

    EXPECT_EQ (Poppler::pageCount (pdf), pages);

    TempFolder temp;
    const int dpi = 100;
    const auto rendered = Poppler::render (pdf, dpi, temp.folder);
    ASSERT_EQ ((int) rendered.size(), pages);
    // The comparison sees a single missing channel name.
    auto withoutOneName = d;
    // Proves that the limit of 3 blocks used below is tight enough: blanking one name on the first
    // page must already exceed it. If the block size, tolerance or dpi changes, this check shows
    // whether the comparison can still see a lost word.
    withoutOneName.channels[5].name = {};
    EXPECT_GT (differingBlocks (rendered[0], raster (withoutOneName, shots, 0, dpi)), 3);

    for (int page = 0; page < pages; ++page)
    {
        ASSERT_TRUE (rendered[(size_t) page].isValid()) << page;
        const auto ours = raster (d, shots, page, dpi);
        // Up to 3 blocks may differ, to allow for the two renderers smoothing edges in their own
        // way. A failure does not stop the loop, so the page's image is still written below and
        // can be looked at.
        EXPECT_LE (differingBlocks (rendered[(size_t) page], ours), 3) << "page " << page + 1;
        EXPECT_TRUE (writeGalleryImage (rendered[(size_t) page], "report-page-" + juce::String (page + 1) + ".png"));
    }
}
