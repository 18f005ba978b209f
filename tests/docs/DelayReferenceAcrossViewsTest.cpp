// The time-alignment screen (its advice and its DSP values card), AUTO's time-alignment step
// and the reports name one reference and one value per channel, from one session.
#include "docs/ReportBlocks.h"
#include "docs/ReportCsv.h"
#include "docs/ReportFormat.h"
#include "docs/ReportHtml.h"
#include "guide/assist/Assist.h"
#include "guide/auto/AutoFlow.h"
#include "panels/timealign/SweepTable.h"
#include "panels/timealign/SweepViewRecords.h"
#include "support/DefaultCatalogue.h"
#include "support/ReportFixture.h"
#include "ui/Clipboard.h"

#include <gtest/gtest.h>

namespace
{
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    // Arrival of a speaker @p metres from the microphone, in ms at 343 m/s.
    float ms (double metres) { return (float) (metres / 343.0 * 1000.0); }

    SweepChannelDetail detailOf (const ChannelMeasurement& m)
    {
        SweepChannelDetail d;
        d.delayMs = m.delayMs;
        d.snrDb = m.snrDb;
        d.arrivalUncertaintyMs = m.arrivalUncertaintyMs;
        d.polarityPositive = m.polarityPositive;
        d.polarityCertainty = m.polarityCertain ? 0.9f : 0.1f;
        d.ir = { 0.0f, 1.0f, 0.2f };
        return d;
    }

    // A car tuned once: the doors were delayed to the subwoofer (2.35 m) and now arrive within
    // a few µs of it, the left one 40 µs after it; the rear left (0.94 m) was added since, its
    // arrival loosened by noise.
    struct TunedCar
    {
        Session::Data session;
        std::map<juce::String, SweepChannelDetail> details;
        std::vector<ChannelMeasurement> baselineArrivals;

        TunedCar()
        {
            const float sub = ms (2.35);
            session.channels = { ReportFixture::channel ("fl", "FL", sub + 0.04f), ReportFixture::channel ("fr", "FR", sub - 0.02f),
                                 ReportFixture::channel ("rl", "RL", ms (0.94)), ReportFixture::channel ("sub", "SUB", sub) };
            session.channels[2].arrivalUncertaintyMs = 0.72f;
            session.baseline = { ReportFixture::channel ("fl", "FL", ms (0.92)), ReportFixture::channel ("fr", "FR", ms (1.38)),
                                 ReportFixture::channel ("sub", "SUB", sub) };
            for (const auto& c : session.channels)
                details[c.id] = detailOf (c);
            baselineArrivals = session.baseline;
        }
    };
}

TEST (DelayReferenceAcrossViews, ScreenCardAutoAndReportsNameOneReferenceAndOneValue)
{
    const TunedCar car;
    // The rear left goes on top of its delay by what brings it to the subwoofer (4.11 ms),
    // not to the front left 40 µs later (4.15 ms).
    const auto rlChange = ko ("현재 값에 +4.11 ms");
    const auto doubt = ko ("± 0.8 ms — 평균 측정 권장");

    // The screen's advice beside the table.
    const auto names = [&car] (const juce::String& key)
    {
        for (const auto& c : car.session.channels)
            if (c.id == key)
                return c.name;
        return key;
    };
    const auto table = SweepTable::build (car.details, names, [] (const juce::String&) { return 0xffffffffu; }, {},
                                          car.baselineArrivals);
    EXPECT_TRUE (table.dspText.contains ("RL: " + rlChange + " (" + doubt + ")")) << table.dspText;
    EXPECT_TRUE (table.dspText.endsWith (ko ("(SUB: 가장 늦게 도착 — 기준, 지연 유지)"))) << table.dspText;
    EXPECT_EQ (table.rows[2].delayText, ko ("2.74 ± 0.8 ms"));

    // The DSP values card, the switched-on channels in list order.
    SweepViewRecords::Input in;
    for (const auto& c : car.session.channels)
    {
        in.channels.push_back ({ c.id, c.name });
        in.enabled.insert (c.id);
    }
    in.details = &car.details;
    in.baseline = car.baselineArrivals;
    const auto card = SweepViewRecords::build (in).rows;
    ASSERT_EQ (card.size(), 4u);
    EXPECT_EQ (card[0].delayText, ko ("유지"));
    EXPECT_EQ (card[1].delayText, ko ("유지"));
    EXPECT_EQ (card[2].delayText, ko ("+4.11 ms"));
    EXPECT_EQ (card[2].noteText, doubt);
    EXPECT_EQ (card[3].delayText, ko ("유지 (기준)"));

    // AUTO's time-alignment step.
    AutoFlow::Context context;
    context.session = car.session;
    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::timeAlignment;
    const auto verdict = AutoFlow::evaluate (step, context);
    const auto lines = verdict.lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains (ko ("기준(가장 늦게 도착): SUB"))) << lines;
    EXPECT_TRUE (lines.contains (ko ("RL : DSP 지연 현재 값에 +4.11 ms"))) << lines;
    EXPECT_TRUE (lines.contains (ko ("FL : DSP 지연 유지"))) << lines;
    EXPECT_TRUE (lines.contains (ko ("RL : 도달 시간 ") + doubt)) << lines;

    // The report's DSP input sheet (PDF): the reference, the value, and the doubt on a line
    // of its own kept with its row.
    const auto blocks = Report::buildDspSheet (car.session, true);
    juce::StringArray rows;
    for (const auto& b : blocks)
        rows.add (b.cells.joinIntoString ("|"));
    const auto sheet = rows.joinIntoString ("\n");
    EXPECT_TRUE (sheet.contains (ko ("SUB|유지 (기준)|—|"))) << sheet;
    EXPECT_TRUE (sheet.contains (ko ("FL|유지|—|"))) << sheet;
    EXPECT_TRUE (sheet.contains ("RL|" + rlChange + "|")) << sheet;
    const auto rl = rows.indexOf (ko ("RL — 도달 시간 ") + doubt);
    ASSERT_GT (rl, 0) << sheet;
    EXPECT_TRUE (blocks[(size_t) rl - 1].keepWithNext);
    EXPECT_EQ (blocks[(size_t) rl].kind, (int) Report::Block::textLine);

    // HTML: the same reference and value, the arrival with its doubt as the screen's table shows it.
    const auto html = Report::htmlPage (car.session, {});
    EXPECT_TRUE (html.contains (ko ("<td class=\"num\">유지 (기준)</td>"))) << html;
    EXPECT_TRUE (html.contains (rlChange + "<br><span class=\"warn\">" + doubt)) << html;
    EXPECT_TRUE (html.contains (ko ("2.74 ± 0.8 ms"))) << html;

    // CSV: the value, and a note naming the reference and the doubt.
    const auto csv = Report::csvText (car.session);
    EXPECT_TRUE (csv.contains (ko (",극성,극성변경,비고\n"))) << csv;
    EXPECT_TRUE (csv.contains (ko ("\"SUB\",6.85,0.00,"))) << csv;
    EXPECT_TRUE (csv.contains (ko (",기준 (지연 유지)\n"))) << csv;
    EXPECT_TRUE (csv.contains (ko ("\"RL\",2.74,4.11,"))) << csv;
    EXPECT_TRUE (csv.contains (ko (",도달 시간 ") + doubt + "\n")) << csv;
    EXPECT_TRUE (csv.contains (ko ("\"FL\",6.89,0.00,"))) << csv;
}

// The car of the report: the centre woofer arrives 6.87 ms along its path, the subwoofer
// 6.86 ms with its filters holding its peak 15 ms later, the doors earlier. Measured first,
// the subwoofer arrived last, so the doors were delayed to it: the card names it the
// reference, and so do AUTO's step and the assistant (which named the latest peak, or the
// latest arrival 10 µs later, before). The assistant's subwoofer finding says its delay is
// the path's alone.
TEST_F (WithDefaultCatalogue, TheSubwoofersFiltersNeverMoveTheReference)
{
    Session::Data session;
    const auto timed = [] (const char* id, const char* name, float arrivalMs, float lagMs)
    {
        auto m = ReportFixture::channel (id, name, arrivalMs);
        m.peakLagMs = lagMs;
        return m;
    };
    session.channels = { timed ("ce_wf", "CE", 6.87f, 0.4f), timed ("fl_mw", "FL", 3.1f, 0.3f),
                         timed ("fr_mw", "FR", 2.9f, 0.3f), timed ("sub_c", "SUB", 6.86f, 15.0f) };
    session.baseline = { timed ("ce_wf", "CE", 5.2f, 0.4f), timed ("sub_c", "SUB", 6.86f, 15.0f) };

    std::map<juce::String, SweepChannelDetail> details;
    for (const auto& c : session.channels)
    {
        auto d = detailOf (c);
        d.peakLagMs = c.peakLagMs;
        details[c.id] = d;
    }
    SweepViewRecords::Input in;
    for (const auto& c : session.channels)
    {
        in.channels.push_back ({ c.id, c.name });
        in.enabled.insert (c.id);
    }
    in.details = &details;
    in.baseline = session.baseline;
    const auto card = SweepViewRecords::build (in).rows;
    ASSERT_EQ (card.size(), 4u);
    EXPECT_EQ (card[3].delayText, ko ("유지 (기준)"));
    EXPECT_EQ (card[0].delayText, ko ("유지"));
    EXPECT_EQ (card[2].delayText, ko ("현재 값에 +3.96 ms"));   // the path difference, not the filters' 15 ms

    AutoFlow::Context context;
    context.session = session;
    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::timeAlignment;
    const auto lines = AutoFlow::evaluate (step, context).lines.joinIntoString ("\n");
    // AUTO names channels by the catalogue's names.
    EXPECT_TRUE (lines.contains (ko ("기준(가장 늦게 도착): 서브우퍼 중앙"))) << lines;
    EXPECT_TRUE (lines.contains (ko ("센터 우퍼 : DSP 지연 유지"))) << lines;
    EXPECT_TRUE (lines.contains (ko ("프론트 우측 미드우퍼 : DSP 지연 현재 값에 +3.96 ms"))) << lines;

    context.deviceOpen = true;
    const auto items = Assist::run (context);
    const auto find = [&items] (const char* id)
    {
        for (const auto& item : items)
            if (item.id == id)
                return item;
        ADD_FAILURE() << id;
        return Assist::Item();
    };
    const auto reference = find ("reference_channel");
    EXPECT_TRUE (reference.title.startsWith (ko ("서브우퍼"))) << reference.title;
    ASSERT_FALSE (reference.evidence.empty());
    EXPECT_EQ (reference.evidence[0].text, ko ("기준 서브우퍼 중앙 6.86 ms"));
    const auto late = find ("sub_late");
    EXPECT_TRUE (late.title.contains (ko ("3.96 ms 늦게"))) << late.title;
    EXPECT_FALSE (late.text.contains (ko ("저음 필터의 지연까지"))) << late.text;
    EXPECT_TRUE (late.text.contains (ko ("경로"))) << late.text;
}

namespace
{
    // An idling engine's rumble left the subwoofer's arrival 9.4 ms loose: read at 8.18 ms,
    // its change to the rear woofer (the latest sure arrival, 5.35 ms) would be -2.83 ms, a
    // value inside its own doubt that undoes nothing real. The others are read sure.
    struct LooseSubwoofer : WithDefaultCatalogue
    {
        Session::Data session;
        std::map<juce::String, SweepChannelDetail> details;

        const juce::String withheld = ko ("지연 값 보류");
        const juce::String doubt = ko ("± 9.4 ms — 평균 측정 권장");
        const juce::String line = ko ("도달 시간 ± 9.4 ms — 평균 측정 권장 (지연 값 보류)");

        void SetUp() override
        {
            WithDefaultCatalogue::SetUp();
            session.channels = { ReportFixture::channel ("fl_mw", "FL", 2.68f), ReportFixture::channel ("fr_tw", "FR", 3.02f),
                                 ReportFixture::channel ("rr_wf", "RR", 5.35f), ReportFixture::channel ("sub_c", "SUB", 8.18f) };
            session.channels[3].arrivalUncertaintyMs = 9.4f;
            session.channels[3].snrDb = 21.0f;
            for (const auto& c : session.channels)
                details[c.id] = detailOf (c);
        }

        SweepViewRecords::Records records() const
        {
            SweepViewRecords::Input in;
            for (const auto& c : session.channels)
            {
                in.channels.push_back ({ c.id, c.name });
                in.enabled.insert (c.id);
            }
            in.details = &details;
            return SweepViewRecords::build (in);
        }

        /** No figure of the withheld change, of either sign, in @p text. */
        static void offersNoChange (const juce::String& text)
        {
            EXPECT_FALSE (text.contains ("2.83")) << text;
            EXPECT_FALSE (text.contains (ko ("현재 값에 -"))) << text;
        }
    };
}

// The DSP values card names no value for the subwoofer, on the card and on the clipboard; the
// channel card and the car plan show none either, and its impulse lane is not moved by one.
TEST_F (LooseSubwoofer, TheDspValuesCardOffersNoNumber)
{
    const auto r = records();
    ASSERT_EQ (r.rows.size(), 4u);
    EXPECT_EQ (r.rows[2].delayText, ko ("유지 (기준)"));
    EXPECT_EQ (r.rows[0].delayText, ko ("현재 값에 +2.67 ms"));
    EXPECT_EQ (r.rows[3].delayText, withheld);
    EXPECT_EQ (r.rows[3].noteText, doubt);

    juce::String copied;
    Clipboard::setHandler ([&] (const juce::String& text) { copied = text; return true; });
    DspValuesCard card;
    card.setRows (r.rows);
    card.copyToClipboard();
    Clipboard::setHandler ({});
    EXPECT_TRUE (copied.contains ("SUB\t" + r.rows[3].polarityText + "\t" + withheld + " " + doubt + "\n")) << copied;
    offersNoChange (copied);

    EXPECT_EQ (r.cards[3].valueText, withheld);
    EXPECT_TRUE (r.speakers[3].valueText.isEmpty()) << r.speakers[3].valueText;
    EXPECT_TRUE (r.lanes[3].withheld);
    EXPECT_EQ (r.lanes[3].delayToAddMs, 0.0f);
    EXPECT_FALSE (r.lanes[0].withheld);
}

// The advice beside the results table gives the subwoofer its doubt, no value.
TEST_F (LooseSubwoofer, TheTableAdviceOffersNoNumber)
{
    const auto table = SweepTable::build (details, [this] (const juce::String& key)
                                          {
                                              for (const auto& c : session.channels)
                                                  if (c.id == key)
                                                      return c.name;
                                              return key;
                                          },
                                          [] (const juce::String&) { return 0xffffffffu; }, {}, {});
    EXPECT_TRUE (table.dspText.contains ("SUB: " + line)) << table.dspText;
    EXPECT_TRUE (table.dspText.contains (ko ("FL: 현재 값에 +2.67 ms"))) << table.dspText;
    offersNoChange (table.dspText);
}

// The PDF's DSP input sheet and its results table: "지연 값 보류", no distance, the doubt below.
TEST_F (LooseSubwoofer, ThePdfSheetOffersNoNumber)
{
    const auto blocks = Report::buildDspSheet (session, true);
    juce::StringArray rows;
    for (const auto& b : blocks)
        rows.add (b.cells.joinIntoString ("|"));
    const auto sheet = rows.joinIntoString ("\n");
    EXPECT_TRUE (sheet.contains ("SUB|" + withheld + ko ("|—|"))) << sheet;
    EXPECT_TRUE (sheet.contains (ko ("SUB — 도달 시간 ") + doubt)) << sheet;
    offersNoChange (sheet);

    const auto plan = DelayPlan::make (session.channels, session.baseline);
    EXPECT_EQ (Report::entryDelayText (plan.entries[3]), withheld);
    EXPECT_EQ (Report::entryDistanceText (plan.entries[3]), ko ("—"));
}

TEST_F (LooseSubwoofer, TheHtmlPageOffersNoNumber)
{
    const auto html = Report::htmlPage (session, {});
    EXPECT_TRUE (html.contains ("<td class=\"num\">" + withheld + "<br><span class=\"warn\">" + doubt + "</span>")) << html;
    offersNoChange (html);
}

// The CSV keeps its columns: the change's cell is empty, as a channel without an arrival's
// is, and the note says why.
TEST_F (LooseSubwoofer, TheCsvLeavesTheChangeEmpty)
{
    const auto csv = Report::csvText (session);
    const auto lines = juce::StringArray::fromLines (csv);
    const auto header = juce::StringArray::fromTokens (lines[0], ",", "\"");
    int found = 0;
    for (const auto& l : lines)
        if (l.startsWith ("\"SUB\""))
        {
            ++found;
            const auto cells = juce::StringArray::fromTokens (l, ",", "\"");
            ASSERT_EQ (cells.size(), header.size()) << l;
            EXPECT_EQ (cells[1], "8.18");
            EXPECT_TRUE (cells[2].isEmpty()) << l;
            EXPECT_EQ (cells[6], line);
        }
    EXPECT_EQ (found, 1) << csv;
    offersNoChange (csv);
}

// The assistant's reference finding names the subwoofer's doubt, as a warning, not a value;
// no finding goes by its loose arrival.
TEST_F (LooseSubwoofer, TheAssistantOffersNoNumber)
{
    AutoFlow::Context context;
    context.session = session;
    context.deviceOpen = true;
    bool seen = false;
    for (const auto& item : Assist::run (context))
    {
        // Nor does it tell how late the subwoofer is, 5.50 ms inside its 9.4.
        EXPECT_NE (item.id, "sub_late") << item.title;
        if (item.id == "reference_channel")
        {
            seen = true;
            juce::StringArray evidence;
            for (const auto& e : item.evidence)
            {
                evidence.add (e.text);
                if (e.text.startsWith (ko ("서브우퍼")))
                {
                    EXPECT_TRUE (e.warning) << e.text;
                }
            }
            const auto text = evidence.joinIntoString ("\n");
            EXPECT_TRUE (text.contains (ko ("서브우퍼 중앙 ") + line)) << text;
            offersNoChange (text);
        }
    }
    EXPECT_TRUE (seen);
}
