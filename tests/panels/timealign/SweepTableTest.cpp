#include "ui/Theme.h"
#include "panels/timealign/SweepTable.h"

#include <gtest/gtest.h>

namespace
{
    SweepChannelDetail detail (float delayMs, float snrDb = 40.0f, bool positive = true, float certainty = 0.9f,
                               bool clipped = false)
    {
        SweepChannelDetail d;
        d.delayMs = delayMs;
        d.snrDb = snrDb;
        d.polarityPositive = positive;
        d.polarityCertainty = certainty;
        d.clipped = clipped;
        return d;
    }

    const SweepTable::NameOf names = [] (const juce::String& key)
    {
        const std::map<juce::String, juce::String> known { { "fl", "Front L" }, { "fr", "Front R" }, { "sub", "Sub" } };
        const auto it = known.find (key);
        return it != known.end() ? it->second : key;
    };

    const SweepTable::ColourOf colours = [] (const juce::String&) { return 0xff123456u; };

    float msFor (double metres) { return (float) (metres / 343.0 * 1000.0); }
}

// Speakers at known distances: the advice names each channel's delay to the furthest one,
// in key order, as a change to the delay in force when measured, and keeps the furthest's.
TEST (SweepTable, DspAdviceForKnownDistances)
{
    const std::map<juce::String, SweepChannelDetail> details {
        { "fl", detail (msFor (0.92)) }, { "fr", detail (msFor (1.38)) }, { "sub", detail (msFor (2.35)) } };
    const auto table = SweepTable::build (details, names, colours, {});

    EXPECT_EQ (table.dspText, juce::String::fromUTF8 ("측정할 때의 DSP 지연에 더할 값\nFront L: 현재 값에 +4.17 ms\nFront R: 현재 값에 +2.83 ms\n"
                                                       "(Sub: 가장 늦게 도착 — 기준, 지연 유지)"));
    ASSERT_EQ (table.rows.size(), 3u);
    EXPECT_EQ (table.rows[0].delayText, "2.68 ms");
    EXPECT_EQ (table.rows[0].relativeText, juce::String::fromUTF8 ("기준"));
    EXPECT_EQ (table.rows[1].relativeText, "+1.34 ms");
    EXPECT_EQ (table.rows[2].relativeText, "+4.17 ms");
    EXPECT_EQ (table.referenceKeys, juce::StringArray ({ "fl", "fr", "sub" }));
    EXPECT_EQ (table.referenceNames, juce::StringArray ({ "Front L", "Front R", "Sub" }));
    EXPECT_EQ (SweepTable::cellColour (table.rows[0], SweepTable::relativeColumn), Theme::good.getARGB());
    EXPECT_EQ (SweepTable::cellColour (table.rows[1], SweepTable::relativeColumn), Theme::caution.getARGB());

    // A chosen reference: earlier channels read negative, in red.
    const auto chosen = SweepTable::build (details, names, colours, "fr");
    EXPECT_EQ (chosen.selectedReferenceId, 3);
    EXPECT_EQ (chosen.rows[0].relativeText, "-1.34 ms");
    EXPECT_EQ (SweepTable::cellColour (chosen.rows[0], SweepTable::relativeColumn), Theme::bad.getARGB());
    EXPECT_TRUE (chosen.rows[1].isReference);
}

// Channels within the sweep's precision (0.05 ms) of the latest get no line, and when all are,
// the text says the delays stay (never a leftover to enter); one alone is its own reference
// and gets no advice; a reference without a result falls back to automatic; no results, no
// advice.
TEST (SweepTable, AdviceThresholdAndFallbacks)
{
    auto table = SweepTable::build ({ { "a", detail (3.00f) }, { "b", detail (2.96f) }, { "c", detail (2.94f) } },
                                    names, colours, {});
    EXPECT_EQ (table.dspText, juce::String::fromUTF8 ("측정할 때의 DSP 지연에 더할 값\nc: 현재 값에 +0.06 ms\n"
                                                      "(a: 가장 늦게 도착 — 기준, 지연 유지)"));

    table = SweepTable::build ({ { "a", detail (5.19f) }, { "b", detail (5.18f) }, { "c", detail (5.20f) } },
                               names, colours, {});
    EXPECT_EQ (table.dspText, juce::String::fromUTF8 ("모든 채널이 0.05 ms 안으로 맞았습니다 — DSP 지연 유지"));

    table = SweepTable::build ({ { "fl", detail (1.0f) } }, names, colours, "sub");
    EXPECT_TRUE (table.dspText.isEmpty());
    EXPECT_TRUE (table.rows[0].isReference);
    EXPECT_EQ (table.selectedReferenceId, 1);
    EXPECT_TRUE (table.referenceKey.isEmpty());

    table = SweepTable::build ({}, names, colours, "fl");
    EXPECT_TRUE (table.rows.empty());
    EXPECT_TRUE (table.dspText.isEmpty());
}

// The SNR colour follows the one-decimal text; overload and uncertain polarity override.
TEST (SweepTable, CellTextsAndColours)
{
    struct Case { SweepChannelDetail d; const char* snrText; juce::uint32 snrColour; const char* polarity; juce::uint32 polarityColour; };
    const Case cases[] = {
        { detail (1, 15.04f), "15.0", Theme::caution.getARGB(), "정상", Theme::good.getARGB() },
        { detail (1, 15.06f), "15.1", Theme::good.getARGB(), "정상", Theme::good.getARGB() },
        { detail (1, 5.0f, false), "5.0", Theme::bad.getARGB(), "역상", Theme::bad.getARGB() },
        { detail (1, 5.1f, false, 0.25f), "5.1", Theme::caution.getARGB(), "판정 불가", Theme::caution.getARGB() },
        { detail (1, 60.0f, true, 0.9f, true), "과부하", Theme::bad.getARGB(), "—", Theme::notMeasured.getARGB() },
    };
    for (const auto& c : cases)
    {
        const auto table = SweepTable::build ({ { "fl", c.d } }, names, colours, {});
        const auto& row = table.rows[0];
        SCOPED_TRACE (row.snrText);
        EXPECT_EQ (SweepTable::cellText (row, SweepTable::snrColumn), juce::String::fromUTF8 (c.snrText));
        EXPECT_EQ (SweepTable::cellColour (row, SweepTable::snrColumn), c.snrColour);
        EXPECT_EQ (SweepTable::cellText (row, SweepTable::polarityColumn), juce::String::fromUTF8 (c.polarity));
        EXPECT_EQ (SweepTable::cellColour (row, SweepTable::polarityColumn), c.polarityColour);
        EXPECT_EQ (SweepTable::cellColour (row, SweepTable::channelColumn), 0xff123456u);
        EXPECT_EQ (SweepTable::cellColour (row, SweepTable::delayColumn), Theme::measuring.getARGB());
    }
}

// Noise and an overload hold no arrival: neither is the reference (not even chosen), nor the
// latest, nor gets a DSP line; their rows say why instead of a delay and a polarity.
TEST (SweepTable, RecordingsWithoutArrivalTakeNoPart)
{
    auto noise = detail (43.3f, 20.8f, true, 0.0f);
    noise.noSignal = true;
    const std::map<juce::String, SweepChannelDetail> details {
        { "fl", detail (msFor (0.92)) }, { "fr", detail (msFor (1.38)) },
        { "noise", noise }, { "over", detail (0.5f, 40.0f, true, 0.9f, true) } };

    for (const juce::String chosen : { "", "noise", "over" })
    {
        SCOPED_TRACE (chosen.toStdString());
        const auto table = SweepTable::build (details, names, colours, chosen);
        EXPECT_EQ (table.referenceKeys, juce::StringArray ({ "fl", "fr" }));
        EXPECT_EQ (table.selectedReferenceId, 1);
        EXPECT_EQ (table.dspText, juce::String::fromUTF8 ("측정할 때의 DSP 지연에 더할 값\nFront L: 현재 값에 +1.34 ms\n"
                                                          "(Front R: 가장 늦게 도착 — 기준, 지연 유지)"));
        ASSERT_EQ (table.rows.size(), 4u);
        EXPECT_TRUE (table.rows[0].isReference);
        const auto& n = table.rows[2];
        EXPECT_FALSE (n.isReference);
        EXPECT_EQ (n.relativeText, juce::String::fromUTF8 ("신호 없음"));
        EXPECT_EQ (n.delayText, juce::String::fromUTF8 ("—"));
        EXPECT_EQ (n.polarityText, juce::String::fromUTF8 ("—"));
        EXPECT_EQ (SweepTable::cellColour (n, SweepTable::relativeColumn), Theme::bad.getARGB());
        EXPECT_EQ (table.rows[3].delayText, juce::String::fromUTF8 ("—"));
        EXPECT_EQ (SweepTable::cellText (table.rows[3], SweepTable::snrColumn), juce::String::fromUTF8 ("과부하"));
    }

    // Nothing but noise: no reference, no advice.
    const auto alone = SweepTable::build ({ { "noise", noise } }, names, colours, {});
    EXPECT_TRUE (alone.referenceKeys.isEmpty());
    EXPECT_TRUE (alone.dspText.isEmpty());
    ASSERT_EQ (alone.rows.size(), 1u);
}
