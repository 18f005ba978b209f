/*
 * Builds small sessions in memory, turns them into CSV and compares the text cell by cell or as a
 * whole. `csvText` gives the text with plain line feeds, and `writeCsv` puts it in a file with CR
 * LF, so expectations differ by which one a test calls. The delay column depends on the whole
 * channel list, since each change is measured against the latest arrival. The last test hands a
 * file to Python's CSV reader to confirm that quoting survives a parser other than our own.
 */
#include "docs/ReportCsv.h"

#include "support/FileFailures.h"

#include "model/DelayPlan.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    // Sets only the fields the table prints; the overload, no-signal and delay-kind fields keep
    // their defaults, and tests change them afterwards where needed.
    ChannelMeasurement channel (const char* name, float delayMs, float snrDb, bool positive, bool certain)
    {
        ChannelMeasurement m;
        m.name = utf8 (name);
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        m.polarityPositive = positive;
        m.polarityCertain = certain;
        return m;
    }

    // Decodes the raw bytes, because the framework's own text loading drops the byte order mark
    // that the comparison must see.
    juce::String fileText (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    }

}

TEST (ReportCsv, TablesNumbersAndPolarityTexts)
{
    Session::Data d;
    // The first channel arrives last and is the reference, so the others get 1.2 - 0.75 = 0.45 and
    // 1.2 + 0.5 = 1.70. The third is uncertain, which outranks its negative polarity in both
    // polarity columns.
    d.channels = { channel ("5\" 우퍼", 1.2f, 60.04f, true, true),
                   channel ("앞 왼쪽", 0.75f, -3.26f, false, true),
                   channel ("센터", -0.5f, 12.0f, false, false) };
    d.distortion.present = true;
    d.distortion.channelName = utf8 ("FL 트위터");
    d.distortion.levelDbfs = -12.0f;
    // The two value lists are shorter than the frequencies on purpose: the table has one row per
    // frequency and prints 0.000 where a value is absent. 63.9 is cut to 63, not rounded to 64.
    d.distortion.freqs = { 63.9f, 1000.0f, 20000.0f };
    d.distortion.thdPct = { 2.5f };
    d.distortion.rubBuzzPct = { 0.1234f, 5.0f };

    TempFolder temp;
    const auto target = temp.folder.getChildFile ("r.csv");
    juce::String error;
    ASSERT_TRUE (Report::writeCsv (d, target, error)) << error;

    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    ASSERT_GE (bytes.getSize(), 3u);
    // The UTF-8 byte order mark, by which spreadsheets recognise the encoding of the Korean text.
    EXPECT_EQ ((juce::uint8) bytes[0], 0xef);
    EXPECT_EQ ((juce::uint8) bytes[1], 0xbb);
    EXPECT_EQ ((juce::uint8) bytes[2], 0xbf);

    const auto expected = juce::String::charToString (0xfeff) + utf8 (
        "채널,도달시간(ms),지연변경(ms),SNR(dB),극성,극성변경,비고\r\n"
        "\"5\"\" 우퍼\",1.20,0.00,60.0,정상,유지,기준 (지연 유지)\r\n"
        "\"앞 왼쪽\",0.75,0.45,-3.3,역상,반대로,\r\n"
        "\"센터\",-0.50,1.70,12.0,판정불가,확인 필요,\r\n"
        "\r\n"
        "\"지연변경과 극성변경은 측정할 때 DSP에 들어 있던 설정에 대한 변경입니다: 지연변경은 지금 지연에 더할 값(0.00은 유지, "
        "측정 정밀도 0.05 ms), 극성변경 '반대로'는 지금 극성 설정을 뒤집으라는 뜻입니다.\"\r\n"
        "\r\n"
        "주파수(Hz),THD(%),RubBuzz(%),채널,레벨(dBFS)\r\n"
        "63,2.500,0.123,\"FL 트위터\",-12.0\r\n"
        "1000,0.000,5.000,\"FL 트위터\",-12.0\r\n"
        "20000,0.000,0.000,\"FL 트위터\",-12.0\r\n");
    EXPECT_EQ (fileText (target), expected);

    // A result from a file written before the level was kept: the level cell stays empty.
    d.distortion.levelDbfs.reset();
    EXPECT_TRUE (Report::csvText (d).contains (utf8 ("\n63,2.500,0.123,\"FL 트위터\",\n")));

    // After a tune every arrival lies within the precision: the delay stays, whatever the
    // leftover of a hundredth, and a polarity measured right through an inversion stays too.
    d.distortion.present = false;
    // The difference is 0.01 ms, under the 0.05 ms precision, so b gets 0.00. Its last cell stays
    // empty because only a is the reference.
    d.channels = { channel ("a", 5.19f, 40.0f, true, true), channel ("b", 5.18f, 40.0f, true, true) };
    EXPECT_TRUE (Report::csvText (d).contains (utf8 ("\"b\",5.18,0.00,40.0,정상,유지,\n")));

    // An older session's times are where the impulses peaked: each row and the note say so.
    for (auto& c : d.channels)
        c.delayKind = DelayKind::impulsePeak;
    const auto peaks = Report::csvText (d);
    EXPECT_TRUE (peaks.contains (utf8 ("\"b\",5.18,0.00,40.0,정상,유지,임펄스 피크\n"))) << peaks;
    EXPECT_TRUE (peaks.contains (DelayPlan::peakSessionLine())) << peaks;
}

TEST (ReportCsv, OptionalPartsAndSingleChannel)
{
    const auto header = juce::String::charToString (0xfeff) + utf8 ("채널,도달시간(ms),지연변경(ms),SNR(dB),극성,극성변경,비고\n");

    Session::Data d;
    // Without channels there are no rows and no explanatory note, just the header line.
    EXPECT_EQ (Report::csvText (d), header);

    d.distortion.present = true;               // present but without frequencies: no table
    d.distortion.thdPct = { 1.0f };
    EXPECT_EQ (Report::csvText (d), header);

    d.distortion.present = false;
    d.distortion.freqs = { 100.0f };           // frequencies but not present: no table
    // A lone channel is its own reference and needs no change. The quote after the blank line in
    // the expected text opens the note, which appears once there is a channel.
    d.channels = { channel ("a", 7.5f, 0.0f, true, true) };
    EXPECT_TRUE (Report::csvText (d).startsWith (header + "\"a\",7.50,0.00,0.0," + utf8 ("정상,유지,기준 (지연 유지)") + "\n\n\""));
}

TEST (ReportCsv, FormulaLikeNamesAreDefused)
{
    // A spreadsheet reads a cell starting with =, +, - or @ as a formula, so an apostrophe goes in
    // front. Only the first character counts: a=b stays as it is. Quotes inside a name are
    // doubled, and an empty name is still a quoted cell.
    const struct { const char* name; const char* cell; } cases[] = {
        { "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"" },
        { "+1", "\"'+1\"" },
        { "-3 dB", "\"'-3 dB\"" },
        { "@SUM(A1)", "\"'@SUM(A1)\"" },
        { "a=b", "\"a=b\"" },
        { "", "\"\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Report::csvTextCell (utf8 (c.name)), utf8 (c.cell)) << c.name;
}

// A standard CSV reader gets back exactly the cells we meant, whatever the names hold.
TEST (ReportCsv, StandardReaderReadsTheCells)
{
    const juce::File python ("/usr/bin/python3");
    if (! python.existsAsFile())
        GTEST_SKIP() << "no /usr/bin/python3";

    Session::Data d;
    // Between them the names hold quotes, a comma, a line break and a leading equals sign, the
    // characters that could split or change a cell.
    d.channels = { channel ("Tweeter \"L\", 1\"", 2.0f, 40.0f, true, true),
                   channel ("줄\n바꿈", 1.0f, 30.0f, false, true),
                   channel ("=1+2", 0.0f, 20.0f, true, false) };

    TempFolder temp;
    const auto target = temp.folder.getChildFile ("r.csv");
    juce::String error;
    ASSERT_TRUE (Report::writeCsv (d, target, error)) << error;

    juce::ChildProcess reader;
    // The utf-8-sig codec removes the byte order mark, which would otherwise stick to the first
    // header cell, and the empty newline setting hands line breaks to the reader unchanged. JSON
    // output escapes Korean as ASCII, so the pipe's encoding does not matter.
    ASSERT_TRUE (reader.start (juce::StringArray { python.getFullPathName(), "-c",
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n",
        target.getFullPathName() }));
    // Reads until the process closes its output, so the exit code is asked for only afterwards.
    const auto output = reader.readAllProcessOutput();
    ASSERT_EQ (reader.getExitCode(), 0u) << output;

    const auto rows = juce::JSON::parse (output);
    ASSERT_TRUE (rows.isArray()) << output;
    // The line break inside a name comes back as CR LF because the file's line endings apply
    // within cells too. The apostrophe is part of the cell and comes back with it. The last, empty
    // row is the blank line above the note.
    const std::vector<std::vector<juce::String>> expected = {
        { utf8 ("채널"), utf8 ("도달시간(ms)"), utf8 ("지연변경(ms)"), utf8 ("SNR(dB)"), utf8 ("극성"), utf8 ("극성변경"), utf8 ("비고") },
        { "Tweeter \"L\", 1\"", "2.00", "0.00", "40.0", utf8 ("정상"), utf8 ("유지"), utf8 ("기준 (지연 유지)") },
        { utf8 ("줄\r\n바꿈"), "1.00", "1.00", "30.0", utf8 ("역상"), utf8 ("반대로"), "" },
        { "'=1+2", "0.00", "2.00", "20.0", utf8 ("판정불가"), utf8 ("확인 필요"), "" },
        {},
    };
    // The note is one quoted cell and so one row, which explains the extra 1; its text is not
    // compared here.
    ASSERT_EQ (rows.size(), (int) expected.size() + 1) << "the rows and the note below them";
    for (size_t r = 0; r < expected.size(); ++r)
    {
        // Checked before the cells so that a wrongly split row stops the test instead of being
        // indexed past its end.
        ASSERT_EQ (rows[(int) r].size(), (int) expected[r].size()) << r;
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ (rows[(int) r][(int) c].toString(), expected[r][c]) << r << "," << c;
    }
}
