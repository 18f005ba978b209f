#pragma once

#include "docs/ReportBlocks.h"
#include "docs/ReportSnapshots.h"
#include "model/SessionData.h"

#include <juce_graphics/juce_graphics.h>

/** The session report as A4 pages painted on any Graphics: into the PDF writer at 72 dots
    per inch (one unit per point) or into preview images at 150. Three runs of pages: the
    results (header, arrival-time table, distortion, room acoustics, notes), the block
    pages (notes that did not fit, DSP input sheet, EQ tables) and the snapshot pages with
    two pictures each. Every page is planned from scratch, so pages painted one by one
    always agree with each other and with pageCount. */
namespace Report
{
    /** An A4 page at d dots per inch: every size in points times s = d / 72, and the
        cursor each primitive draws at and moves down. */
    struct PageMetrics
    {
        explicit PageMetrics (int dotsPerInch);

        float s, pageWidth, pageHeight, left, top, contentWidth, contentHeight, y;
    };

    /** Where the result pages put the channels and the tail. */
    struct ResultLayout
    {
        std::vector<std::pair<int, int>> pages;   // (first channel, channels on the page)
        int tailPage = 0;                         // explanation, distortion, acoustics, notes
        int pageCount = 1;
        bool notesFit = true;                     // the notes print on the tail page
    };

    ResultLayout layoutResults (const Session::Data& data);

    /** At least 1. */
    int pageCount (const Session::Data& data, const Snapshots& shots);

    /** One whole page; an index outside the report is clamped to the first or last page. */
    void paintPage (juce::Graphics& g, const Session::Data& data, const Snapshots& shots, int pageIndex,
                    int dotsPerInch);

    /** Every page as a cleared 1240 × 1755 RGB image painted at 150 dots per inch. */
    std::vector<juce::Image> renderPages (const Session::Data& data, const Snapshots& shots);

    void drawHeading (juce::Graphics& g, PageMetrics& m, const juce::String& text);
    void drawParagraph (juce::Graphics& g, PageMetrics& m, const juce::String& text, float size);
    void drawTableRow (juce::Graphics& g, PageMetrics& m, const juce::StringArray& cells,
                       const std::vector<float>& proportions, bool header,
                       const std::vector<juce::Colour>& colours = {});
    void drawFooter (juce::Graphics& g, const PageMetrics& m, int pageNumber, int pageCount);

    /** "정상", "역상" or "판정 불가" (undecided first), and green, red or amber. */
    juce::String polarityText (const ChannelMeasurement& channel);
    juce::Colour polarityColour (const ChannelMeasurement& channel);
}
