/*
 * Turns a measurement session into a flat list of blocks for the DSP entry sheet and splits that
 * list into pages. buildDspSheet puts the notes first, then the introduction, the delay table and
 * the EQ tables, and each block gets its height as it is made. paginate works from those heights
 * and the keepWithNext flags alone, so a block with a wrong height shifts the page breaks after
 * it. Text is measured with reportFont, which ties the heights to the font chosen there.
 */
#include "docs/ReportBlocks.h"

#include "docs/ReportFormat.h"
#include "docs/ReportPages.h"
#include "dsp/Biquad.h"
#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "ui/KoreanFonts.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    // Width against which text is wrapped and measured, in the same units as the block heights.
    constexpr float textWidth = 503.0f;
    constexpr float headingHeight = 39.0f;
    constexpr float headerRowHeight = 17.0f;
    constexpr float rowHeight = 16.0f;
    // Eight bands fill a row exactly: the label column takes 0.12 and each band 0.11, so 0.12 + 8
    // × 0.11 = 1.
    constexpr int bandsPerRow = 8;

    Report::Block heading (const juce::String& text)
    {
        Report::Block b;
        b.kind = Report::Block::heading;
        b.cells.add (text);
        // Keeps the heading from being left alone at the foot of a page.
        b.keepWithNext = true;
        b.height = headingHeight;
        return b;
    }

    // Expects one proportion per cell, and one colour per cell when colours are given. Header rows
    // are shorter or taller by their own constant and are tied to the row below; data rows may be
    // followed by a page break.
    Report::Block tableRow (int kind, const juce::StringArray& cells, std::vector<float> proportions,
                            std::vector<juce::Colour> colours = {})
    {
        Report::Block b;
        b.kind = kind;
        b.cells = cells;
        b.proportions = std::move (proportions);
        b.colours = std::move (colours);
        b.keepWithNext = kind == Report::Block::headerRow;
        b.height = kind == Report::Block::headerRow ? headerRowHeight : rowHeight;
        return b;
    }

    bool hasActiveBand (const std::vector<float>& gains)
    {
        return Report::countActiveBands (gains) > 0;
    }

    // Returns the first match when a key occurs more than once, and null when there is none. The
    // pointer leads into the given vector, so it holds only while that vector is unchanged. An
    // empty key finds the entry shared by all channels.
    const LiveEqEntry* firstEntryFor (const std::vector<LiveEqEntry>& entries, const juce::String& key)
    {
        for (const auto& e : entries)
            if (e.channel == key)
                return &e;
        return nullptr;
    }

    void delayTable (std::vector<Report::Block>& blocks, const Session::Data& data)
    {
        // One share per column, adding up to 1; the header and the data rows use the same list so
        // that their columns line up.
        const std::vector<float> proportions { 0.26f, 0.24f, 0.14f, 0.16f, 0.20f };
        blocks.push_back (tableRow (Report::Block::headerRow,
                                    { korean ("채널"), korean ("지연 변경"), korean ("거리 환산"),
                                      korean ("극성"), korean ("EQ 밴드") },
                                    proportions));

        // The plan is read by position: entries[i] belongs to channels[i], so the two must keep
        // the same order and length.
        const auto plan = DelayPlan::make (data.channels, data.baseline);
        for (size_t i = 0; i < data.channels.size(); ++i)
        {
            const auto& c = data.channels[i];
            const auto& e = plan.entries[i];
            // A channel without a live EQ entry counts as zero bands. The shared entry is not
            // counted here; it gets its own table at the end of the sheet.
            const auto* entry = firstEntryFor (data.corrections.liveEq, c.id);
            const int bands = entry != nullptr ? Report::countActiveBands (entry->gains) : 0;
            // Nothing from the live EQ says nothing of what the car's DSP holds.
            const auto eqText = bands >= 1 ? juce::String (bands) + korean ("개") : korean ("추가 없음");
            if (! c.hasValues())
            {
                // No arrival: nothing to enter into the DSP for it.
                blocks.push_back (tableRow (Report::Block::row,
                                            { c.name, Report::withoutValuesText (c), juce::String::fromUTF8 ("—"),
                                              juce::String::fromUTF8 ("—"),
                                              eqText },
                                            proportions,
                                            { Theme::paperText, Theme::paperBad, Theme::paperSecondary,
                                              Theme::paperSecondary, Theme::paperText }));
                continue;
            }

            // Measured through the DSP's settings: every value is a change to them.
            blocks.push_back (tableRow (Report::Block::row,
                                        { c.name,
                                          Report::entryDelayText (e),
                                          Report::entryDistanceText (e),
                                          DspChange::polarityText (c.polarityCertain, c.polarityPositive),
                                          eqText },
                                        proportions,
                                        { Theme::paperText, e.doubtful ? Theme::paperUndecided : Theme::paperText,
                                          Theme::paperSecondary, Report::polarityColour (c), Theme::paperText }));

            // An arrival the noise can move past the delay's precision carries its doubt, as
            // the screen shows it, on a line of its own under its row.
            if (e.doubtful)
            {
                // Set on the row just added, so that a page break cannot part the channel from its
                // note.
                blocks.back().keepWithNext = true;
                Report::Block note;
                note.kind = Report::Block::textLine;
                note.cells.add (c.name + korean (" — 도달 시간 ") + DelayPlan::doubtText (e));
                note.colours = { Theme::paperUndecided };
                float lineHeight = 0.0f;
                Report::wrapLines (note.cells[0], 8.6f, textWidth, lineHeight);
                note.height = lineHeight;
                blocks.push_back (note);
            }
        }

        // An older session's delays are peaks: its changes line up peaks, and say so.
        if (plan.kind == DelayKind::impulsePeak && plan.arrivals > 0)
        {
            Report::Block note;
            note.kind = Report::Block::textLine;
            note.cells.add (DelayPlan::peakSessionLine());
            note.colours = { Theme::paperUndecided };
            float lineHeight = 0.0f;
            Report::wrapLines (note.cells[0], 8.6f, textWidth, lineHeight);
            note.height = lineHeight;
            blocks.push_back (note);
        }
    }

    void eqTable (std::vector<Report::Block>& blocks, const juce::String& title, const std::vector<float>& gains)
    {
        const auto& centres = isoThirdOctaveCentres();
        juce::StringArray freqLabels, gainLabels;
        // Gains are matched to centre frequencies by position, and the shorter list sets the
        // limit, so neither is read past its end.
        const size_t count = juce::jmin (gains.size(), centres.size());
        for (size_t i = 0; i < count; ++i)
        {
            // The same threshold as in countActiveBands. A smaller gain would print as 0.0 at one
            // decimal.
            if (std::abs (gains[i]) < 0.05f)
                continue;
            freqLabels.add (Report::bandLabel (centres[i]));
            // Only the plus sign is added by hand; a negative number brings its own.
            gainLabels.add ((gains[i] > 0.0f ? "+" : "") + Report::fixed (gains[i], 1));
        }

        blocks.push_back (heading (title + juce::String::fromUTF8 (" — EQ")));
        // Eleven active bands give a first pair of rows with 8 and a second with 3. The short pair
        // keeps the 0.11 share per band, so its columns stay under those above instead of
        // stretching.
        for (int start = 0; start < freqLabels.size(); start += bandsPerRow)
        {
            const int n = juce::jmin (bandsPerRow, freqLabels.size() - start);
            juce::StringArray header { "Hz" }, values { "dB" };
            std::vector<float> proportions { 0.12f };
            for (int i = start; i < start + n; ++i)
            {
                header.add (freqLabels[i]);
                values.add (gainLabels[i]);
                proportions.push_back (0.11f);
            }
            blocks.push_back (tableRow (Report::Block::headerRow, header, proportions));
            blocks.push_back (tableRow (Report::Block::row, values, proportions));
        }
    }
}

namespace Report
{
    juce::Font reportFont (float size, bool bold)
    {
        // Looked up once, on the first call, and kept for the rest of the run, so measured and
        // later text cannot switch typeface midway.
        static const bool hangul = KoreanFonts::isAvailable();
        const juce::String face = hangul ? juce::String (KoreanFonts::sansName) : juce::Font::getDefaultSansSerifFontName();
        return juce::Font (face, size, bold ? juce::Font::bold : juce::Font::plain);
    }

    float measureTextHeight (const juce::String& text, float size)
    {
        // The layout height is practically unlimited, so no line is cut off. The result includes 9
        // units of space beyond the text itself.
        juce::AttributedString s;
        s.setLineSpacing (2.0f);
        s.append (text, reportFont (size));
        juce::TextLayout layout;
        layout.createLayout (s, textWidth, 10000000.0f);
        return layout.getHeight() + 9.0f;
    }

    // Lays the text out at the given width and cuts the source string at the ranges the layout
    // reports. These ranges fit because the string is added whole, in one piece. Blanks at the end
    // of a line are dropped.
    std::vector<juce::String> wrapLines (const juce::String& text, float size, float width, float& lineHeight)
    {
        juce::AttributedString s;
        s.append (text, reportFont (size), Theme::paperText);
        juce::TextLayout layout;
        layout.createLayout (s, width, 10000000.0f);

        std::vector<juce::String> lines;
        // One height serves all lines: at least 1.45 times the size, 12.47 for 8.6, or the tallest
        // line plus 2 if that is more. It is set even when the layout has no lines.
        lineHeight = size * 1.45f;
        for (const auto& line : layout)
        {
            lines.push_back (text.substring (line.stringRange.getStart(), line.stringRange.getEnd()).trimEnd());
            lineHeight = juce::jmax (lineHeight, line.ascent + line.descent + line.leading + 2.0f);
        }
        return lines;
    }

    // Gives short labels: 31.5 stays "31.5", 63 has no decimals, 1000 becomes "1k", 1250 "1.25k"
    // and 12500 "12.5k". From 10 kHz one decimal is enough; below that two are needed for values
    // such as 1.25.
    juce::String bandLabel (float hz)
    {
        auto trimmed = [] (juce::String text)
        {
            // Without a point the zeros belong to the number, and trimming would turn "20" into
            // "2".
            if (text.containsChar ('.'))
                text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
            return text;
        };

        if (hz >= 1000.0f)
            return trimmed (fixed (hz / 1000.0, hz >= 10000.0f ? 1 : 2)) + "k";
        if (std::floor (hz) == hz)
            return integerPart (hz);
        return fixed (hz, 1);
    }

    juce::String dspSheetIntro()
    {
        // The precision, speed of sound and Q are plain text here, so a change to such a value in
        // the calculations has to be repeated in this wording.
        return korean ("측정할 때 차량 DSP에 들어 있던 설정을 거쳐 잰 값이므로, 아래는 모두 그 설정에 대한 변경입니다. "
                       "‘유지’는 지금 값을 그대로 두라는 뜻이고(지연은 측정 정밀도 0.05 ms 안), ‘현재 값에 +x ms’는 지금 지연에 더할 값, "
                       "극성 ‘반대로’는 지금 극성 설정을 뒤집으라는 뜻입니다. 지연은 가장 늦게 도착하는 채널(기준)에 맞추며, "
                       "거리 환산은 음속 343 m/s 기준입니다. EQ 표는 이 프로그램의 라이브 EQ 값(피킹 PEQ, Q 1.41)으로, "
                       "차량 DSP에 이미 들어 있는 EQ에 더할 밴드입니다 — 들어 있는 EQ는 지우지 마세요.");
    }

    int countActiveBands (const std::vector<float>& gains)
    {
        int n = 0;
        for (float g : gains)
            if (std::abs (g) >= 0.05f)
                ++n;
        return n;
    }

    std::vector<Block> buildDspSheet (const Session::Data& data, bool notesOnResultPages)
    {
        std::vector<Block> blocks;

        // The flag leaves the notes out here when the result pages carry them, so they are not
        // printed twice.
        if (data.notes.isNotEmpty() && ! notesOnResultPages)
        {
            blocks.push_back (heading (korean ("메모")));
            float lineHeight = 0.0f;
            // wrapLines runs once, before the first pass, so lineHeight is already set inside the
            // loop. Each line is its own block, which lets long notes run on across pages.
            for (const auto& line : wrapLines (data.notes, 8.6f, textWidth, lineHeight))
            {
                Block b;
                b.kind = Block::textLine;
                b.cells.add (line);
                b.height = lineHeight;
                blocks.push_back (b);
            }
        }

        const auto& liveEq = data.corrections.liveEq;
        // With neither channels nor EQ there is nothing to enter, and the result is the notes
        // alone or an empty list.
        if (data.channels.empty() && liveEq.empty())
            return blocks;

        blocks.push_back (heading (korean ("DSP 입력 시트")));

        Block intro;
        intro.kind = Block::paragraph;
        intro.cells.add (dspSheetIntro());
        // Chains the heading, this paragraph and the start of the table that follows into one
        // group for paginate.
        intro.keepWithNext = true;
        // Adds 15 % to the measured height: a layout of 60 units measures 69 with its margin and
        // reserves 79.35.
        intro.height = measureTextHeight (intro.cells[0], 8.2f) * 1.15f;
        blocks.push_back (intro);

        if (! data.channels.empty())
            delayTable (blocks, data);

        // Matches entries by channel id but titles the tables with the channel name, in the order
        // of the measured channels.
        for (const auto& c : data.channels)
            if (const auto* entry = firstEntryFor (liveEq, c.id); entry != nullptr && hasActiveBand (entry->gains))
                eqTable (blocks, c.name, entry->gains);

        // Picks up EQ for channels that were not measured. They have no name here, so the key
        // itself is the title; the empty key is passed over because it is handled last.
        for (const auto& entry : liveEq)
        {
            if (entry.channel.isEmpty() || ! hasActiveBand (entry.gains))
                continue;
            const bool measured = std::any_of (data.channels.begin(), data.channels.end(),
                                               [&] (const ChannelMeasurement& c) { return c.id == entry.channel; });
            if (! measured)
                eqTable (blocks, entry.channel, entry.gains);
        }

        if (const auto* common = firstEntryFor (liveEq, {}); common != nullptr && hasActiveBand (common->gains))
            eqTable (blocks, korean ("모든 채널 공통"), common->gains);

        return blocks;
    }

    // Returns half-open index ranges that follow on from each other and cover the whole list; an
    // empty list gives no pages. A group that fits exactly up to the bottom stays on the page.
    PageRanges paginate (const std::vector<Block>& blocks)
    {
        constexpr float top = 46.0f, bottom = 796.0f;
        PageRanges pages;
        float y = top;
        int pageStart = 0;
        const int count = (int) blocks.size();

        for (int i = 0; i < count; ++i)
        {
            // Adds up the block and those chained to it by keepWithNext, including the first one
            // without the flag. At y = 740 a heading, header row and row need 39 + 17 + 16 = 72
            // and reach 812, past 796, so the break comes before the heading.
            float group = blocks[(size_t) i].height;
            for (int j = i; j + 1 < count && blocks[(size_t) j].keepWithNext; ++j)
                group += blocks[(size_t) j + 1].height;

            // The second condition prevents an empty page: a group taller than a whole page starts
            // at the top anyway, and its later blocks are tested in their turn.
            if (y + group > bottom && i != pageStart)
            {
                pages.emplace_back (pageStart, i);
                pageStart = i;
                y = top;
            }
            // Advances by this block only, since the rest of its group is visited by the following
            // passes.
            y += blocks[(size_t) i].height;
        }

        // Closes the last page, which no break has ended.
        if (pageStart < count)
            pages.emplace_back (pageStart, count);
        return pages;
    }
}
