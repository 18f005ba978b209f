/*
 * Plans and paints the A4 pages of the session report. planReport works out the result, block and
 * snapshot pages, and paintPage finds the run an index falls in and hands one PageMetrics to that
 * run's painters. Most painters draw at its y and move it down by the height they used.
 * layoutResults draws nothing: it adds up in points the heights those painters will take, so a
 * changed drawing height must be changed in its figures too. No state outlives a call, so all
 * pages of one report need the same data and pictures.
 */
#include "docs/ReportPages.h"

#include "docs/ReportFormat.h"
#include "model/DelayPlan.h"
#include "model/MeasuredOutputName.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // The literals hold UTF-8 beyond ASCII, which the plain char constructor of juce::String does
    // not accept, so Hangul has to pass through fromUTF8.
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    // The painter's own heights, in points: every constant of the result layout follows them.
    constexpr float pageBottom = 796.0f;        // 46 + 750
    // The title and meta line leave the cursor at 46 + 28 + 14 = 88; the heading adds 39 and the
    // rows 32. A calibration file adds a third row, which layoutResults counts separately.
    constexpr float headerHeight = 159.0f;      // margin 46, title 28, meta 14, heading 39, two rows of 16
    // 39 for the heading plus 17 for the header row, which is one point taller than a data row.
    constexpr float tableStart = 56.0f;         // heading and header row
    constexpr float rowHeight = 16.0f;
    // Rows on a continuation page begin at 46 + 56 = 102, and 636 / 16 = 39.75 is cut to whole
    // rows. Rows stop at 738, while the tail may run down to pageBottom.
    constexpr int rowsPerFullPage = 39;         // (738 - 102) / 16

    // Every arrival is measured through the delays already in the DSP: the column holds changes.
    const char* explanation = "‘지연 변경’은 기준 채널(‘유지 (기준)’, 가장 늦게 도착)에 맞추기 위해, 측정할 때 DSP에 들어 있던 지연에 더할 값입니다 "
                              "(‘유지’: 측정 정밀도 0.05 ms 안). 극성이 ‘역상’인 채널은 스피커 배선(+/-)과 DSP의 극성 설정을 확인하세요.";

    // Height to reserve for the notes with their heading of 39 points, or 0 without notes. The
    // text is measured at 8.6, the size paintTail draws it in, and raised by 15 percent: 200
    // measured points reserve 230 + 47 = 277.
    float notesHeight (const Session::Data& d)
    {
        return d.notes.isEmpty() ? 0.0f : Report::measureTextHeight (d.notes, 8.6f) * 1.15f + 39.0f + 8.0f;
    }

    // The terms of total() stand in the order in which the page runs follow each other. Each entry
    // of ranges is one block page and indexes into blocks, so the two must come from the same
    // call.
    struct Plan
    {
        Report::ResultLayout results;
        std::vector<Report::Block> blocks;
        Report::PageRanges ranges;
        int snapshotPages = 0;

        int total() const    { return results.pageCount + (int) ranges.size() + snapshotPages; }
    };

    // layoutResults has to run first, because buildDspSheet is told whether the notes already
    // stand on the tail page. Pictures go two to a page, rounded up: three give (3 + 1) / 2 = 2
    // pages, none gives 0.
    Plan planReport (const Session::Data& d, const Report::Snapshots& shots)
    {
        Plan plan;
        plan.results = Report::layoutResults (d);
        plan.blocks = Report::buildDspSheet (d, plan.results.notesFit);
        plan.ranges = Report::paginate (plan.blocks);
        plan.snapshotPages = ((int) shots.size() + 1) / 2;
        return plan;
    }

    //==============================================================================
    void paintHeader (juce::Graphics& g, Report::PageMetrics& m, const Session::Data& d)
    {
        g.setColour (Theme::paperText);
        g.setFont (Report::reportFont (19.0f * m.s, true));
        g.drawText (d.title.isEmpty() ? korean ("차량 오디오 측정 리포트") : d.title,
                    juce::Rectangle<float> (m.left, m.y, m.contentWidth, 26.0f * m.s), juce::Justification::centredLeft, true);
        m.y += 28.0f * m.s;

        juce::StringArray meta;
        if (d.vehicle.isNotEmpty())
            meta.add (d.vehicle);
        if (d.engineer.isNotEmpty())
            meta.add (korean ("측정자 ") + d.engineer);
        meta.add (Report::reportDate (d.createdAt));
        meta.add ("Sorvex " + d.app);
        g.setColour (Theme::paperSecondary);
        g.setFont (Report::reportFont (9.0f * m.s));
        g.drawText (meta.joinIntoString (juce::String::fromUTF8 ("   ·   ")),
                    juce::Rectangle<float> (m.left, m.y, m.contentWidth, 14.0f * m.s), juce::Justification::centredLeft, true);
        m.y += 14.0f * m.s;

        using Report::fixed;
        const std::vector<float> proportions { 0.22f, 0.28f, 0.22f, 0.28f };
        Report::drawHeading (g, m, korean ("측정 기준"));
        Report::drawTableRow (g, m, { korean ("출력 기준"), fixed (d.outputRefDBFS, 1) + " dBFS",
                                      korean ("목표 음압"), fixed (d.targetSPL, 1) + " dB SPL" },
                              proportions, false);
        Report::drawTableRow (g, m, { korean ("입력 목표"), fixed (d.inputTargetDBFS, 1) + " dBFS",
                                      korean ("마이크 보정"),
                                      d.micCalibrated ? fixed (d.micCalOffset, 1) + korean (" dB 오프셋") : korean ("없음") },
                              proportions, false);
        // layoutResults adds 16 points to headerHeight under this same condition; if the two
        // parted, the table would start somewhere other than planned. The empty cells keep the
        // four-column grid.
        if (d.micCalFile.isNotEmpty())
            Report::drawTableRow (g, m, { korean ("보정 파일"), d.micCalFile, juce::String(), juce::String() }, proportions, false);
    }

    // range is (first channel, number of channels), unlike the (first, end) pairs of paintBlocks.
    // With (32, 8) the rows are channels 32 to 39.
    void paintChannelTable (juce::Graphics& g, Report::PageMetrics& m, const Session::Data& d, int page,
                            std::pair<int, int> range)
    {
        Report::drawHeading (g, m, korean (page == 0 ? "채널별 측정 결과" : "채널별 측정 결과 (계속)"));
        const std::vector<float> proportions { 0.30f, 0.18f, 0.20f, 0.16f, 0.16f };
        Report::drawTableRow (g, m, { korean ("채널"), korean ("도달 시간"), korean ("지연 변경"), "SNR", korean ("극성") },
                              proportions, true);

        // The plan is made from all channels, not just the page's share, because the reference
        // channel may stand on another page. Entries are read with the channel's own index, so
        // there must be one per channel in the same order.
        const auto plan = DelayPlan::make (d.channels, d.baseline);
        for (int i = range.first; i < range.first + range.second && i < (int) d.channels.size(); ++i)
        {
            const auto& c = d.channels[(size_t) i];
            const auto& e = plan.entries[(size_t) i];
            // A channel without values still takes one row of normal height, so the planned row
            // count holds. Its delay entry is not read.
            if (! c.hasValues())
            {
                Report::drawTableRow (g, m, { c.name, juce::String::fromUTF8 ("—"), Report::withoutValuesText (c),
                                              Report::snrText (c), Report::polarityText (c) },
                                      proportions, false,
                                      { Theme::paperText, Theme::paperText, Theme::paperBad, Theme::paperText,
                                        Report::polarityColour (c) });
                continue;
            }
            Report::drawTableRow (g, m,
                                  { c.name, DelayPlan::timeText (plan.kind, e),
                                    Report::entryDelayText (e),
                                    Report::fixed (c.snrDb, 1) + " dB", Report::polarityText (c) },
                                  proportions, false,
                                  { Theme::paperText, e.doubtful ? Theme::paperUndecided : Theme::paperText, Theme::paperText,
                                    Theme::paperText, Report::polarityColour (c) });
        }
    }

    // The sections follow the order and conditions that layoutResults adds up: the explanation
    // only with channels, then distortion, acoustics and notes. A section added here needs its
    // height there as well, or the tail can run off the page.
    void paintTail (juce::Graphics& g, Report::PageMetrics& m, const Session::Data& d, bool notesFit)
    {
        using Report::fixed;
        using Report::integerPart;

        if (! d.channels.empty())
            Report::drawParagraph (g, m, korean (explanation), 8.2f);

        if (const auto& s = d.distortion; s.present)
        {
            const std::vector<float> proportions { 0.24f, 0.26f, 0.24f, 0.26f };
            Report::drawHeading (g, m, korean ("왜율"));
            Report::drawTableRow (g, m, { korean ("최대 THD"), fixed (s.worstThdPct, 2) + "% @ " + integerPart (s.worstThdHz) + " Hz",
                                          "Rub & Buzz", fixed (s.worstRubPct, 2) + "% @ " + integerPart (s.worstRubHz) + " Hz" },
                                  proportions, false);
            Report::drawTableRow (g, m, { korean ("측정 한계"), fixed (s.noiseFloorPct, 3) + korean ("% (노이즈 플로어)"),
                                          korean ("측정 채널"), distortionChannelName (s.channelName, s.channels) },
                                  proportions, false);
        }

        if (const auto& a = d.acoustics; a.present)
        {
            const std::vector<float> proportions { 0.14f, 0.19f, 0.14f, 0.19f, 0.14f, 0.20f };
            Report::drawHeading (g, m, korean ("실내 음향"));
            Report::drawTableRow (g, m, { "EDT", Report::decaySecondsText (a.edtMs), "T20", Report::decaySecondsText (a.t20Ms),
                                          "T30", Report::decaySecondsText (a.t30Ms) },
                                  proportions, false);
            Report::drawTableRow (g, m, { "C50", fixed (a.c50Db, 1) + " dB", "C80", fixed (a.c80Db, 1) + " dB",
                                          "STI", fixed (a.sti, 2) },
                                  proportions, false);

            if (! a.bandCentres.empty())
            {
                // At most eight bands get a column. The label column takes 0.16 of the width and
                // the bands share the rest evenly, so six bands get 0.84 / 6 = 0.14 each and the
                // row still fills the width.
                const int n = juce::jmin (8, (int) a.bandCentres.size());
                juce::StringArray labels { korean ("밴드") }, values { "T20 (s)" };
                std::vector<float> bandProportions { 0.16f };
                for (int i = 0; i < n; ++i)
                {
                    labels.add (Report::roomBandLabel (a.bandCentres[(size_t) i]));
                    // The T20 list may be shorter than the list of centres. A band without a
                    // value, or with one that is not above zero, shows a hyphen; the others go
                    // from milliseconds to seconds, 420 becoming 0.42.
                    const bool has = i < (int) a.bandT20Ms.size() && a.bandT20Ms[(size_t) i] > 0.0f;
                    values.add (has ? fixed (a.bandT20Ms[(size_t) i] / 1000.0, 2) : juce::String ("-"));
                    bandProportions.push_back (0.84f / (float) n);
                }
                Report::drawTableRow (g, m, labels, bandProportions, true);
                Report::drawTableRow (g, m, values, bandProportions, false);
            }
        }

        if (d.notes.isNotEmpty() && notesFit)
        {
            Report::drawHeading (g, m, korean ("메모"));
            // The frame needs the height of the wrapped text, so it is drawn after the paragraph
            // has moved the cursor. It reaches from 3 points above the old cursor to 1 point below
            // the new one, and 6 points into each side margin.
            const float before = m.y;
            Report::drawParagraph (g, m, d.notes, 8.6f);
            g.setColour (Theme::paperRule);
            g.drawRect (juce::Rectangle<float> (m.left - 6.0f * m.s, before - 3.0f * m.s, m.contentWidth + 12.0f * m.s,
                                                (m.y - before) + 4.0f * m.s),
                        0.6f * m.s);
        }
    }

    // range is (first, end), with end itself not drawn. No page break is checked here, as paginate
    // has already decided which blocks share a page.
    void paintBlocks (juce::Graphics& g, Report::PageMetrics& m, const std::vector<Report::Block>& blocks,
                      std::pair<int, int> range)
    {
        for (int i = range.first; i < range.second; ++i)
        {
            const auto& b = blocks[(size_t) i];
            switch (b.kind)
            {
                case Report::Block::heading:    Report::drawHeading (g, m, b.cells[0]); break;
                case Report::Block::paragraph:  Report::drawParagraph (g, m, b.cells[0], 8.2f); break;
                case Report::Block::headerRow:  Report::drawTableRow (g, m, b.cells, b.proportions, true); break;
                case Report::Block::row:        Report::drawTableRow (g, m, b.cells, b.proportions, false, b.colours); break;
                case Report::Block::textLine:
                default:
                    // A text line takes its height from the block, where the other kinds move the
                    // cursor by their own drawing heights. Only the first colour counts, and it
                    // covers the whole line.
                    g.setColour (b.colours.empty() ? Theme::paperText : b.colours.front());
                    g.setFont (Report::reportFont (8.6f * m.s));
                    g.drawText (b.cells[0], juce::Rectangle<float> (m.left, m.y, m.contentWidth, b.height * m.s),
                                juce::Justification::centredLeft, false);
                    m.y += b.height * m.s;
                    break;
            }
        }
    }

    // The two slots have fixed places, so the cursor is not used. Each is (750 - 30) / 2 = 360
    // points high, starting at 46 and 406. With an odd number of pictures the lower slot of the
    // last page stays empty.
    void paintSnapshots (juce::Graphics& g, const Report::PageMetrics& m, const Report::Snapshots& shots, int page)
    {
        const float half = (m.contentHeight - 30.0f * m.s) * 0.5f;
        for (int i = 0; i < 2; ++i)
        {
            const size_t index = (size_t) (2 * page + i);
            if (index >= shots.size())
                break;

            const auto& [title, image] = shots[index];
            const float slotTop = m.top + (float) i * half;
            g.setColour (Theme::paperText);
            g.setFont (Report::reportFont (11.0f * m.s, true));
            g.drawText (title, juce::Rectangle<float> (m.left, slotTop, m.contentWidth, 16.0f * m.s),
                        juce::Justification::centredLeft, true);

            // An invalid picture keeps its title and its slot, so later pictures do not move up.
            if (! image.isValid())
                continue;

            const float aspect = (float) image.getWidth() / (float) juce::jmax (image.getHeight(), 1);
            // Full width is tried first, and only a picture higher than 360 - 26 = 334 points is
            // reduced. A square one starts at 503 by 503 and ends at 334 by 334, set in by 84.5
            // points to stay centred. The box thus keeps the picture's proportions, and
            // stretchToFit does not distort it.
            float width = m.contentWidth, height = m.contentWidth / aspect;
            const float limit = half - 26.0f * m.s;
            if (height > limit)
            {
                height = limit;
                width = aspect * height;
            }
            const juce::Rectangle<float> box (m.left + (m.contentWidth - width) * 0.5f, slotTop + 20.0f * m.s, width, height);
            g.drawImage (image, box, juce::RectanglePlacement::stretchToFit);
            g.setColour (Theme::paperRule);
            g.drawRect (box, 0.6f * m.s);
        }
    }
}

namespace Report
{
    // Members are initialised in the order the struct declares them, so s must stay first there:
    // the others are built from it. Margins of 46 points on all sides leave 595 - 92 = 503 by 842
    // - 92 = 750.
    PageMetrics::PageMetrics (int dotsPerInch)
        : s ((float) dotsPerInch / 72.0f),
          pageWidth (595.0f * s), pageHeight (842.0f * s),
          left (46.0f * s), top (46.0f * s),
          contentWidth (juce::jmax (0.0f, 503.0f * s)), contentHeight (juce::jmax (0.0f, 750.0f * s)),
          y (46.0f * s)
    {
    }

    juce::String polarityText (const ChannelMeasurement& c)
    {
        if (! c.hasValues())
            return juce::String::fromUTF8 ("—");
        return korean (! c.polarityCertain ? "판정 불가" : c.polarityPositive ? "정상" : "역상");
    }

    // Makes the same tests in the same order as polarityText, so that word and colour agree; a
    // case added to one needs its match in the other.
    juce::Colour polarityColour (const ChannelMeasurement& c)
    {
        return ! c.hasValues() ? Theme::paperSecondary : ! c.polarityCertain ? Theme::paperUndecided : c.polarityPositive ? Theme::paperGood : Theme::paperBad;
    }

    // Moves the cursor by 14 + 17 + 8 = 39 points, the figure behind headerHeight, tableStart and
    // the section heights in layoutResults. The rule lies within the last 8 points and adds
    // nothing.
    void drawHeading (juce::Graphics& g, PageMetrics& m, const juce::String& text)
    {
        m.y += 14.0f * m.s;
        g.setColour (Theme::paperText);
        g.setFont (reportFont (12.5f * m.s, true));
        g.drawText (text, juce::Rectangle<float> (m.left, m.y, m.contentWidth, 16.0f * m.s), juce::Justification::centredLeft, true);
        m.y += 17.0f * m.s;
        g.setColour (Theme::paperHeading);
        g.fillRect (juce::Rectangle<float> (m.left, m.y, m.contentWidth, 1.4f * m.s));
        m.y += 8.0f * m.s;
    }

    // size is in points and is scaled here. The wrapped height comes from a font and width that
    // are already scaled, so it must not be multiplied by s again; only the 5 points above and 4
    // below are.
    void drawParagraph (juce::Graphics& g, PageMetrics& m, const juce::String& text, float size)
    {
        m.y += 5.0f * m.s;
        juce::AttributedString s;
        s.setLineSpacing (2.0f * m.s);
        s.append (text, reportFont (size * m.s), Theme::paperMuted);
        juce::TextLayout layout;
        layout.createLayout (s, m.contentWidth);
        layout.draw (g, juce::Rectangle<float> (m.left, m.y, m.contentWidth, layout.getHeight()));
        m.y += layout.getHeight() + 4.0f * m.s;
    }

    // Cells and proportions are paired by position, and a cell without a proportion is not drawn.
    // A cell without a colour gets the default of its row type, so a short or empty colour list
    // will do. The height depends on header alone, never on the text, and the layout relies on
    // that.
    void drawTableRow (juce::Graphics& g, PageMetrics& m, const juce::StringArray& cells,
                       const std::vector<float>& proportions, bool header, const std::vector<juce::Colour>& colours)
    {
        const float height = (header ? 17.0f : 16.0f) * m.s;
        if (header)
        {
            g.setColour (Theme::paperHeaderRow);
            g.fillRect (juce::Rectangle<float> (m.left, m.y, m.contentWidth, height));
        }
        g.setColour (Theme::paperRule);
        g.fillRect (juce::Rectangle<float> (m.left, m.y + height - 0.6f * m.s, m.contentWidth, 0.6f * m.s));

        g.setFont (reportFont (8.6f * m.s, header));
        float x = m.left;
        for (int i = 0; i < cells.size() && i < (int) proportions.size(); ++i)
        {
            const float width = proportions[(size_t) i] * m.contentWidth;
            g.setColour (i < (int) colours.size() ? colours[(size_t) i]
                                                  : (header ? Theme::paperSecondary : Theme::paperText));
            // x stays unrounded and only the cell's box is rounded, so rounding errors do not add
            // up across the columns. The box is 4 points narrower on each side, and drawFittedText
            // squeezes or shortens long text to the one line.
            const juce::Rectangle<int> cell (juce::roundToInt (x + 4.0f * m.s), juce::roundToInt (m.y),
                                             juce::roundToInt (width - 8.0f * m.s), juce::roundToInt (height));
            g.drawFittedText (cells[i], cell, juce::Justification::centredLeft, 1);
            x += width;
        }
        m.y += height;
    }

    // The strip starts at 842 - 34 = 808 points, 12 below pageBottom, so content that keeps to the
    // layout stays clear of it.
    void drawFooter (juce::Graphics& g, const PageMetrics& m, int pageNumber, int count)
    {
        g.setColour (Theme::paperMuted);
        g.setFont (reportFont (7.6f * m.s));
        const juce::Rectangle<float> area (m.left, m.pageHeight - 34.0f * m.s, m.contentWidth, 14.0f * m.s);
        g.drawText ("Sorvex - Kelvra", area, juce::Justification::centredLeft, true);
        g.drawText (juce::String (pageNumber) + " / " + juce::String (count), area, juce::Justification::centredRight, true);
    }

    //==============================================================================
    ResultLayout layoutResults (const Session::Data& d)
    {
        // Spreads the rows over pages, finds where the last table ends, and then places the tail
        // below it or on a page of its own.
        ResultLayout layout;
        const float a = headerHeight + (d.micCalFile.isNotEmpty() ? rowHeight : 0.0f);
        const float b = notesHeight (d);
        const int n = (int) d.channels.size();

        // Without channels one page holds the header and the tail. paintPage draws no table for
        // the (0, 0) entry, and the explanation is not counted because paintTail leaves it out
        // too.
        if (n == 0)
        {
            layout.pages.emplace_back (0, 0);
            layout.tailPage = 0;
            layout.pageCount = 1;
            layout.notesFit = a + (d.distortion.present ? 71.0f : 0.0f) + (d.acoustics.present ? 103.0f : 0.0f) + b
                              <= pageBottom;
            return layout;
        }

        const float c = a + tableStart;
        // Without a calibration file c is 215 and (738 - 215) / 16 gives 32 rows; with one c is
        // 231 and 31 rows fit. Forty channels without the file become (0, 32) and (32, 8).
        const int first = juce::jmax (1, (int) std::floor ((738.0f - c) / rowHeight));
        int placed = juce::jmin (n, first);
        layout.pages.emplace_back (0, placed);
        while (placed < n)
        {
            const int take = juce::jmin (n - placed, rowsPerFullPage);
            layout.pages.emplace_back (placed, take);
            placed += take;
        }

        const int k = (int) layout.pages.size();
        // The y at which the last table ends. A single page starts its rows at c, below the
        // header, and a later page at 102: eight rows there end at 8 * 16 + 102 = 230.
        float h = k > 1 ? (float) layout.pages.back().second * rowHeight + 102.0f
                        : (float) layout.pages.front().second * rowHeight + c;

        // Height of the tail without the notes. Each 71 is a heading of 39 and two rows of 16; the
        // 33 for the bands is a header row of 17 and a row of 16.
        float l = measureTextHeight (korean (explanation), 8.2f) * 1.15f;
        if (d.distortion.present)
            l += 71.0f;
        if (d.acoustics.present)
            l += d.acoustics.bandCentres.empty() ? 71.0f : 71.0f + 33.0f;

        // The notes have no part in this choice, so they never push the tail to a new page. With
        // 32 channels h is 727 and 69 points remain; a distortion section of 71 alone then sends
        // the whole tail to index k, one past the table pages, where it starts at the top margin.
        if (l + h <= pageBottom)
        {
            layout.tailPage = k - 1;
            layout.pageCount = k;
        }
        else
        {
            layout.tailPage = k;
            layout.pageCount = k + 1;
            h = 46.0f;
        }
        // h is now the y where the tail starts, on whichever page it went to. The notes go there
        // whole or not at all; planReport passes the answer on to buildDspSheet.
        layout.notesFit = h + l + b <= pageBottom;
        return layout;
    }

    int pageCount (const Session::Data& data, const Snapshots& shots)
    {
        return juce::jmax (1, planReport (data, shots).total());
    }

    void paintPage (juce::Graphics& g, const Session::Data& d, const Snapshots& shots, int pageIndex, int dotsPerInch)
    {
        const auto plan = planReport (d, shots);
        const int count = juce::jmax (1, plan.total());
        const int page = juce::jlimit (0, count - 1, pageIndex);

        PageMetrics m (dotsPerInch);
        g.setColour (Theme::paper);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, m.pageWidth, m.pageHeight));

        // The index is reduced by the runs before it. With 2 result pages, 3 block pages and 1
        // snapshot page, index 4 is block range 2 and index 5 is snapshot page 0.
        const int results = plan.results.pageCount;
        const int blockPages = (int) plan.ranges.size();
        if (page < results)
        {
            if (page == 0)
                paintHeader (g, m, d);
            // A tail on its own page has an index past the end of pages, and the size check keeps
            // the table from being read there. Header, table and tail share one cursor, so this
            // order stacks them.
            if (! d.channels.empty() && page < (int) plan.results.pages.size())
                paintChannelTable (g, m, d, page, plan.results.pages[(size_t) page]);
            if (page == plan.results.tailPage)
                paintTail (g, m, d, plan.results.notesFit);
        }
        else if (page < results + blockPages)
        {
            paintBlocks (g, m, plan.blocks, plan.ranges[(size_t) (page - results)]);
        }
        else
        {
            paintSnapshots (g, m, shots, page - results - blockPages);
        }

        drawFooter (g, m, page + 1, count);
    }

    std::vector<juce::Image> renderPages (const Session::Data& data, const Snapshots& shots)
    {
        // Rounded up so that the whole page fits: 1239.6 becomes 1240 and 1754.2 becomes 1755. The
        // 150 must match the resolution passed to paintPage below.
        const int width = (int) std::ceil (595.0 * 150.0 / 72.0);
        const int height = (int) std::ceil (842.0 * 150.0 / 72.0);
        std::vector<juce::Image> pages;
        const int count = pageCount (data, shots);
        for (int i = 0; i < count; ++i)
        {
            juce::Image image (juce::Image::RGB, width, height, true);
            {
                // The inner scope ends the Graphics before the image is stored, so that drawing is
                // finished by then.
                juce::Graphics g (image);
                paintPage (g, data, shots, i, 150);
            }
            pages.push_back (image);
        }
        return pages;
    }
}
