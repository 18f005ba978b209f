#include "docs/ReportBlocks.h"
#include "docs/ReportCsv.h"
#include "docs/ReportFormat.h"
#include "docs/ReportHtml.h"

#include "support/ReportFixture.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    using Report::Block;

    std::vector<const Block*> ofKind (const std::vector<Block>& blocks, int kind)
    {
        std::vector<const Block*> found;
        for (const auto& b : blocks)
            if (b.kind == kind)
                found.push_back (&b);
        return found;
    }

    Block sized (float height, bool keepWithNext = false)
    {
        Block b;
        b.kind = Block::row;
        b.height = height;
        b.keepWithNext = keepWithNext;
        return b;
    }

    std::vector<float> gains31 (std::initializer_list<std::pair<int, float>> bands)
    {
        std::vector<float> g (31, 0.0f);
        for (auto [band, gain] : bands)
            g[(size_t) band] = gain;
        return g;
    }
}

// Every value is measured through the DSP's settings: a change to them, and the paragraph
// above the table says so; no live-EQ band says nothing of the EQ the DSP holds.
TEST (ReportBlocks, DelayTableGivesTheChangesToTheDspAsMeasured)
{
    Session::Data d;
    d.channels = { ReportFixture::channel ("fl", "FL", 1.20f, true),
                   ReportFixture::channel ("fr", "FR", 0.50f, false),
                   ReportFixture::channel ("c", "C", 0.50f, false, false) };
    d.corrections.liveEq = { { "fl", gains31 ({ { 0, 3.0f }, { 5, -0.05f }, { 9, 0.04f } }) },
                             { "fr", gains31 ({ { 3, 0.04f }, { 4, -0.04f } }) } };

    const auto blocks = Report::buildDspSheet (d, true);
    ASSERT_GE (blocks.size(), 6u);
    EXPECT_EQ (blocks[0].cells[0], utf8 ("DSP 입력 시트"));
    EXPECT_EQ (blocks[1].kind, Block::paragraph);
    EXPECT_TRUE (blocks[1].keepWithNext);
    EXPECT_EQ (blocks[1].cells[0], Report::dspSheetIntro());
    for (const char* says : { "설정에 대한 변경", "유지", "현재 값에 +x ms", "반대로", "이미 들어 있는 EQ" })
        EXPECT_TRUE (blocks[1].cells[0].contains (utf8 (says))) << says;
    EXPECT_FALSE (blocks[1].cells[0].contains (utf8 ("그대로 옮겨")));
    EXPECT_EQ (blocks[2].cells.joinIntoString ("|"), utf8 ("채널|지연 변경|거리 환산|극성|EQ 밴드"));
    EXPECT_FLOAT_EQ (blocks[2].height, 17.0f);

    const juce::String rows[] = { utf8 ("FL|유지 (기준)|—|유지|2개"),
                                  utf8 ("FR|현재 값에 +0.70 ms|+24.0 cm|반대로|추가 없음"),
                                  utf8 ("C|현재 값에 +0.70 ms|+24.0 cm|확인 필요|추가 없음") };
    const juce::Colour polarity[] = { juce::Colour (0xff1e7b37), juce::Colour (0xffb23a2f), juce::Colour (0xff8a6100) };
    for (int i = 0; i < 3; ++i)
    {
        const auto& row = blocks[(size_t) i + 3];
        EXPECT_EQ (row.cells.joinIntoString ("|"), rows[i]);
        ASSERT_EQ (row.colours.size(), 5u);
        EXPECT_EQ (row.colours[3], polarity[i]);
        EXPECT_EQ (row.colours[2], juce::Colour (0xff515154));
        EXPECT_FALSE (row.keepWithNext);
    }

    // Only FL has an active band: one EQ table, its two bands.
    const auto headings = ofKind (blocks, Block::heading);
    ASSERT_EQ (headings.size(), 2u);
    EXPECT_EQ (headings[1]->cells[0], utf8 ("FL — EQ"));
    EXPECT_EQ (blocks.back().cells.joinIntoString ("|"), "dB|+3.0|-0.1");
}

// A channel measured from noise (87.52 ms) and an overloaded one set no delay for the others
// and get none themselves, on the DSP sheet, in the CSV and in the HTML page.
TEST (ReportBlocks, ChannelsWithoutValuesGiveNoneAnywhere)
{
    Session::Data d;
    auto noise = ReportFixture::channel ("fr_tw", "FR TW", 87.52f, true, false);
    noise.noSignal = true;
    auto over = ReportFixture::channel ("sub", "SUB", 43.30f);
    over.clipped = true;
    d.channels = { ReportFixture::channel ("fl", "FL", 1.20f), ReportFixture::channel ("fr", "FR", 0.50f), noise, over };

    const auto blocks = Report::buildDspSheet (d, true);
    ASSERT_GE (blocks.size(), 7u);
    EXPECT_EQ (blocks[3].cells.joinIntoString ("|"), utf8 ("FL|유지 (기준)|—|유지|추가 없음"));
    EXPECT_EQ (blocks[4].cells.joinIntoString ("|"), utf8 ("FR|현재 값에 +0.70 ms|+24.0 cm|유지|추가 없음"));
    EXPECT_EQ (blocks[5].cells.joinIntoString ("|"), utf8 ("FR TW|신호 없음|—|—|추가 없음"));
    EXPECT_EQ (blocks[6].cells.joinIntoString ("|"), utf8 ("SUB|과부하 — 재측정|—|—|추가 없음"));

    const auto csv = Report::csvText (d);
    EXPECT_TRUE (csv.contains ("\"FL\",1.20,0.00,")) << csv;
    EXPECT_TRUE (csv.contains ("\"FR\",0.50,0.70,")) << csv;
    EXPECT_TRUE (csv.contains (utf8 ("\"FR TW\",,,,신호 없음"))) << csv << "no SNR: it would be the noise's";
    EXPECT_FALSE (csv.contains ("135.5"));
    EXPECT_TRUE (csv.contains (utf8 ("\"SUB\",,,91.3,과부하"))) << csv;
    EXPECT_FALSE (csv.contains ("87.52"));
    EXPECT_FALSE (csv.contains ("43.30"));

    const auto html = Report::htmlPage (d, {});
    EXPECT_TRUE (html.contains (utf8 ("신호 없음")));
    EXPECT_FALSE (html.contains ("87.52"));
    EXPECT_FALSE (html.contains ("+86.32"));
}

// Only the reference, the first channel with the latest arrival, reads as the reference:
// channels a few microseconds earlier keep their delay (within the sweep's precision) and
// show no distance; one past it gets the change and its distance.
TEST (ReportBlocks, OnlyTheReferenceIsMarkedAsTheReference)
{
    Session::Data d;
    d.channels = { ReportFixture::channel ("fl", "FL", 2.497f), ReportFixture::channel ("fr", "FR", 2.5f),
                   ReportFixture::channel ("c", "C", 2.5f), ReportFixture::channel ("sub", "SUB", 0.9f) };
    const auto blocks = Report::buildDspSheet (d, true);
    ASSERT_GE (blocks.size(), 7u);
    EXPECT_EQ (blocks[3].cells.joinIntoString ("|"), utf8 ("FL|유지|—|유지|추가 없음"));
    EXPECT_EQ (blocks[4].cells.joinIntoString ("|"), utf8 ("FR|유지 (기준)|—|유지|추가 없음"));
    EXPECT_EQ (blocks[5].cells.joinIntoString ("|"), utf8 ("C|유지|—|유지|추가 없음"));
    EXPECT_EQ (blocks[6].cells.joinIntoString ("|"), utf8 ("SUB|현재 값에 +1.60 ms|+54.9 cm|유지|추가 없음"));
    EXPECT_EQ (Report::referenceChannelIndex (d.channels, {}), 1);

    // After a tune every arrival lies within the precision: the reference is the channel the
    // others were delayed to, the latest of the first measurement (a few microseconds here
    // or there name no other), in the sheet as in the AUTO step.
    auto tuned = d;
    tuned.baseline = { ReportFixture::channel ("fl", "FL", 0.4f), ReportFixture::channel ("fr", "FR", 0.5f),
                       ReportFixture::channel ("c", "C", 0.6f), ReportFixture::channel ("sub", "SUB", 2.5f) };
    tuned.channels[3].delayMs = 2.46f;
    EXPECT_EQ (Report::referenceChannelIndex (tuned.channels, tuned.baseline), 3);
    const auto tunedBlocks = Report::buildDspSheet (tuned, true);
    EXPECT_EQ (tunedBlocks[4].cells.joinIntoString ("|"), utf8 ("FR|유지|—|유지|추가 없음"));
    EXPECT_EQ (tunedBlocks[6].cells.joinIntoString ("|"), utf8 ("SUB|유지 (기준)|—|유지|추가 없음"));
    // A channel past the precision is no part of the tie, whatever the first measurement said.
    tuned.channels[3].delayMs = 2.3f;
    EXPECT_EQ (Report::referenceChannelIndex (tuned.channels, tuned.baseline), 2);

    d.channels[1].noSignal = true;
    EXPECT_EQ (Report::referenceChannelIndex (d.channels, {}), 2) << "a channel without values is no reference";
    EXPECT_EQ (Report::referenceChannelIndex ({}, {}), -1);
}

TEST (ReportBlocks, EqTablesComeInChannelOrderThenOtherKeysThenTheCommonEntry)
{
    Session::Data d;
    d.channels = { ReportFixture::channel ("a", "Alpha", 1.0f), ReportFixture::channel ("b", "Beta", 1.0f) };
    std::vector<float> ten (31, 0.0f);
    for (int b = 0; b < 10; ++b)
        ten[(size_t) b * 3] = b % 2 == 0 ? 1.5f : -2.0f;
    d.corrections.liveEq = { { "", gains31 ({ { 17, 1.0f } }) },
                             { "zz", gains31 ({ { 30, -1.0f } }) },
                             { "b", ten },
                             { "a", gains31 ({ { 2, 0.5f } }) },
                             { "a", gains31 ({ { 3, 9.0f } }) },      // a second entry for a: ignored
                             { "quiet", gains31 ({ { 1, 0.04f } }) } };

    const auto blocks = Report::buildDspSheet (d, true);
    juce::StringArray titles;
    for (const auto* h : ofKind (blocks, Block::heading))
        titles.add (h->cells[0]);
    EXPECT_EQ (titles.joinIntoString ("|"), utf8 ("DSP 입력 시트|Alpha — EQ|Beta — EQ|zz — EQ|모든 채널 공통 — EQ"));

    // Beta's ten bands: 8, then 2, each a header row kept with its values.
    auto beta = std::find_if (blocks.begin(), blocks.end(), [] (const Block& b) { return b.cells[0] == utf8 ("Beta — EQ"); });
    ASSERT_NE (beta, blocks.end());
    const auto& h1 = *(beta + 1);
    const auto& v1 = *(beta + 2);
    const auto& h2 = *(beta + 3);
    const auto& v2 = *(beta + 4);
    EXPECT_EQ (h1.cells.joinIntoString ("|"), "Hz|20|40|80|160|315|630|1.25k|2.5k");
    EXPECT_EQ (v1.cells.joinIntoString ("|"), "dB|+1.5|-2.0|+1.5|-2.0|+1.5|-2.0|+1.5|-2.0");
    EXPECT_EQ (h2.cells.joinIntoString ("|"), "Hz|5k|10k");
    EXPECT_EQ (h2.proportions, (std::vector<float> { 0.12f, 0.11f, 0.11f }));
    EXPECT_TRUE (h1.keepWithNext && h2.keepWithNext);
    EXPECT_FALSE (v1.keepWithNext || v2.keepWithNext);
    EXPECT_TRUE (v2.colours.empty());
}

TEST (ReportBlocks, NotesAndLiveEqAloneMakeTheirOwnBlocks)
{
    Session::Data notesOnly;
    notesOnly.notes = utf8 ("첫 줄\n둘째 줄");
    EXPECT_TRUE (Report::buildDspSheet (notesOnly, true).empty());

    const auto memo = Report::buildDspSheet (notesOnly, false);
    ASSERT_EQ (memo.size(), 3u);
    EXPECT_EQ (memo[0].cells[0], utf8 ("메모"));
    EXPECT_TRUE (memo[0].keepWithNext);
    EXPECT_EQ (memo[1].kind, Block::textLine);
    EXPECT_EQ (memo[1].cells[0], utf8 ("첫 줄"));
    EXPECT_EQ (memo[2].cells[0], utf8 ("둘째 줄"));
    EXPECT_GE (memo[1].height, 8.6f * 1.45f);

    Session::Data eqOnly;
    eqOnly.corrections.liveEq = { { "door", gains31 ({ { 20, 2.0f } }) }, { "", gains31 ({ { 21, -1.0f } }) } };
    const auto blocks = Report::buildDspSheet (eqOnly, true);
    juce::StringArray kinds;
    for (const auto& b : blocks)
        kinds.add (juce::String (b.kind) + ":" + b.cells[0]);
    EXPECT_EQ (kinds.joinIntoString ("|"),
               utf8 ("0:DSP 입력 시트|1:") + blocks[1].cells[0] + utf8 ("|0:door — EQ|2:Hz|3:dB|0:모든 채널 공통 — EQ|2:Hz|3:dB"));
}

TEST (ReportBlocks, BandLabelsOfTheIsoCentres)
{
    const float centres[] = { 20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
                              1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };
    juce::StringArray labels;
    for (float c : centres)
        labels.add (Report::bandLabel (c));
    EXPECT_EQ (labels.joinIntoString (" "), "20 25 31.5 40 50 63 80 100 125 160 200 250 315 400 500 630 800 "
                                            "1k 1.25k 1.6k 2k 2.5k 3.15k 4k 5k 6.3k 8k 10k 12.5k 16k 20k");
    EXPECT_EQ (Report::countActiveBands ({ 0.05f, -0.05f, 0.049f, -0.04f, 0.0f, 12.0f }), 3);
}

TEST (ReportBlocks, PagesKeepChainsTogetherAndStartAfterSevenHundredFiftyPoints)
{
    EXPECT_TRUE (Report::paginate ({}).empty());

    // 46 + 700 = 746 fits; a 60-point block after it does not.
    std::vector<Block> blocks { sized (350.0f), sized (350.0f) };
    EXPECT_EQ (Report::paginate (blocks), (Report::PageRanges { { 0, 2 } }));
    blocks.push_back (sized (60.0f));
    EXPECT_EQ (Report::paginate (blocks), (Report::PageRanges { { 0, 2 }, { 2, 3 } }));

    // A heading, its header row and a row move as one group of 72 points.
    std::vector<Block> chain { sized (680.0f), sized (39.0f, true), sized (17.0f, true), sized (16.0f), sized (16.0f) };
    EXPECT_EQ (Report::paginate (chain), (Report::PageRanges { { 0, 1 }, { 1, 5 } }));
    chain[0].height = 678.0f;                               // 46 + 678 + 72 = 796: still fits
    EXPECT_EQ (Report::paginate (chain), (Report::PageRanges { { 0, 4 }, { 4, 5 } }));

    // A block taller than a page still gets a page of its own.
    EXPECT_EQ (Report::paginate ({ sized (10.0f), sized (900.0f), sized (10.0f) }),
               (Report::PageRanges { { 0, 1 }, { 1, 2 }, { 2, 3 } }));
}
