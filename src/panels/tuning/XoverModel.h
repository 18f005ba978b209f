#pragma once

#include "dsp/ChannelTarget.h"
#include "model/XoverChannelSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The crossover panel's per-channel model and its exchange with sessions, the AUTO
    context and the channel-target scoring; no GUI here. */
namespace XoverModel
{
    /** Channel id → settings, in byte-wise order of the UTF-8 ids. */
    using Map = std::map<juce::String, XoverSettings>;

    /** Typed frequency text to Hz: "2.5k", "2.5 kHz", "2,500 Hz" and "2500" give 2500;
        a text without a leading number gives 0 (off). */
    double parseFrequencyText (const juce::String& text);

    /** Replaces the model with @p records: nothing at all for an empty list; otherwise
        every entry returns to the defaults, then each record sets its channel's filters
        (brought into the allowed values for @p sampleRate) and appends its bands, so a
        channel listed twice keeps the later filters and the bands of both. */
    void apply (Map& settings, const std::vector<XoverChannelSettings>& records, double sampleRate);

    /** One record per entry with a filter or a band, in key order. */
    std::vector<XoverChannelSettings> collect (const Map& settings);

    /** The filters of one channel as a scoring band; false (and nothing inserted) when
        the channel has no entry or neither filter. */
    bool crossoverBand (const Map& settings, const juce::String& id, ChannelTarget::Band& band);

    /** Entries with a high-pass or a low-pass; bands alone do not count. */
    int countWithCrossover (const Map& settings);

    /** The six filter values from one record to another (settings, exchange records);
        the bands stay as they are. */
    template <typename From, typename To>
    void copyFilters (const From& from, To& to)
    {
        to.hpfHz = from.hpfHz;
        to.hpfSlope = from.hpfSlope;
        to.hpfType = from.hpfType;
        to.lpfHz = from.lpfHz;
        to.lpfSlope = from.lpfSlope;
        to.lpfType = from.lpfType;
    }
}
