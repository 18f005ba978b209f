/*
 * Checks when a noted change makes a channel's earlier readings stale, and when listeners are
 * told. Readings and changes share one sequence of order numbers, so the first test draws a number
 * on each side of note() to stand for an older and a newer reading.
 */
#include "model/ChangeOrder.h"
#include "model/HeardChanges.h"

#include <gtest/gtest.h>

#include <vector>

// What a measurement hears outdates the readings taken before it, and only of its channel;
// the live EQ, which no measurement plays through, outdates nothing. Each record is its own.
TEST (HeardChanges, EachHeardKindOutdatesOlderReadingsOfItsChannelOnly)
{
    struct Case { HeardChanges::Kind kind; bool heard; };
    for (const auto& c : std::vector<Case> { { HeardChanges::Kind::crossover, true },
                                             { HeardChanges::Kind::dspValue, true },
                                             { HeardChanges::Kind::liveEq, false } })
    {
        SCOPED_TRACE ((int) c.kind);
        // A fresh record for each case, or the crossover noted first would leave the channel stale
        // for liveEq.
        HeardChanges record;
        const auto before = ChangeOrder::next();
        EXPECT_EQ (record.note ("fl_tw", c.kind), c.heard);
        const auto after = ChangeOrder::next();

        EXPECT_EQ (record.isStale ("fl_tw", before), c.heard);
        EXPECT_FALSE (record.isStale ("fl_tw", after)) << "a reading taken since holds";
        EXPECT_FALSE (record.isStale ("fr_tw", before)) << "another channel's readings hold";
        // With liveEq nothing was recorded, so even order 0 is not stale.
        EXPECT_EQ (record.isStale ("fl_tw", 0), c.heard) << "a reading from a file is older than any change";
    }

    HeardChanges record;
    // An empty key is refused even for a heard kind, and its last change stays 0.
    EXPECT_FALSE (record.note ({}, HeardChanges::Kind::crossover));
    EXPECT_EQ (record.lastHeard ({}), 0);
}

TEST (HeardChanges, ListenersHearOnlyChangesThatOutdate)
{
    struct Collect final : HeardChanges::Listener
    {
        juce::StringArray keys;
        void heardChangeNoted (const juce::String& key) override { keys.add (key); }
    } listener;

    HeardChanges record;
    record.addListener (&listener);
    record.note ("sub", HeardChanges::Kind::liveEq);
    record.note ("sub", HeardChanges::Kind::dspValue);
    record.note ("c", HeardChanges::Kind::crossover);
    record.removeListener (&listener);
    record.note ("c", HeardChanges::Kind::crossover);
    // One "sub", from dspValue alone; a second "c" would mean the removed listener was still
    // called.
    EXPECT_EQ (listener.keys, juce::StringArray ({ "sub", "c" }));
}
