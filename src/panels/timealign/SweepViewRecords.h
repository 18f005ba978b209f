#pragma once

#include "panels/timealign/CarPlanView.h"
#include "panels/timealign/ChannelCards.h"
#include "panels/timealign/DspValuesCard.h"
#include "panels/timealign/IRLanes.h"
#include "dsp/SweepAnalysis.h"
#include "panels/timealign/SweepTable.h"

#include <map>
#include <set>
#include <vector>

/** What the four result views show of the switched-on channels, built from the results:
    one lane, one car-plan marker and one card per switched-on channel (in list order), and
    one DSP value row per measured one. The delay to add is the change towards the reference
    of every measured channel (SweepTable::delayPlan), as the table, AUTO and the reports give it. */
namespace SweepViewRecords
{
    struct Channel
    {
        juce::String key;
        juce::String name;
    };

    struct Input
    {
        std::vector<Channel> channels;                    // in list order
        std::set<juce::String> enabled;
        const std::map<juce::String, SweepChannelDetail>* details = nullptr;
        std::map<juce::String, int> outputAssignments;
        float offsetMs = 0.0f;
        bool loopbackCalibrated = false;
        double loopbackSampleRate = 0.0;
        double sampleRate = 48000.0;
        std::vector<ChannelMeasurement> baseline;         // each channel's first measurement
    };

    struct Records
    {
        std::vector<IRLanes::Lane> lanes;
        DelayKind lanesKind = DelayKind::pathArrival;   // the kind of time the lanes' changes line up
        std::vector<CarPlanView::Speaker> speakers;
        std::vector<ChannelCards::Card> cards;
        std::vector<DspValuesCard::Row> rows;
    };

    Records build (const Input& input);

    /** "SNR 42 dB": the SNR rounded to the nearest whole number, halves to even. */
    juce::String snrText (float snrDb);
}
