#pragma once

#include "model/ChannelMeasurement.h"
#include "model/DelayPlan.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Texts and figures shared by the HTML page, the CSV table and the report pages. */
namespace Report
{
    /** The date a report prints for a session: an empty text gives @p now as
        "YYYY-MM-DD HH:MM"; an ISO text "YYYY-MM-DDThh:mm…" gives its date and hours:minutes;
        any other text is printed as it stands. */
    juce::String reportDate (const juce::String& createdAt, juce::Time now = juce::Time::getCurrentTime());

    /** Fixed point with @p decimals decimals, "." always (a float is widened first). */
    juce::String fixed (double value, int decimals);

    /** The integer part, truncated towards zero; 0 for a value that is not finite. */
    juce::String integerPart (double value);

    /** Column label of a room-acoustics band: whole kHz with "k" from 1000 Hz (1250 gives
        1k), else whole Hz. */
    juce::String roomBandLabel (float centreHz);

    /** The latest arrival of the channels with values (noise and overloads hold none), from
        -1e9 ms up, of the kind the delay plan reads them by (DelayPlan::Plan::kind). */
    double latestArrivalMs (const std::vector<ChannelMeasurement>& channels);

    /** The index of the reference channel, the one every other is delayed to
        (DelayPlan's: the latest arrival, of arrivals within the sweep's
        precision the one latest in the first measurement); -1 when no channel has values.
        Only it reads as the reference, however close another one arrives. */
    int referenceChannelIndex (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline);

    /** The delay to add, @p addedMs (latest − arrival), as the tables print it: measured
        through the delays already in the DSP, it is a change to them. The reference's own
        @p referenceText, "유지" within the sweep's precision, else "현재 값에 +1.23 ms". */
    juce::String addedDelayText (double addedMs, bool isReference, const juce::String& referenceText);
    /** The sound's path for the change as addedDelayText shows it (to 0.01 ms, at 343 m/s):
        "—" for "유지", never a distance the shown change does not hold. */
    juce::String addedDistanceText (double addedMs);

    /** A delay plan's entry as the tables print its change: "유지 (기준)" for the reference,
        "지연 값 보류" where the change lies inside its doubt, else addedDelayText. */
    juce::String entryDelayText (const DelayPlan::Entry& entry);
    /** Its distance as addedDistanceText gives it: "—" for the reference and a withheld change. */
    juce::String entryDistanceText (const DelayPlan::Entry& entry);

    /** A decay time in ms as the reports print it, in seconds with 2 decimals and " s";
        "—" for one that was not measured or not reliable (stored as 0). */
    juce::String decaySecondsText (float ms);

    /** A channel's SNR as the tables print it ("12.3 dB"); "—" for a channel that heard
        no signal, whose SNR would be the noise's. */
    juce::String snrText (const ChannelMeasurement& channel);

    /** What a channel without values shows in place of them: "신호 없음", "소음에 묻힘" or the overload. */
    juce::String withoutValuesText (const ChannelMeasurement& channel);
}
