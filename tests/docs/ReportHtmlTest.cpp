/*
 * Builds measurement records and pictures by hand, turns them into the report and compares the
 * page text, the embedded PNG and the bytes on disk with what is expected. channel() supplies the
 * rows of fullRecord(), and that record goes either to htmlPage(), which returns the page as a
 * string, or to writeHtml() and writeCsv(), which save it. Tests that look at the string pass a
 * fixed time, so the expected text does not depend on the day they run. The failure test first
 * saves a good file and then makes later writes fail over it. The last test leaves a sample page
 * on disk.
 */
#include "docs/ReportCsv.h"
#include "docs/ReportHtml.h"

#include "support/FileFailures.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // juce::String's plain char constructor expects ASCII, so literals with Korean text have to go
    // through fromUTF8.
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    // Months count from 0 in juce::Time, so the 2 is March and the empty record is expected to
    // print 2026-03-04.
    const juce::Time now (2026, 2, 4, 5, 6, 7, 89, false);

    // The SNR is the same for each channel made here. As a float, 55.55 lies slightly below its
    // decimal value, which is why the page shows 55.5 dB and not 55.6 dB.
    ChannelMeasurement channel (const char* name, float delayMs, bool positive = true, bool certain = true)
    {
        ChannelMeasurement m;
        m.name = utf8 (name);
        m.delayMs = delayMs;
        m.snrDb = 55.55f;
        m.polarityPositive = positive;
        m.polarityCertain = certain;
        return m;
    }

    // The gradient runs from corner to corner, so a pixel's colour depends on where it sits. That
    // gives the comparison after decoding something to detect, which a flat fill would not.
    juce::Image picture (int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1925), 0.0f, 0.0f,
                                                 juce::Colour (0xff1592c8), (float) w, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colours::white);
        juce::Path curve;
        // The curve starts at half the height and swings by a fifth of it either way: for a
        // picture 700 high, between 210 and 490.
        curve.startNewSubPath (0.0f, h * 0.5f);
        for (int x = 4; x < w; x += 4)
            curve.lineTo ((float) x, h * (0.5f + 0.2f * std::sin (x * 0.03f)));
        g.strokePath (curve, juce::PathStrokeType (2.0f));
        g.setFont (juce::Font ("NanumGothic", 22.0f, juce::Font::bold));
        g.drawText (utf8 ("시간 정렬 · 임펄스"), 12, 8, w - 24, 30, juce::Justification::centredLeft);
        return image;
    }

    // Values are chosen to sit on a rule of the page: markup characters in the title, the file
    // name and a channel name, a line break in the notes, and numbers that show whether a text is
    // rounded or cut. Changing one here means changing the expected fragments below.
    Session::Data fullRecord()
    {
        Session::Data d;
        d.title = utf8 ("쏘나타 <최종> & \"튜닝\"");
        d.vehicle = utf8 ("현대 쏘나타 DN8");
        d.engineer = utf8 ("김민수");
        d.notes = utf8 ("우측 트위터 위치 조정\n서브 위상 확인 필요");
        // The page prints this time as it is written, 14:06, without converting it from its +09:00
        // offset.
        d.createdAt = "2026-03-04T14:06:07.089+09:00";
        d.app = "2.0.8";
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.0f;
        d.inputTargetDBFS = -18.0f;
        d.micCalOffset = 1.26f;
        d.micCalibrated = true;
        d.micCalFile = utf8 ("UMIK-1 <7001234>.txt");
        // The latest arrival, 2.5 ms, is the reference. Front L needs 2.5 - 1.0 = +1.50 ms; Sub
        // needs only 0.003 ms, which counts as no change although it is not the reference. The
        // flags give one normal, one inverted and one undecided polarity.
        d.channels = { channel ("Front L & <Tweeter>", 1.0f), channel ("Front R", 2.5f, false),
                       channel ("Sub", 2.497f, true, false) };
        // Initialised by position, so the order must follow the struct. Percentages are rounded,
        // 3.456 to 3.46 and 0.0125 to 0.013, while frequencies lose their fraction: 1999.9 prints
        // as 1999 and 63.5 as 63.
        d.distortion = { true, utf8 ("출력: 1"), { 100.0f }, { 1.0f }, { 0.5f }, 3.456f, 1999.9f, 0.25f, 63.5f, 0.0125f };
        // Times are in milliseconds and print as seconds, 95 as 0.10 s. There are five bands but
        // only two T20 values, so the band table gets five headings and two cells. 1000 and 1250
        // Hz both print as 1k.
        d.acoustics = { true, 95.0f, 120.0f, 130.0f, 4.26f, 8.76f, 70.0f, 30.0f, 0.656f,
                        { 31.5f, 125.0f, 1000.0f, 1250.0f, 16000.0f }, { 200.0f, 150.0f } };
        return d;
    }

}

// Compares the whole page exactly, so a change to the style sheet or the wording has to be
// repeated here. With nothing measured there are no channel, distortion, acoustics or notes
// sections, and the vehicle and engineer are left out of the line under the title.
TEST (ReportHtml, EmptyRecordGivesTheBarePage)
{
    const auto expected = utf8 (
        "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n"
        "<title>Sorvex 측정 리포트</title>\n<style>\n"
        "body{font-family:-apple-system,'Malgun Gothic',sans-serif;color:#1d1d1f;margin:0;padding:32px;max-width:1000px;margin:0 auto;line-height:1.6}\n"
        "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px;border-bottom:2px solid #007AFF;padding-bottom:6px}\n"
        ".meta{color:#6e6e73;font-size:14px;margin-bottom:24px}\n"
        "table{border-collapse:collapse;width:100%;margin:10px 0;font-size:14px}\n"
        "th,td{border:1px solid #d2d2d7;padding:7px 10px;text-align:left}\n"
        "th{background:#f5f5f7;font-weight:600}\n"
        "td.num{text-align:right;font-variant-numeric:tabular-nums}\n"
        ".ok{color:#1e7b37;font-weight:600}.bad{color:#b23a2f;font-weight:600}.warn{color:#8a6100;font-weight:600}\n"
        "img{max-width:100%;border:1px solid #d2d2d7;border-radius:8px;margin:8px 0}\n"
        ".notes{background:#f5f5f7;border-radius:8px;padding:12px 16px;white-space:pre-wrap}\n"
        "@media print{body{padding:0}h2{break-after:avoid}img{break-inside:avoid}}\n"
        "</style></head><body>\n"
        "<h1>차량 오디오 측정 리포트</h1>\n"
        "<div class=\"meta\">2026-03-04 05:06 &middot; Sorvex </div>\n"   // a session never saved is dated now
        "<h2>측정 기준</h2>\n<table>\n"
        "<tr><th>출력 기준</th><td>0.0 dBFS</td><th>목표 음압</th><td>0.0 dB SPL</td></tr>\n"
        "<tr><th>입력 목표</th><td>0.0 dBFS</td><th>마이크 보정</th><td>없음</td></tr>\n</table>\n"
        "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">Sorvex - Kelvra</p>\n"
        "</body></html>\n");
    EXPECT_EQ (Report::htmlPage ({}, {}, now), expected);

    // A calibration file without SPL calibration.
    Session::Data d;
    // The file name is printed even though the microphone counts as uncalibrated, and it is
    // escaped like other text from the record.
    d.micCalFile = "a&b.cal";
    EXPECT_TRUE (Report::htmlPage (d, {}, now).contains (utf8 ("<th>마이크 보정</th><td>없음 / a&amp;b.cal</td>")));
}

TEST (ReportHtml, SectionsEscapingAndDelays)
{
    const auto valid = picture (40, 20);
    // The quotes check escaping both in the heading and in the alt attribute, where a raw quote
    // would end the attribute early. The last title equals the heading of the acoustics section,
    // so the two can only be told apart by what follows them.
    const Report::Snapshots shots = { { "Time \"Alignment\"", valid }, { "Broken", juce::Image() },
                                      { utf8 ("실내 음향"), valid } };
    const auto page = Report::htmlPage (fullRecord(), shots, now);

    // Each fragment is searched for on its own, so order is checked only inside one string. The
    // distance for Front L is cut after "+51." because 1.5 ms at 343 m/s is 51.45 cm, right on the
    // edge between two roundings.
    const char* fragments[] = {
        "<title>쏘나타 &lt;최종&gt; &amp; &quot;튜닝&quot;</title>",
        "<h1>쏘나타 &lt;최종&gt; &amp; &quot;튜닝&quot;</h1>",
        "<div class=\"meta\">현대 쏘나타 DN8 &middot; 측정자 김민수 &middot; 2026-03-04 14:06 &middot; Sorvex 2.0.8</div>",
        "<td>1.3 dB 오프셋 / UMIK-1 &lt;7001234&gt;.txt</td>",
        "<tr><th>채널</th><th>도달 시간</th><th>지연 변경</th><th>SNR</th><th>극성</th></tr>\n",
        // the latest channel is the reference, and only it: 2.497 is within 0.005 ms of it
        "<tr><td>Front L &amp; &lt;Tweeter&gt;</td><td class=\"num\">1.00 ms</td><td class=\"num\">현재 값에 +1.50 ms</td>"
            "<td class=\"num\">55.5 dB</td><td class=\"ok\">정상</td></tr>\n",
        "<tr><td>Front R</td><td class=\"num\">2.50 ms</td><td class=\"num\">유지 (기준)</td><td class=\"num\">55.5 dB</td><td class=\"bad\">역상</td></tr>\n",
        "<tr><td>Sub</td><td class=\"num\">2.50 ms</td><td class=\"num\">유지</td><td class=\"num\">55.5 dB</td><td class=\"warn\">판정 불가</td></tr>\n",
        "</table>\n<p style=\"font-size:13px;color:#6e6e73\">‘지연 변경’은 기준 채널(가장 늦게 도착, ‘유지 (기준)’)에 맞추기 위해, 측정할 때 DSP에 들어 있던 "
            "지연에 더할 값입니다 (‘유지’: 측정 정밀도 0.05 ms 안).</p>\n",
        // the PDF's DSP input sheet, its paragraph and rows as the PDF prints them
        "<h2>DSP 입력 시트</h2>\n<p style=\"font-size:13px;color:#6e6e73\">측정할 때 차량 DSP에 들어 있던 설정을 거쳐 잰 값이므로",
        "<table>\n<tr><th>채널</th><th>지연 변경</th><th>거리 환산</th><th>극성</th><th>EQ 밴드</th></tr>\n"
            "<tr><td>Front L &amp; &lt;Tweeter&gt;</td><td>현재 값에 +1.50 ms</td><td>+51.",
        " cm</td><td class=\"ok\">유지</td>",
        "<tr><td>Front R</td><td>유지 (기준)</td><td>—</td><td class=\"bad\">반대로</td>",
        "<tr><td>Sub</td><td>유지</td><td>—</td><td class=\"warn\">확인 필요</td>",
        "<h2>왜율</h2>\n<table>\n<tr><th>최대 THD</th><td>3.46% @ 1999 Hz</td><th>Rub &amp; Buzz</th><td>0.25% @ 63 Hz</td></tr>\n"
            "<tr><th>측정 한계</th><td colspan=\"3\">0.013% (노이즈 플로어)</td></tr>\n</table>\n",
        "<h2>실내 음향</h2>\n<table>\n<tr><th>EDT</th><td class=\"num\">0.10 s</td><th>T20</th><td class=\"num\">0.12 s</td>"
            "<th>T30</th><td class=\"num\">0.13 s</td></tr>\n<tr><th>C50</th><td class=\"num\">4.3 dB</td>"
            "<th>C80</th><td class=\"num\">8.8 dB</td><th>STI</th><td class=\"num\">0.66</td></tr>\n</table>\n",
        "<table>\n<tr><th>밴드 (Hz)</th><th>31</th><th>125</th><th>1k</th><th>1k</th><th>16k</th></tr>\n"
            "<tr><td>T20 (s)</td><td class=\"num\">0.20</td><td class=\"num\">0.15</td></tr>\n</table>\n",
        "<h2>Time &quot;Alignment&quot;</h2>\n<img alt=\"Time &quot;Alignment&quot;\" src=\"data:image/png;base64,",
        "<h2>메모</h2>\n<div class=\"notes\">우측 트위터 위치 조정\n서브 위상 확인 필요</div>\n"
            "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">Sorvex - Kelvra</p>\n</body></html>\n",
    };
    for (const auto* f : fragments)
        EXPECT_TRUE (page.contains (utf8 (f))) << f;

    EXPECT_FALSE (page.contains ("Broken"));                 // a null picture is left out whole
    EXPECT_FALSE (page.contains (utf8 ("출력: 1")));         // the distortion's channel is not printed
    // Pictures keep the order they were given in. The "\n<img" part skips the acoustics section,
    // whose heading is the same but is followed by a table. A missing first picture would give -1
    // and pass here, but the fragment list above already requires it.
    EXPECT_EQ (page.indexOf ("Time &quot;") < page.indexOf (utf8 ("<h2>실내 음향</h2>\n<img")), true);

    // The embedded picture is a PNG of the picture.
    const auto base64 = page.fromFirstOccurrenceOf ("base64,", false, false).upToFirstOccurrenceOf ("\"", false, false);
    // The text between the first "base64," and the next quote belongs to the first picture, the 40
    // x 20 one. PNG is lossless, so a pixel can be compared for equality.
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, base64));
    const auto decoded = juce::PNGImageFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 40);
    EXPECT_EQ (decoded.getPixelAt (5, 5), valid.getPixelAt (5, 5));
    // A null picture encodes to nothing.
    EXPECT_EQ (Report::imageToPngBase64 ({}), "");
}

// What was not measured is not printed as a number: T20/T30 that were not reliable (kept
// as 0), a band without a T20, and a no-signal channel's SNR, which would be the noise's.
TEST (ReportHtml, WhatWasNotMeasuredPrintsNoNumber)
{
    // Zero stands for "not reliable" in these fields. The single values then print a dash, and the
    // second band prints a plain hyphen beside the 0.20 of the first.
    auto d = fullRecord();
    d.acoustics.t20Ms = 0.0f;
    d.acoustics.t30Ms = 0.0f;
    d.acoustics.bandT20Ms = { 200.0f, 0.0f };
    // The SNR of 21.1 differs from the 55.5 of the other channels, so finding it anywhere on the
    // page can only mean that the silent channel's value was printed. Its delay cell carries the
    // "no signal" text.
    auto noise = channel ("Door", 0.0f);
    noise.noSignal = true;
    noise.snrDb = 21.1f;
    d.channels.push_back (noise);
    const auto page = Report::htmlPage (d, {}, now);

    for (const char* f : { "<th>EDT</th><td class=\"num\">0.10 s</td><th>T20</th><td class=\"num\">—</td>"
                               "<th>T30</th><td class=\"num\">—</td></tr>",
                           "<tr><td>T20 (s)</td><td class=\"num\">0.20</td><td class=\"num\">-</td></tr>",
                           "<tr><td>Door</td><td class=\"num\">—</td><td class=\"bad\">신호 없음</td><td class=\"num\">—</td>" })
        EXPECT_TRUE (page.contains (utf8 (f))) << f;
    EXPECT_FALSE (page.contains ("0.00 s"));
    EXPECT_FALSE (page.contains ("21.1"));
}

// The ampersand has to be replaced first. Replaced last, it would also change the entities just
// made, and <e> would come out as &amp;lt;e&amp;gt;. An entity already in the input is plain text,
// so its ampersand is escaped too; single quotes stay as they are.
TEST (ReportHtml, EscapingOrder)
{
    EXPECT_EQ (Report::escapeHtml ("a&lt;b \"c\" 'd' <e>"), "a&amp;lt;b &quot;c&quot; 'd' &lt;e&gt;");
}

// htmlPage() separates lines with a bare line feed, and the change to CR LF shows only in the
// saved file. The bytes are read raw because a byte order mark could vanish when the file is
// loaded as text.
TEST (ReportHtml, FileHasCrLfAndNoByteOrderMark)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("r.html");
    juce::String error;
    ASSERT_TRUE (Report::writeHtml (fullRecord(), target, { { "x", picture (8, 8) } }, error)) << error;

    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    const auto* b = static_cast<const char*> (bytes.getData());
    EXPECT_EQ (b[0], '<');
    int bareLineFeeds = 0;
    // Counts line feeds without a carriage return before them; one at the very start counts as
    // bare, and testing i first keeps b[i - 1] inside the buffer. The conditional applies to the
    // whole && expression, so each byte adds 1 or 0.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bareLineFeeds += b[i] == '\n' && (i == 0 || b[i - 1] != '\r') ? 1 : 0;
    EXPECT_EQ (bareLineFeeds, 0);
    // The line break inside the user's notes is converted as well, not just those of the page's
    // own markup.
    EXPECT_TRUE (target.loadFileAsString().contains (utf8 ("<div class=\"notes\">우측 트위터 위치 조정\r\n서브 위상 확인 필요</div>\r\n")));
}

// A full disk or a folder that cannot exist: the writer says so and the old file stays.
TEST (ReportWriters, FailedWriteKeepsThePreviousFile)
{
    using Writer = std::function<bool (const Session::Data&, const juce::File&, juce::String&)>;
    // Both writers get one signature so that the same steps can run on each; the HTML one also
    // embeds a picture. The message is the general one, expected when the path itself cannot be
    // written.
    const struct { const char* name; Writer write; const char* message; } writers[] = {
        { "report.html", [] (auto& d, auto& f, auto& e) { return Report::writeHtml (d, f, { { "x", picture (300, 200) } }, e); },
          "리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요." },
        { "report.csv", [] (auto& d, auto& f, auto& e) { return Report::writeCsv (d, f, e); }, "CSV를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요." },
    };

    // 200 names of 20 characters make at least 4000 bytes even in the CSV, well over the limit of
    // 2048 set below.
    auto big = fullRecord();
    for (int i = 0; i < 200; ++i)
        big.channels.push_back (channel ("padding channel name", (float) i));

    for (const auto& w : writers)
    {
        TempFolder temp;
        const auto target = temp.folder.getChildFile (w.name);
        juce::String error;
        // Written before the limit applies, so there is a good file to lose.
        ASSERT_TRUE (w.write ({}, target, error));
        juce::MemoryBlock before;
        target.loadFileAsData (before);
        const auto filesBefore = filesIn (temp.folder);

        {
            // The inner block ends the limit before the file is read back and before the later
            // cases, which must fail because of their paths and not their size.
            ScopedFileSizeLimit limit (2048);
            EXPECT_FALSE (w.write (big, target, error)) << w.name;
        }
        EXPECT_EQ (error, juce::String ("\"") + w.name + utf8 ("\"이(가) 이 위치에 쓸 수 있는 크기를 넘어 저장하지 못했습니다. 다른 드라이브에 저장하세요."));
        juce::MemoryBlock after;
        target.loadFileAsData (after);
        EXPECT_EQ (after, before) << w.name;
        // The folder must list the same files as before, so a partly written temporary file left
        // behind would fail here.
        EXPECT_EQ (filesIn (temp.folder), filesBefore) << w.name;

        error.clear();
        // The target is a regular file, so a path below it can never be created. The error is
        // cleared first, or the message of the previous failure could pass for this one.
        EXPECT_FALSE (w.write ({}, target.getChildFile ("inside-a-file"), error));
        EXPECT_EQ (error, utf8 (w.message));

        // A folder that does not exist is not made behind the user's back.
        const auto missing = temp.folder.getChildFile ("no-such-folder");
        error.clear();
        EXPECT_FALSE (w.write ({}, missing.getChildFile (w.name), error));
        EXPECT_EQ (error, utf8 (w.message));
        EXPECT_FALSE (missing.exists());
    }
}

// Writes <build>/gallery/report.html, a full report with pictures, for
// scripts/render-report.sh to open in a browser and photograph.
TEST (ReportHtml, WritesTheSampleReport)
{
    // Two levels up from the executable: a program in <build>/tests gives <build>/gallery.
    // createDirectory() also succeeds when the folder is already there, so the test can be
    // repeated.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("gallery");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::String error;
    ASSERT_TRUE (Report::writeHtml (fullRecord(), folder.getChildFile ("report.html"),
                                    { { "Time Alignment", picture (1230, 700) }, { "Room Acoustics", picture (615, 350) } },
                                    error)) << error;
}
