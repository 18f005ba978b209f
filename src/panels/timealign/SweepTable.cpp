/*
 * Turns the sweep results, keyed by channel, into the strings, colours and delay advice of a
 * results table. build() first lists the channels that can serve as reference, then takes one plan
 * over all results from delayPlan() and reads both the row times and the advice from it. Two
 * references are in play: the relative column counts from the chosen or earliest channel, while
 * the advice counts from the plan's own. cellText() and cellColour() work from a finished row
 * alone, so whatever they need must be stored in it by build().
 */
#include "panels/timealign/SweepTable.h"

#include "dsp/SameSpeakerCheck.h"
#include "model/DspChange.h"
#include "model/NoSignalTexts.h"
#include "ui/Theme.h"

#include <cmath>

namespace SweepTable
{
    bool oneSpeakerEverywhere (const std::map<juce::String, SweepChannelDetail>& details)
    {
        // Pointers into the map's own nodes, so no recording is copied; they hold as long as
        // details is left unchanged, which covers this call.
        std::vector<const SweepChannelDetail*> recordings;
        for (const auto& [key, d] : details)
            if (key != loopbackChannelKey)
                recordings.push_back (&d);
        return SameSpeakerCheck::allOneSpeaker (recordings);
    }

    KeyedPlan delayPlan (const std::map<juce::String, SweepChannelDetail>& details,
                         const std::vector<ChannelMeasurement>& baseline)
    {
        // Only what the plan reads of each result: its times, how sure, and whether it has one.
        std::vector<ChannelMeasurement> channels;
        channels.reserve (details.size());
        for (const auto& [key, d] : details)
        {
            // The map key becomes the id, which is how the plan's answers find their way back to a
            // channel below.
            ChannelMeasurement m;
            m.id = key;
            m.delayMs = d.delayMs;
            m.peakLagMs = d.peakLagMs;
            m.delayKind = d.delayKind;
            m.arrivalUncertaintyMs = d.arrivalUncertaintyMs;
            m.sampleRate = d.sampleRate;
            m.clipped = d.clipped;
            m.noSignal = d.noSignal;
            channels.push_back (std::move (m));
        }

        // The plan answers by position: entries[i] belongs to channels[i], and reference is an
        // index into the same list. Don't reorder or filter channels between this call and the
        // loop that turns positions back into keys.
        const auto plan = DelayPlan::make (channels, baseline);
        KeyedPlan keyed;
        // A negative index means the plan has no reference; referenceKey then stays empty.
        if (plan.reference >= 0)
            keyed.referenceKey = channels[(size_t) plan.reference].id;
        for (size_t i = 0; i < channels.size(); ++i)
            keyed.entries[channels[i].id] = plan.entries[i];
        keyed.lowBandNote = DelayPlan::lowBandNote (plan);
        keyed.kind = plan.kind;
        return keyed;
    }

    Table build (const std::map<juce::String, SweepChannelDetail>& details, const NameOf& nameOf,
                 const ColourOf& colourOf, const juce::String& referenceKey, const std::vector<ChannelMeasurement>& baseline)
    {
        // Only an arrival can be a reference: noise and overloaded recordings have none.
        const auto hasArrival = [] (const SweepChannelDetail& d) { return ! d.noSignal && ! d.clipped; };

        Table table;
        for (const auto& [key, detail] : details)
        {
            if (! hasArrival (detail))
                continue;
            table.referenceKeys.add (key);
            table.referenceNames.add (nameOf (key));
        }

        // Item id 1 stands for the automatic choice, so the first listed key (index 0) gets id 2.
        // A requested key that has no result, or whose recording holds no arrival, is not in the
        // list: the table falls back to id 1 and an empty referenceKey.
        const int found = table.referenceKeys.indexOf (referenceKey);
        if (referenceKey.isNotEmpty() && found >= 0)
        {
            table.selectedReferenceId = found + 2;
            table.referenceKey = referenceKey;
        }

        if (details.empty())
            return table;

        // Every time of the table is the one the plan reads (arrivals, or an older session's
        // peaks), so the differences are of one kind. Earliest: the first in key order on ties.
        const auto plan = delayPlan (details, baseline);
        // at() throws for a key without an entry; delayPlan() makes one for each key of details,
        // so lookups with the map's own keys succeed.
        const auto timeOf = [&plan] (const juce::String& key) { return plan.entries.at (key).timeMs; };
        auto earliest = details.end();
        for (auto it = details.begin(); it != details.end(); ++it)
            if (hasArrival (it->second) && (earliest == details.end() || timeOf (it->first) < timeOf (earliest->first)))
                earliest = it;

        // The find cannot miss, because a non-empty referenceKey was taken from a list filled out
        // of details. When nothing arrived, reference is end() and must not be dereferenced: the
        // row loop does so only for a row with an arrival, and one such row is enough for earliest
        // to be set.
        const auto reference = table.referenceKey.isEmpty() ? earliest : details.find (table.referenceKey);
        const bool anyArrival = reference != details.end();
        const double refDelay = anyArrival ? timeOf (reference->first) : 0.0;

        juce::String advice;
        int arrivals = 0;
        for (const auto& [key, d] : details)
        {
            SweepTableRow row;
            row.key = key;
            row.name = nameOf (key);
            row.colour = colourOf (key);
            row.clipped = d.clipped;
            row.noSignal = d.noSignal;
            row.snrText = SweepAnalysis::fixed (d.snrDb, 1);
            // A row without an arrival ends here. It gets no advice line and does not count
            // towards arrivals.
            if (! hasArrival (d))
            {
                row.delayText = juce::String::fromUTF8 ("—");
                row.relativeText = d.noSignal ? NoSignalTexts::stateWord (d.noiseBuried) : juce::String::fromUTF8 ("재측정");
                row.polarityCertain = false;
                row.polarityText = juce::String::fromUTF8 ("—");
                table.rows.push_back (row);
                continue;
            }

            // An arrival the noise can move past the delay's precision carries its uncertainty.
            const auto& entry = plan.entries.at (key);
            const bool doubtful = entry.doubtful;
            row.delayText = DelayPlan::timeText (plan.kind, entry);
            row.isReference = key == reference->first;
            // Positive means later than the reference: 3.52 ms against 3.10 ms gives "+0.42 ms". A
            // channel level with the reference also gets the plus sign, which cellColour() reads
            // back from the text.
            const double difference = entry.timeMs - refDelay;
            row.relativeText = row.isReference ? juce::String::fromUTF8 ("기준")
                                               : (difference >= 0.0f ? "+" : "") + SweepAnalysis::fixed (difference, 2) + " ms";
            row.polarityPositive = d.polarityPositive;
            // A certainty of exactly 0.25 still counts as undecided.
            row.polarityCertain = d.polarityCertainty > 0.25f;
            row.polarityText = ! row.polarityCertain ? juce::String::fromUTF8 ("판정 불가")
                             : d.polarityPositive   ? juce::String::fromUTF8 ("정상")
                                                    : juce::String::fromUTF8 ("역상");
            table.rows.push_back (row);

            // Measured through the delays already entered: each value goes on top of them.
            ++arrivals;
            // The order matters: a withheld entry gets its own line and no figure. A doubtful one
            // is listed even if the plan keeps its delay, so that its uncertainty is shown.
            if (entry.withheld)
                advice << row.name << ": " << DelayPlan::withheldLine (entry) << "\n";
            else if (! entry.keeps || doubtful)
                advice << row.name << ": " << DspChange::delayText (entry.changeMs)
                       << (doubtful ? " (" + DelayPlan::doubtText (entry) + ")" : juce::String()) << "\n";
        }

        // One speaker heard in all recordings replaces any advice gathered above, since delays
        // between such recordings would mean nothing. The "all aligned" line needs two arrivals,
        // because a single channel has nothing to be aligned with.
        if (oneSpeakerEverywhere (details))
            advice = SameSpeakerCheck::warningText();
        else if (advice.isNotEmpty())
            advice = juce::String::fromUTF8 ("측정할 때의 DSP 지연에 더할 값") + DelayPlan::kindNote (plan.kind) + "\n" + advice
                   + "(" + nameOf (plan.referenceKey) + juce::String::fromUTF8 (": 가장 늦게 도착 — 기준, 지연 유지)");
        else if (arrivals >= 2)
            advice = juce::String::fromUTF8 ("모든 채널이 ") + SweepAnalysis::fixed (DspChange::delayPrecisionMs, 2)
                   + juce::String::fromUTF8 (" ms 안으로 맞았습니다") + plan.lowBandNote + juce::String::fromUTF8 (" — DSP 지연 유지");
        table.dspText = advice.trimEnd();
        return table;
    }

    juce::String cellText (const SweepTableRow& row, int columnId)
    {
        switch (columnId)
        {
            case channelColumn:  return row.name;
            case delayColumn:    return row.delayText;
            case relativeColumn: return row.relativeText;
            // An overloaded recording shows the word for overload in place of its figure; one
            // without a signal still shows its SNR.
            case snrColumn:      return row.clipped ? juce::String::fromUTF8 ("과부하") : row.snrText;
            case polarityColumn: return row.polarityText;
            default:             return {};
        }
    }

    juce::uint32 snrColour (float snrDb)
    {
        // Both limits are exclusive: 15.0 dB is already caution and 5.0 dB is already bad.
        return snrDb > 15.0f ? Theme::good.getARGB() : snrDb > 5.0f ? Theme::caution.getARGB() : Theme::bad.getARGB();
    }

    juce::uint32 cellColour (const SweepTableRow& row, int columnId)
    {
        switch (columnId)
        {
            case channelColumn:  return row.colour;
            case delayColumn:    return Theme::measuring.getARGB();
            // The sign is taken from the text build() wrote, so a change to that format changes
            // the colours too. Later than the reference is caution, earlier is bad.
            case relativeColumn: return row.noSignal || row.clipped ? Theme::bad.getARGB()
                                      : row.isReference ? Theme::good.getARGB()
                                      : row.relativeText.startsWith ("+") ? Theme::caution.getARGB() : Theme::bad.getARGB();
            // Judged on the rounded text, so colour and figure agree: 15.04 dB reads "15.0" and is
            // coloured as caution.
            case snrColumn:      return row.clipped || row.noSignal ? Theme::bad.getARGB() : snrColour (row.snrText.getFloatValue());
            case polarityColumn: return row.noSignal || row.clipped ? Theme::notMeasured.getARGB()
                                      : ! row.polarityCertain ? Theme::caution.getARGB()
                                      : row.polarityPositive ? Theme::good.getARGB() : Theme::bad.getARGB();
            default:             return Theme::bodyText.getARGB();
        }
    }
}
