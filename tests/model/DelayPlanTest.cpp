#include "model/DelayPlan.h"
#include "model/DspChange.h"

#include <gtest/gtest.h>

namespace
{
    ChannelMeasurement arrival (const char* id, float delayMs, float uncertaintyMs = 0.0f)
    {
        ChannelMeasurement m;
        m.id = id;
        m.name = id;
        m.delayMs = delayMs;
        m.arrivalUncertaintyMs = uncertaintyMs;
        return m;
    }

    // Arrival of a speaker @p metres from the microphone plus the delay @p dspMs in its DSP.
    float ms (double metres, double dspMs = 0.0) { return (float) (metres / 343.0 * 1000.0 + dspMs); }
}

// A fresh DSP: the furthest speaker is the reference, every other is delayed by its path
// difference.
TEST (DelayPlan, AFreshCarIsAlignedToTheFurthestSpeaker)
{
    const std::vector<ChannelMeasurement> channels { arrival ("fl", ms (0.92)), arrival ("fr", ms (1.38)), arrival ("sub", ms (2.35)) };
    const auto plan = DelayPlan::make (channels, {});
    EXPECT_EQ (plan.reference, 2);
    EXPECT_EQ (plan.arrivals, 3);
    EXPECT_TRUE (plan.entries[2].isReference && plan.entries[2].keeps);
    EXPECT_NEAR (plan.entries[0].changeMs, (2.35 - 0.92) / 343.0 * 1000.0, 1e-4);
    EXPECT_NEAR (plan.entries[1].changeMs, (2.35 - 1.38) / 343.0 * 1000.0, 1e-4);
    EXPECT_FALSE (plan.entries[0].keeps);
}

// After a tune the delayed channels arrive within a few microseconds of the subwoofer they
// were delayed to, one of them a little later: the reference stays the subwoofer, and a
// channel added since is delayed to it (+4.11 ms), not to the one 40 µs later (+4.15 ms).
TEST (DelayPlan, AfterATuneTheReferenceIsTheChannelTheOthersWereDelayedTo)
{
    const double subMs = ms (2.35);
    const std::vector<ChannelMeasurement> baseline { arrival ("fl", ms (0.92)), arrival ("fr", ms (1.38)), arrival ("sub", ms (2.35)) };
    std::vector<ChannelMeasurement> tuned { arrival ("fl", (float) subMs + 0.04f), arrival ("fr", (float) subMs - 0.02f),
                                            arrival ("sub", (float) subMs), arrival ("rl", ms (0.94)) };
    const auto plan = DelayPlan::make (tuned, baseline);
    ASSERT_EQ (plan.reference, 2);
    EXPECT_TRUE (plan.entries[0].keeps && plan.entries[1].keeps);
    EXPECT_NEAR (plan.entries[3].changeMs, subMs - ms (0.94), 1e-4);

    // Without the first measurements the latest arrival is all there is to go by.
    EXPECT_EQ (DelayPlan::make (tuned, {}).reference, 0);
}

// Noise and overloads have no arrival: no reference, no change; an arrival looser than two
// samples (a driver not in the catalogue) carries its doubt, rounded up so the figure covers it.
TEST (DelayPlan, ChannelsWithoutArrivalsAndLooseArrivals)
{
    auto noise = arrival ("c", 9.0f);
    noise.noSignal = true;
    auto overload = arrival ("sub", 8.0f);
    overload.clipped = true;
    const std::vector<ChannelMeasurement> channels { arrival ("fl", 1.0f, 0.72f), noise, overload, arrival ("fr", 2.0f, 0.02f) };
    const auto plan = DelayPlan::make (channels, {});
    EXPECT_EQ (plan.reference, 3);
    EXPECT_EQ (plan.arrivals, 2);
    EXPECT_FALSE (plan.entries[1].arrives || plan.entries[2].arrives);
    EXPECT_EQ (plan.entries[1].changeMs, 0.0);
    EXPECT_TRUE (plan.entries[0].doubtful);
    EXPECT_FALSE (plan.entries[3].doubtful);
    EXPECT_EQ (DelayPlan::doubtText (plan.entries[0]), juce::String::fromUTF8 ("± 0.8 ms — 평균 측정 권장"));
    EXPECT_EQ (DelayPlan::timeText (plan.kind, plan.entries[0]), juce::String::fromUTF8 ("1.00 ± 0.8 ms"));
    EXPECT_EQ (DelayPlan::timeText (plan.kind, plan.entries[3]), "2.00 ms");
    EXPECT_TRUE (DelayPlan::doubtText (plan.entries[3]).isEmpty());

    EXPECT_EQ (DelayPlan::make ({ noise }, {}).reference, -1);
    EXPECT_EQ (DelayPlan::make ({}, {}).reference, -1);
}

// Measured again after a tune, a subwoofer's arrival moves by ±0.2 ms, at times 0.43 ms, from
// sweep to sweep while the others hold within 0.02 ms (the car's truths: nothing moved). Read a little
// late, it asks nothing of the seven others; read a little early, nothing of itself; a
// speaker truly 0.25 ms off the others is still told, against them, and the first round's
// changes stand as they are.
TEST (DelayPlan, ASubwoofersOwnScatterAsksForNothing)
{
    const double subMs = ms (2.35);
    const std::vector<ChannelMeasurement> baseline { arrival ("fl_tw", ms (0.80)), arrival ("fl_mw", ms (0.92)),
                                                     arrival ("fr_mw", ms (1.38)), arrival ("sub_c", ms (2.35)) };
    const auto tuned = [subMs] (double subShift, double tweeterShift)
    {
        return std::vector<ChannelMeasurement> { arrival ("fl_tw", (float) (subMs + 0.01 + tweeterShift)), arrival ("fl_mw", (float) subMs - 0.01f),
                                                 arrival ("fr_mw", (float) subMs + 0.02f), arrival ("sub_c", (float) (subMs + subShift)) };
    };

    for (const double subShift : { 0.08, 0.2, 0.43, -0.2, -0.43, -0.08 })
    {
        SCOPED_TRACE (subShift);
        const auto plan = DelayPlan::make (tuned (subShift, 0.0), baseline);
        ASSERT_GE (plan.reference, 0);
        for (const auto& e : plan.entries)
        {
            EXPECT_TRUE (e.keeps);
            EXPECT_TRUE (DspChange::delayText (e.changeMs) == juce::String::fromUTF8 ("유지")) << e.changeMs;
        }
        // "Aligned within 0.05 ms" says how far the subwoofer was let be.
        EXPECT_EQ (DelayPlan::lowBandNote (plan), juce::String::fromUTF8 (" (서브우퍼와는 0.7 ms 안)"));
    }

    // The tweeter truly 0.25 ms early against the others: told so, whatever the subwoofer read.
    for (const double subShift : { 0.08, -0.08 })
    {
        const auto plan = DelayPlan::make (tuned (subShift, -0.25), baseline);
        EXPECT_NEAR (plan.entries[0].changeMs, 0.25, 0.03) << subShift;
        EXPECT_FALSE (plan.entries[0].keeps);
    }

    // A subwoofer truly late by more than its scatter, and the first round, are as before.
    const auto late = DelayPlan::make (tuned (1.0, 0.0), baseline);
    EXPECT_EQ (late.reference, 3);
    EXPECT_NEAR (late.entries[1].changeMs, 1.01, 1e-3);
    const auto first = DelayPlan::make (baseline, {});
    EXPECT_NEAR (first.entries[0].changeMs, (2.35 - 0.80) / 343.0 * 1000.0, 1e-4);
    EXPECT_TRUE (DelayPlan::lowBandNote (first).isEmpty());
    EXPECT_TRUE (DelayPlan::lowBandNote (DelayPlan::make (tuned (0.01, 0.0), baseline)).isEmpty());
}

// In an idling engine's noise the latest main, a rear woofer, was read 0.06 ms late with
// ±0.2 ms of doubt after the car was aligned to it: the mains, sure to a few microseconds of
// each other, were each told to add 0.06 ms. That shared offset lies inside the reference's
// doubt: it is the reference's reading, and nothing is entered for it. A change that stands
// apart from the others is still given.
TEST (DelayPlan, ALooseReferencesOwnScatterAsksForNothing)
{
    const double rearMs = 5.35;
    const auto tuned = [rearMs] (double rearShift, double tweeterShift, double rearDoubt)
    {
        std::vector<ChannelMeasurement> list { arrival ("fl_tw", (float) (rearMs + tweeterShift), 0.01f), arrival ("ce_wf", (float) rearMs + 0.01f, 0.01f),
                                               arrival ("fr_tw", (float) rearMs - 0.01f, 0.01f), arrival ("rl_wf", (float) rearMs - 0.06f, 0.2f),
                                               arrival ("rr_wf", (float) (rearMs + rearShift), (float) rearDoubt) };
        for (auto& m : list)
            m.sampleRate = 48000.0;
        return list;
    };

    struct Case
    {
        const char* what;
        double rearShift, tweeterShift, rearDoubt;
        bool tweeterKeeps;
    };
    const Case cases[] = {
        { "loose reference read late", 0.06, 0.0, 0.2, true },
        { "loose reference read later still, within its doubt", 0.15, 0.0, 0.2, true },
        { "tweeter truly early behind a loose reference", 0.06, -0.25, 0.2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = DelayPlan::make (tuned (c.rearShift, c.tweeterShift, c.rearDoubt), {});
        ASSERT_EQ (plan.reference, 4);
        EXPECT_TRUE (plan.entries[4].doubtful);
        EXPECT_EQ (plan.entries[0].keeps, c.tweeterKeeps) << plan.entries[0].changeMs;
        if (! c.tweeterKeeps)
        {
            EXPECT_NEAR (plan.entries[0].changeMs, -c.tweeterShift, 0.03);
        }
        EXPECT_TRUE (plan.entries[1].keeps && plan.entries[2].keeps) << plan.entries[1].changeMs << " " << plan.entries[2].changeMs;
        // The other loose woofer's change is no larger than its own doubt: no value to enter.
        EXPECT_TRUE (plan.entries[3].withheld) << plan.entries[3].changeMs;
        EXPECT_TRUE (DelayPlan::lowBandNote (plan).isEmpty());
    }

    // A sure reference read late is a change to enter; so is a first round behind a loose one.
    const auto sure = DelayPlan::make (tuned (0.1, 0.0, 0.01), {});
    ASSERT_EQ (sure.reference, 4);
    EXPECT_NEAR (sure.entries[1].changeMs, 0.09, 1e-3);
    EXPECT_FALSE (sure.entries[1].keeps);
    auto fresh = tuned (0.0, 0.0, 0.2);
    fresh[0].delayMs = ms (0.84);
    fresh[1].delayMs = ms (0.98);
    fresh[2].delayMs = ms (1.21);
    const auto first = DelayPlan::make (fresh, {});
    EXPECT_NEAR (first.entries[0].changeMs, rearMs - ms (0.84), 1e-3);
    EXPECT_NEAR (first.entries[2].changeMs, rearMs - ms (1.21), 1e-3);
}

// An idling engine's rumble left a subwoofer's arrival at 18.5 ± 10.1 ms against the mains'
// 2.4-5.4 ms (its path: 6.85 ms): as the reference it told every main to add 13-16 ms. A
// subwoofer's own line (0.7 ms) is never the reference while a closer one exists; it keeps
// its change to that reference with its doubt. When every arrival is that loose, the latest still is.
TEST (DelayPlan, ALooseArrivalIsNoReference)
{
    auto sub = arrival ("sub_c", 18.54f, 10.12f);
    sub.sampleRate = 48000.0;
    // The rear woofer a tenth of a millisecond loose (past its two samples) is still the latest.
    std::vector<ChannelMeasurement> channels { arrival ("fl_mw", 2.68f, 0.01f), arrival ("rr_wf", 5.35f, 0.09f), sub };
    for (auto& m : channels)
        m.sampleRate = 48000.0;
    const auto plan = DelayPlan::make (channels, {});
    EXPECT_EQ (plan.reference, 1);
    EXPECT_TRUE (plan.entries[1].doubtful);
    EXPECT_NEAR (plan.entries[0].changeMs, 5.35 - 2.68, 1e-4);
    EXPECT_TRUE (plan.entries[2].doubtful);
    EXPECT_FALSE (plan.entries[2].isReference);

    channels[0].arrivalUncertaintyMs = channels[1].arrivalUncertaintyMs = 0.8f;
    EXPECT_EQ (DelayPlan::make (channels, {}).reference, 2);
}

// A subwoofer's filters hold its impulse's peak some 15 ms after its arrival: the plan goes
// by arrivals, so the doors are delayed by their path difference to it (+4.11 ms for 1.41 m),
// never by its filters too. A session saved before the arrival was read apart holds one
// channel's peak only: then every channel is read by its peak, as that program aligned them,
// and nothing sets a peak against an arrival.
TEST (DelayPlan, OneKindOfTimePerPlan)
{
    auto sub = arrival ("sub", ms (2.35));
    sub.peakLagMs = 15.0f;
    auto door = arrival ("fl", ms (0.94));
    door.peakLagMs = 0.2f;
    const auto plan = DelayPlan::make ({ door, sub }, {});
    EXPECT_EQ (plan.kind, DelayKind::pathArrival);
    EXPECT_EQ (plan.reference, 1);
    EXPECT_NEAR (plan.entries[0].changeMs, ms (1.41), 1e-4);
    EXPECT_NEAR (plan.entries[1].timeMs, ms (2.35), 1e-4);
    EXPECT_TRUE (DelayPlan::kindNote (plan.kind).isEmpty());

    auto old = arrival ("rl", 9.0f);
    old.delayKind = DelayKind::impulsePeak;
    const auto mixed = DelayPlan::make ({ door, sub, old }, {});
    EXPECT_EQ (mixed.kind, DelayKind::impulsePeak);
    EXPECT_EQ (mixed.reference, 1);   // the subwoofer peaks latest
    EXPECT_NEAR (mixed.entries[1].timeMs, ms (2.35) + 15.0, 1e-4);
    EXPECT_NEAR (mixed.entries[0].changeMs, ms (2.35) + 15.0 - (ms (0.94) + 0.2), 1e-3);
    EXPECT_NEAR (mixed.entries[2].changeMs, ms (2.35) + 15.0 - 9.0, 1e-3);
    EXPECT_EQ (DelayPlan::timeText (mixed.kind, mixed.entries[2]), juce::String::fromUTF8 ("9.00 ms (피크)"));
    EXPECT_FALSE (DelayPlan::kindNote (mixed.kind).isEmpty());

    // A channel without values holds no time, whatever its kind: it decides nothing.
    old.noSignal = true;
    EXPECT_EQ (DelayPlan::make ({ door, sub, old }, {}).kind, DelayKind::pathArrival);
}

// A change that lies inside its own arrival's doubt is no value to enter: an idling engine left
// a subwoofer's arrival ±9.4 ms loose, and its change, -2.83 ms, undid nothing real. A change
// that stands clear of its doubt is given with it; a sure one is given as it is; the reference
// is never withheld, however loose.
TEST (DelayPlan, AChangeInsideItsOwnDoubtIsWithheld)
{
    struct Case
    {
        const char* what;
        const char* id;
        float arrivalMs, uncertaintyMs;
        bool doubtful, withheld;
    };
    // The mains arrive sure, the rear woofer (5.35 ms) latest: the reference.
    const Case cases[] = {
        { "loose subwoofer read later than the reference", "sub_c", 8.18f, 9.4f, true, true },
        { "loose subwoofer read earlier, by less than its doubt", "sub_c", 3.0f, 9.4f, true, true },
        { "loose subwoofer a few tenths off, kept at 0", "sub_c", 5.0f, 0.8f, true, true },
        { "loose subwoofer whose change stands clear of its doubt", "sub_c", 1.0f, 0.9f, true, false },
        { "sure subwoofer", "sub_c", 3.0f, 0.3f, false, false },
        { "tweeter loose by more than its change", "fl_tw", 5.25f, 0.2f, true, true },
        { "tweeter loose by less than its change", "fl_tw", 2.0f, 0.2f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = DelayPlan::make ({ arrival ("fl_mw", 2.68f, 0.01f), arrival ("rr_wf", 5.35f, 0.01f),
                                             arrival (c.id, c.arrivalMs, c.uncertaintyMs) },
                                           {});
        ASSERT_EQ (plan.reference, 1);
        const auto& e = plan.entries[2];
        EXPECT_EQ (e.doubtful, c.doubtful);
        EXPECT_EQ (e.withheld, c.withheld);
        EXPECT_EQ (DelayPlan::withheldLine (e).isNotEmpty(), c.withheld);
        EXPECT_FALSE (plan.entries[0].withheld || plan.entries[1].withheld);
    }

    const auto plan = DelayPlan::make ({ arrival ("fl_mw", 2.68f, 0.01f), arrival ("rr_wf", 5.35f, 0.01f), arrival ("sub_c", 8.18f, 9.4f) }, {});
    EXPECT_EQ (DelayPlan::withheldLine (plan.entries[2]), juce::String::fromUTF8 ("도달 시간 ± 9.4 ms — 평균 측정 권장 (지연 값 보류)"));
    EXPECT_EQ (DelayPlan::withheldText(), juce::String::fromUTF8 ("지연 값 보류"));

    // Every arrival loose: the latest is still the reference, and given as such.
    const auto loose = DelayPlan::make ({ arrival ("sub_c", 6.0f, 2.0f), arrival ("rr_wf", 5.35f, 0.8f) }, {});
    ASSERT_EQ (loose.reference, 0);
    EXPECT_TRUE (loose.entries[0].doubtful);
    EXPECT_FALSE (loose.entries[0].withheld);
    EXPECT_TRUE (loose.entries[1].withheld);   // within the subwoofer's own scatter, known to 0.8 ms
}
