#include "panels/timealign/SweepViewRecords.h"

#include "model/ChannelCatalogue.h"
#include "model/DspChange.h"
#include "model/NoSignalTexts.h"
#include "panels/timealign/SpeakerLabels.h"

#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
}

namespace SweepViewRecords
{
    juce::String snrText (float snrDb)
    {
        return "SNR " + juce::String ((int) std::nearbyint (snrDb)) + " dB";
    }

    Records build (const Input& input)
    {
        Records r;
        static const std::map<juce::String, SweepChannelDetail> none;
        const auto& details = input.details != nullptr ? *input.details : none;

        std::vector<const Channel*> shown;
        for (const auto& c : input.channels)
            if (input.enabled.count (c.key) > 0)
                shown.push_back (&c);

        // The reference and changes over every measured channel, switched on or not, as the
        // session holds them: the card never names other values than AUTO and the reports.
        // Noise and overloaded recordings hold no arrival: they set nothing for the others.
        const auto plan = SweepTable::delayPlan (details, input.baseline);
        r.lanesKind = plan.kind;

        // Each lane takes only what it draws, once the axis over all of them is known.
        std::vector<std::pair<size_t, const std::vector<float>*>> impulses;
        for (const auto* c : shown)
        {
            const auto it = details.find (c->key);
            const bool measured = it != details.end();
            const SweepChannelDetail empty;
            const auto& d = measured ? it->second : empty;
            const bool silent = measured && d.noSignal;
            const auto planned = plan.entries.find (c->key);
            const DelayPlan::Entry entry = planned != plan.entries.end() ? planned->second : DelayPlan::Entry {};
            // A change inside its own doubt is no value: nothing moves, nothing is named.
            const bool withheld = measured && entry.withheld;
            const float toAdd = withheld ? 0.0f : (float) entry.changeMs;
            const bool uncertain = measured && ! silent && d.polarityCertainty <= 0.25f;
            const bool inverted = measured && ! uncertain && ! d.polarityPositive;
            // Measured through the delays already entered: a change to them, "유지" when aligned.
            const auto change = DspChange::shortDelayText (toAdd);

            IRLanes::Lane lane;
            lane.key = c->key;
            lane.name = c->name;
            if (measured && ! silent)
            {
                impulses.push_back ({ r.lanes.size(), &d.ir });
                lane.sampleRate = SweepAnalysis::normalisedSampleRate (d.sampleRate);
                // Drawn where it was measured: the sample it peaked at, at the time it peaked.
                // The peak's time is refined between samples; of the two around it the larger
                // is the one drawn tallest.
                const int last = std::max (0, (int) d.ir.size() - 1);
                const double at = d.peakTimeMs * lane.sampleRate / 1000.0;
                const int below = juce::jlimit (0, last, (int) std::floor (at));
                const int above = juce::jlimit (0, last, below + 1);
                lane.peakIndex = d.ir.empty() || std::abs (d.ir[(size_t) below]) >= std::abs (d.ir[(size_t) above]) ? below : above;
                lane.peak = MeasuredTimes::impulsePeak (d) - (double) input.offsetMs;
                if (const auto arrival = MeasuredTimes::pathArrival (d))
                    lane.arrival = *arrival - (double) input.offsetMs;
                lane.delayToAddMs = toAdd;
                lane.withheld = withheld;
                lane.measured = true;
                lane.inverted = inverted;
                lane.uncertain = uncertain;
                lane.clipped = d.clipped;
                lane.hidden = ! d.visible;
            }
            r.lanes.push_back (std::move (lane));

            CarPlanView::Speaker speaker;
            speaker.key = c->key;
            if (const auto* def = ChannelCatalogue::instance().find (c->key))
            {
                speaker.label = speakerShortLabel (*def);
                speaker.driverType = def->driverType;
                speaker.side = def->side;
                speaker.group = def->group;
            }
            else
            {
                speaker.label = c->name;
            }
            speaker.status = ! measured ? 0 : (d.clipped || silent || uncertain) ? 4 : inverted ? 3 : 2;
            if (measured && ! d.clipped && ! silent && ! withheld)
                speaker.valueText = change.upToFirstOccurrenceOf (" ms", false, false);
            r.speakers.push_back (std::move (speaker));

            ChannelCards::Card card;
            card.key = c->key;
            card.name = c->name;
            // A speaker the noise buried is told how loud the car was, not to check its cables.
            const bool buried = silent && d.noiseBuried;
            card.state = ! measured ? 0 : d.clipped ? 5 : buried ? 7 : silent ? 6 : inverted ? 3 : uncertain ? 4 : 2;
            card.valueText = ! measured ? juce::String ("- ms") : d.clipped || silent ? korean ("재측정")
                           : withheld ? DelayPlan::withheldText() : change;
            card.detailText = ! measured ? korean ("누르면 측정") : silent ? NoSignalTexts::cardDetail (buried, d.noiseDbfs) : snrText (d.snrDb);
            // Only a path arrival is a distance: a peak holds the filters' time too.
            const auto arrival = MeasuredTimes::pathArrival (d);
            if (measured && ! silent && ! d.clipped && input.loopbackCalibrated && std::abs (input.loopbackSampleRate - input.sampleRate) < 0.5
                && arrival && arrival->ms() > 0.0 && arrival->ms() < 20.0)
                card.distanceText = korean ("≈") + SweepAnalysis::fixed (arrival->ms() * 0.343, 2) + " m";
            if (const auto out = input.outputAssignments.find (c->key); out != input.outputAssignments.end())
                card.outputText = korean ("출력 ") + juce::String (out->second + 1);
            card.dimmed = measured && ! d.visible;
            r.cards.push_back (std::move (card));

            // An arrival the noise can move further than the delay's precision is not given as
            // a plain value: its uncertainty stands beside it, with the cure.
            const bool doubtful = measured && entry.arrives && entry.doubtful;
            if (measured)
                r.rows.push_back ({ c->name,
                                    silent || d.clipped ? korean ("—") : DspChange::polarityText (! uncertain, ! inverted),
                                    silent ? NoSignalTexts::stateWord (d.noiseBuried) : d.clipped ? korean ("재측정 필요")
                                    : entry.isReference ? DelayPlan::referenceText()
                                    : withheld ? DelayPlan::withheldText()
                                    : doubtful ? change : DspChange::delayText (toAdd),
                                    ! silent && ! d.clipped && (inverted || uncertain), d.clipped || silent || doubtful,
                                    doubtful ? DelayPlan::doubtText (entry) : juce::String() });
        }

        const auto axis = IRLanes::axisFor (r.lanes);
        for (const auto& [index, impulse] : impulses)
            IRLanes::takeDrawnPart (r.lanes[index], *impulse, axis);
        return r;
    }
}
