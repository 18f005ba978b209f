/*
 * Builds the report as one self-contained HTML page and writes it to disk. htmlPage passes a
 * single memory stream through the section functions in reading order; each appends its own
 * markup, and those for channels, distortion and acoustics add nothing when their data is absent.
 * head opens the document and htmlPage closes it, so the sections must run between the two. Texts
 * from the session pass through escapeHtml, and pictures are embedded as base64 PNG, so the page
 * needs no files beside it.
 */
#include "docs/ReportHtml.h"

#include "docs/ReportBlocks.h"
#include "docs/ReportFormat.h"
#include "model/AtomicFile.h"
#include "model/DelayPlan.h"
#include "ui/Theme.h"

namespace
{
    // A juce::String made from a plain char pointer expects ASCII, so Korean literals are decoded
    // as UTF-8 here.
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    // The section functions refer to these class names (meta, num, ok, bad, warn, notes), so a
    // rename has to be made in both places. The print rules keep a heading with what follows it
    // and an image in one piece.
    const char* const styleRules[] = {
        "body{font-family:-apple-system,'Malgun Gothic',sans-serif;color:#1d1d1f;margin:0;padding:32px;max-width:1000px;margin:0 auto;line-height:1.6}",
        "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px;border-bottom:2px solid #007AFF;padding-bottom:6px}",
        ".meta{color:#6e6e73;font-size:14px;margin-bottom:24px}",
        "table{border-collapse:collapse;width:100%;margin:10px 0;font-size:14px}",
        "th,td{border:1px solid #d2d2d7;padding:7px 10px;text-align:left}",
        "th{background:#f5f5f7;font-weight:600}",
        "td.num{text-align:right;font-variant-numeric:tabular-nums}",
        ".ok{color:#1e7b37;font-weight:600}.bad{color:#b23a2f;font-weight:600}.warn{color:#8a6100;font-weight:600}",
        "img{max-width:100%;border:1px solid #d2d2d7;border-radius:8px;margin:8px 0}",
        ".notes{background:#f5f5f7;border-radius:8px;padding:12px 16px;white-space:pre-wrap}",
        "@media print{body{padding:0}h2{break-after:avoid}img{break-inside:avoid}}",
    };

    // Leaves the body element open for the sections that follow.
    void head (juce::MemoryOutputStream& page, const Session::Data& d)
    {
        page << "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n"
             << "<title>" << (d.title.isEmpty() ? korean ("Sorvex 측정 리포트") : Report::escapeHtml (d.title)) << "</title>\n"
             << "<style>\n";
        for (const auto* rule : styleRules)
            page << rule << "\n";
        page << "</style></head><body>\n";
    }

    // Vehicle and engineer each bring their own trailing separator, so a missing one leaves no
    // stray dot. The date comes last and is always printed: with no creation time in the session,
    // reportDate falls back to now.
    void heading (juce::MemoryOutputStream& page, const Session::Data& d, juce::Time now)
    {
        page << "<h1>" << (d.title.isEmpty() ? korean ("차량 오디오 측정 리포트") : Report::escapeHtml (d.title)) << "</h1>\n"
             << "<div class=\"meta\">";
        if (d.vehicle.isNotEmpty())
            page << Report::escapeHtml (d.vehicle) << " &middot; ";
        if (d.engineer.isNotEmpty())
            page << korean ("측정자 ") << Report::escapeHtml (d.engineer) << " &middot; ";
        page << Report::escapeHtml (Report::reportDate (d.createdAt, now)) << " &middot; Sorvex "
             << Report::escapeHtml (d.app) << "</div>\n";
    }

    // The calibration cell joins two independent facts: the offset, or "없음" without calibration,
    // and then the calibration file's name after a slash whenever one is stored.
    void referenceTable (juce::MemoryOutputStream& page, const Session::Data& d)
    {
        using Report::fixed;
        page << "<h2>" << korean ("측정 기준") << "</h2>\n<table>\n"
             << "<tr><th>" << korean ("출력 기준") << "</th><td>" << fixed (d.outputRefDBFS, 1) << " dBFS</td>"
             << "<th>" << korean ("목표 음압") << "</th><td>" << fixed (d.targetSPL, 1) << " dB SPL</td></tr>\n"
             << "<tr><th>" << korean ("입력 목표") << "</th><td>" << fixed (d.inputTargetDBFS, 1) << " dBFS</td>"
             << "<th>" << korean ("마이크 보정") << "</th><td>"
             << (d.micCalibrated ? fixed (d.micCalOffset, 1) + korean (" dB 오프셋") : korean ("없음"))
             << (d.micCalFile.isNotEmpty() ? " / " + Report::escapeHtml (d.micCalFile) : juce::String())
             << "</td></tr>\n</table>\n";
    }

    // One row per channel in session order. The plan's entries are read with the channel's own
    // index, so both lists must keep the same order and length.
    void channelTable (juce::MemoryOutputStream& page, const Session::Data& d)
    {
        if (d.channels.empty())
            return;

        using Report::fixed;
        const auto plan = DelayPlan::make (d.channels, d.baseline);
        page << "<h2>" << korean ("채널별 측정 결과") << "</h2>\n<table>\n<tr><th>" << korean ("채널")
             << "</th><th>" << korean ("도달 시간") << "</th><th>" << korean ("지연 변경")
             << "</th><th>SNR</th><th>" << korean ("극성") << "</th></tr>\n";

        for (size_t i = 0; i < d.channels.size(); ++i)
        {
            const auto& c = d.channels[i];
            const auto& e = plan.entries[i];
            // Certainty is tested first: polarityPositive counts only when the polarity could be
            // decided.
            const char* polarityClass = ! c.polarityCertain ? "warn" : c.polarityPositive ? "ok" : "bad";
            const char* polarityText = ! c.polarityCertain ? "판정 불가" : c.polarityPositive ? "정상" : "역상";
            // Without values there is no arrival, change or polarity to print. The state text
            // takes the place of the delay change, and the row still fills all five columns.
            if (! c.hasValues())
            {
                page << "<tr><td>" << Report::escapeHtml (c.name) << "</td><td class=\"num\">—</td>"
                     << "<td class=\"bad\">" << Report::withoutValuesText (c) << "</td>"
                     << "<td class=\"num\">" << Report::snrText (c) << "</td><td>—</td></tr>\n";
                continue;
            }
            // A doubtful arrival is marked twice: its time takes the warning colour, and the
            // reason stands under the change on a line of its own.
            page << "<tr><td>" << Report::escapeHtml (c.name) << "</td>"
                 << "<td class=\"num" << (e.doubtful ? " warn" : "") << "\">" << DelayPlan::timeText (plan.kind, e) << "</td>"
                 << "<td class=\"num\">" << Report::entryDelayText (e)
                 << (e.doubtful ? "<br><span class=\"warn\">" + DelayPlan::doubtText (e) + "</span>" : juce::String()) << "</td>"
                 << "<td class=\"num\">" << fixed (c.snrDb, 1) << " dB</td>"
                 << "<td class=\"" << polarityClass << "\">" << korean (polarityText) << "</td></tr>\n";
        }

        page << "</table>\n<p style=\"font-size:13px;color:#6e6e73\">"
             << korean ("‘지연 변경’은 기준 채널(가장 늦게 도착, ‘유지 (기준)’)에 맞추기 위해, 측정할 때 DSP에 들어 있던 지연에 더할 값입니다 "
                        "(‘유지’: 측정 정밀도 0.05 ms 안).")
             << "</p>\n";
    }

    // Shows only the worst figures and the measuring limit, not the curve. Frequencies lose their
    // decimals, so 63.5 Hz prints as 63 Hz.
    void distortionTable (juce::MemoryOutputStream& page, const Session::Distortion& s)
    {
        if (! s.present)
            return;

        using Report::fixed;
        using Report::integerPart;
        page << "<h2>" << korean ("왜율") << "</h2>\n<table>\n"
             << "<tr><th>" << korean ("최대 THD") << "</th><td>" << fixed (s.worstThdPct, 2) << "% @ "
             << integerPart (s.worstThdHz) << " Hz</td>"
             << "<th>Rub &amp; Buzz</th><td>" << fixed (s.worstRubPct, 2) << "% @ " << integerPart (s.worstRubHz) << " Hz</td></tr>\n"
             << "<tr><th>" << korean ("측정 한계") << "</th><td colspan=\"3\">" << fixed (s.noiseFloorPct, 3)
             << korean ("% (노이즈 플로어)") << "</td></tr>\n"
             << "</table>\n";
    }

    // Writes up to two tables: the single figures, then T20 per band when band centres are held.
    void acousticsTables (juce::MemoryOutputStream& page, const Session::Acoustics& a)
    {
        if (! a.present)
            return;

        using Report::fixed;
        using Report::integerPart;
        page << "<h2>" << korean ("실내 음향") << "</h2>\n<table>\n"
             << "<tr><th>EDT</th><td class=\"num\">" << Report::decaySecondsText (a.edtMs) << "</td>"
             << "<th>T20</th><td class=\"num\">" << Report::decaySecondsText (a.t20Ms) << "</td>"
             << "<th>T30</th><td class=\"num\">" << Report::decaySecondsText (a.t30Ms) << "</td></tr>\n"
             << "<tr><th>C50</th><td class=\"num\">" << fixed (a.c50Db, 1) << " dB</td>"
             << "<th>C80</th><td class=\"num\">" << fixed (a.c80Db, 1) << " dB</td>"
             << "<th>STI</th><td class=\"num\">" << fixed (a.sti, 2) << "</td></tr>\n</table>\n";

        if (a.bandCentres.empty())
            return;

        page << "<table>\n<tr><th>" << korean ("밴드 (Hz)") << "</th>";
        for (float centre : a.bandCentres)
            page << "<th>" << Report::roomBandLabel (centre) << "</th>";
        // The header has one cell per centre and this row one per T20 value, so the columns line
        // up only while both lists are equally long.
        page << "</tr>\n<tr><td>T20 (s)</td>";
        // The row label already carries the unit, so 420 ms prints as a bare 0.42. A value that is
        // zero, negative or not finite prints as "-".
        for (float t20 : a.bandT20Ms)
            page << "<td class=\"num\">" << (std::isfinite (t20) && t20 > 0.0f ? fixed (t20 / 1000.0, 2) : juce::String ("-")) << "</td>";
        page << "</tr>\n</table>\n";
    }

    /** The PDF's DSP input sheet, from the same blocks: every table row in a table opened by
        the header row before it; a cell drawn in a state colour takes its class. */
    void dspSheet (juce::MemoryOutputStream& page, const Session::Data& d)
    {
        using Report::Block;
        const auto blocks = Report::buildDspSheet (d, true);   // the page prints the notes itself
        // Blocks are a flat list with no end marker for a table, so this flag remembers whether
        // one is open. Heading, header row, row, row, header row, row gives two tables.
        bool tableOpen = false;
        const auto closeTable = [&]
        {
            if (tableOpen)
                page << "</table>\n";
            tableOpen = false;
        };
        // Maps a cell's colour back to a style class by exact comparison with the theme's paper
        // colours. A cell in another colour, or beyond the end of a short or empty colour list,
        // gets no class.
        const auto classOf = [] (const Block& b, int i) -> const char*
        {
            if ((size_t) i >= b.colours.size())
                return nullptr;
            const auto c = b.colours[(size_t) i];
            return c == Theme::paperGood ? "ok" : c == Theme::paperBad ? "bad" : c == Theme::paperUndecided ? "warn" : nullptr;
        };

        for (const auto& b : blocks)
        {
            if (b.kind == Block::headerRow || b.kind == Block::row)
            {
                // A header row starts a new table even directly after another one's rows.
                if (b.kind == Block::headerRow)
                    closeTable();
                // Also covers a plain row that no header row precedes.
                if (! tableOpen)
                    page << "<table>\n";
                tableOpen = true;
                const char* cell = b.kind == Block::headerRow ? "th" : "td";
                page << "<tr>";
                for (int i = 0; i < b.cells.size(); ++i)
                {
                    page << "<" << cell;
                    if (const auto* cls = classOf (b, i))
                        page << " class=\"" << cls << "\"";
                    page << ">" << Report::escapeHtml (b.cells[i]) << "</" << cell << ">";
                }
                page << "</tr>\n";
                continue;
            }

            // Text between rows has to stand outside the table, so the table is closed before it
            // is written.
            closeTable();
            // Each kind that is neither a row nor a heading becomes a small grey paragraph.
            // Heights, column shares and keepWithNext are ignored, as the browser does the layout.
            if (b.kind == Block::heading)
                page << "<h2>" << Report::escapeHtml (b.cells[0]) << "</h2>\n";
            else
                page << "<p style=\"font-size:13px;color:#6e6e73\">" << Report::escapeHtml (b.cells[0]) << "</p>\n";
        }
        // Ends the table when the last block is a row.
        closeTable();
    }

    // The picture is encoded before its heading is written, so one that cannot be encoded leaves
    // no heading without an image.
    void pictures (juce::MemoryOutputStream& page, const Report::Snapshots& shots)
    {
        for (const auto& [title, image] : shots)
        {
            const auto base64 = Report::imageToPngBase64 (image);
            if (base64.isEmpty())
                continue;

            const auto escaped = Report::escapeHtml (title);
            page << "<h2>" << escaped << "</h2>\n"
                 << "<img alt=\"" << escaped << "\" src=\"data:image/png;base64," << base64 << "\">\n";
        }
    }
}

namespace Report
{
    // The ampersand must be replaced first: done last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;". Quotes are replaced as well because pictures puts the result inside a
    // double-quoted attribute.
    juce::String escapeHtml (const juce::String& text)
    {
        return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    }

    // An empty result is the sign of failure: an invalid image, a failed PNG write or no bytes
    // written.
    juce::String imageToPngBase64 (const juce::Image& image)
    {
        if (! image.isValid())
            return {};

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (image, png) || png.getDataSize() == 0)
            return {};
        return juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }

    // The order of the calls is the order on the page. Only the heading uses now.
    juce::String htmlPage (const Session::Data& d, const Snapshots& shots, juce::Time now)
    {
        // A stream grows geometrically; appending to a String copies the whole page each time.
        juce::MemoryOutputStream page;
        head (page, d);
        heading (page, d, now);
        referenceTable (page, d);
        channelTable (page, d);
        distortionTable (page, d.distortion);
        acousticsTables (page, d.acoustics);
        dspSheet (page, d);
        pictures (page, shots);

        // The notes go in as one escaped text without breaks added; the pre-wrap rule of the notes
        // class keeps their line ends visible.
        if (d.notes.isNotEmpty())
            page << "<h2>" << korean ("메모") << "</h2>\n<div class=\"notes\">" << escapeHtml (d.notes) << "</div>\n";

        page << "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">Sorvex - Kelvra</p>\n"
             << "</body></html>\n";
        return page.toUTF8();
    }

    // Sets error only on failure and leaves it alone on success. AtomicFile's own message is
    // passed on when it explains the cause; otherwise the user gets the general advice to check
    // path and permissions.
    bool writeHtml (const Session::Data& data, const juce::File& target, const Snapshots& shots, juce::String& error)
    {
        juce::String failure;
        auto why = AtomicFile::Failure::none;
        if (AtomicFile::writeText (target, AtomicFile::withCrLf (htmlPage (data, shots)), false, failure, &why))
            return true;

        error = AtomicFile::explains (why) ? failure : korean ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        return false;
    }
}
