#pragma once

#include "dsp/SweepAnalysis.h"
#include "model/DelayPlan.h"

#include <functional>
#include <map>
#include <vector>

/** One row of the results table: a measured channel against the reference channel. */
struct SweepTableRow
{
    juce::String key;
    juce::String name;
    juce::String delayText;     // "3.27ms"
    juce::String relativeText;  // "기준", or the signed difference to the reference ("+0.42ms")
    juce::String snrText;       // one decimal
    juce::String polarityText;  // "정상", "역상" or "판정 불가"
    juce::uint32 colour = 0xffffffff;
    bool isReference = false;
    bool polarityPositive = true;
    bool polarityCertain = true;
    bool clipped = false;
    bool noSignal = false;      // no arrival: no delay, no polarity, never the reference
};

/** The results table and the DSP delay advice beside it, built from the measured channels.
    The advice names, for every channel not yet aligned, the delay to add to the one in
    force when it was measured so that it arrives with the reference (DelayPlan, as the DSP
    values card, AUTO and the reports give it). */
namespace SweepTable
{
    enum Column { channelColumn = 1, delayColumn, relativeColumn, snrColumn, polarityColumn };

    struct Table
    {
        std::vector<SweepTableRow> rows;   // in key order
        juce::StringArray referenceKeys;   // behind the reference items, item id = index + 2
        juce::StringArray referenceNames;
        int selectedReferenceId = 1;       // 1 = automatic (the earliest channel)
        juce::String referenceKey;         // the chosen key, emptied when it has no result
        juce::String dspText;              // empty without advice, and without results
    };

    using NameOf = std::function<juce::String (const juce::String& key)>;
    using ColourOf = std::function<juce::uint32 (const juce::String& key)>;

    /** The delay plan of @p details (in key order, as the session holds them) with each
        channel's first measurement @p baseline: the reference's key and every channel's entry. */
    struct KeyedPlan
    {
        juce::String referenceKey;                       // empty when nothing arrived
        std::map<juce::String, DelayPlan::Entry> entries;
        juce::String lowBandNote;                        // DelayPlan::lowBandNote
        DelayKind kind = DelayKind::pathArrival;         // DelayPlan::Plan::kind
    };
    KeyedPlan delayPlan (const std::map<juce::String, SweepChannelDetail>& details,
                         const std::vector<ChannelMeasurement>& baseline);

    /** Whether every measured channel of @p details heard one and the same speaker
        (SameSpeakerCheck): the advice then says so instead of any delay. */
    bool oneSpeakerEverywhere (const std::map<juce::String, SweepChannelDetail>& details);

    /** @p details in their map order (byte order of the keys' UTF-8). */
    Table build (const std::map<juce::String, SweepChannelDetail>& details, const NameOf& nameOf,
                 const ColourOf& colourOf, const juce::String& referenceKey,
                 const std::vector<ChannelMeasurement>& baseline = {});

    juce::String cellText (const SweepTableRow& row, int columnId);
    juce::uint32 cellColour (const SweepTableRow& row, int columnId);

    /** The SNR colour: above 15 dB good, above 5 dB caution, else bad. */
    juce::uint32 snrColour (float snrDb);
}
