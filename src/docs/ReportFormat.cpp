/*
 * Turns measured figures and delay plan entries into the short texts that the report formats
 * print, so the same value reads alike in each. Number helpers sit at the bottom, and the delay,
 * decay and SNR texts build on them. Which channel is the reference and which change is withheld
 * comes from DelayPlan, and the wording of a change from DspChange; the code here only chooses
 * between them. The functions keep no state.
 */
#include "docs/ReportFormat.h"

#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "model/NoSignalTexts.h"

#include <cmath>

namespace
{
    juce::String twoDigits (int n)     { return juce::String (n).paddedLeft ('0', 2); }
}

namespace Report
{
    juce::String reportDate (const juce::String& createdAt, juce::Time now)
    {
        // JUCE counts months from 0, hence the + 1.
        if (createdAt.isEmpty())
            return juce::String (now.getYear()) + "-" + twoDigits (now.getMonth() + 1) + "-"
                 + twoDigits (now.getDayOfMonth()) + " " + twoDigits (now.getHours()) + ":"
                 + twoDigits (now.getMinutes());

        const int t = createdAt.indexOfChar ('T');
        const auto date = t < 0 ? createdAt : createdAt.substring (0, t);
        const auto time = t < 0 ? juce::String() : createdAt.substring (t + 1);
        // Example: a time part of "14:07:22" is cut to "14:07". A text without a T has an empty
        // time part, fails this test and is returned unchanged.
        if (date.length() == 10 && time.length() > 4)
            return date + " " + time.substring (0, 5);
        return createdAt;
    }

    juce::String fixed (double value, int decimals)
    {
        return juce::String (value, decimals);
    }

    juce::String integerPart (double value)
    {
        // The limit below cannot catch NaN, so it is sorted out first. Limiting to 9.0e18 keeps
        // the cast inside the int64 range, beyond which its result is undefined.
        if (! std::isfinite (value))
            return "0";
        return juce::String ((juce::int64) juce::jlimit (-9.0e18, 9.0e18, std::trunc (value)));
    }

    juce::String roomBandLabel (float centreHz)
    {
        return centreHz >= 1000.0f ? integerPart (centreHz / 1000.0) + "k" : integerPart (centreHz);
    }

    // Entries that do not arrive are skipped; if none arrives, the start value -1e9 is returned.
    double latestArrivalMs (const std::vector<ChannelMeasurement>& channels)
    {
        double latest = -1.0e9;
        for (const auto& e : DelayPlan::make (channels, {}).entries)
            if (e.arrives)
                latest = juce::jmax (latest, e.timeMs);
        return latest;
    }

    int referenceChannelIndex (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline)
    {
        return DelayPlan::make (channels, baseline).reference;
    }

    // A negative change is raised to 0, so -0.4 ms reads as no change and never as a delay to take
    // away.
    juce::String addedDelayText (double addedMs, bool isReference, const juce::String& referenceText)
    {
        return isReference ? referenceText : DspChange::delayText (juce::jmax (0.0, addedMs));
    }

    juce::String addedDistanceText (double addedMs)
    {
        return DspChange::distanceText (juce::jmax (0.0, addedMs));
    }

    // Withheld is tested first and so wins over the reference text.
    juce::String entryDelayText (const DelayPlan::Entry& entry)
    {
        return entry.withheld ? DelayPlan::withheldText() : addedDelayText (entry.changeMs, entry.isReference, DelayPlan::referenceText());
    }

    juce::String entryDistanceText (const DelayPlan::Entry& entry)
    {
        return addedDistanceText (entry.isReference || entry.withheld ? 0.0 : entry.changeMs);
    }

    juce::String decaySecondsText (float ms)
    {
        return std::isfinite (ms) && ms > 0.0f ? fixed (ms / 1000.0, 2) + " s" : juce::String::fromUTF8 ("—");
    }

    juce::String snrText (const ChannelMeasurement& c)
    {
        return c.noSignal ? juce::String::fromUTF8 ("—") : fixed (c.snrDb, 1) + " dB";
    }

    // Meant for channels whose hasValues() is false: whatever is not marked noSignal reads as an
    // overload.
    juce::String withoutValuesText (const ChannelMeasurement& c)
    {
        return c.noSignal ? NoSignalTexts::stateWord (c.noiseBuried) : juce::String::fromUTF8 ("과부하 — 재측정");
    }
}
