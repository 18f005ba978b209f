#include "model/DelayPlan.h"

#include "model/ChannelCatalogue.h"
#include "model/DspChange.h"

#include <algorithm>
#include <cmath>

namespace DelayPlan
{
    namespace
    {
        /** A subwoofer's arrival moves within lowBandPrecisionMs from one sweep to the next:
            a change that small to it is no change, and where every other channel's change
            against a subwoofer reference shares one such offset, that offset is the
            subwoofer's reading, not theirs: they are measured against each other. A main
            reference read with its doubt (a rear woofer ±0.2 ms in an idling engine's noise)
            scatters the same way within that doubt: a shared offset inside it told every
            aligned main to add 0.06 ms, undoing the reference's own alignment to them. */
        void keepWithinReferenceScatter (const std::vector<ChannelMeasurement>& channels, Plan& plan)
        {
            if (plan.reference < 0)
                return;
            std::vector<bool> lowBand (channels.size());
            for (size_t i = 0; i < channels.size(); ++i)
                if (const auto* channel = ChannelCatalogue::instance().find (channels[i].id))
                    lowBand[i] = channel->driverType == 4;

            // Read by the mains known to the sample where there are any: a loose one's own
            // scatter would move the offset.
            std::vector<double> others, sureOthers;
            for (size_t i = 0; i < channels.size(); ++i)
                if (const auto& e = plan.entries[i]; e.arrives && ! e.isReference && ! lowBand[i])
                {
                    others.push_back (e.changeMs);
                    if (! e.doubtful)
                        sureOthers.push_back (e.changeMs);
                }
            if (! sureOthers.empty())
                others = sureOthers;
            const bool subReference = lowBand[(size_t) plan.reference];
            const auto& reference = plan.entries[(size_t) plan.reference];
            const double scatter = subReference ? lowBandPrecisionMs : reference.doubtful ? reference.uncertaintyMs : 0.0;
            if (scatter > 0.0 && ! others.empty())
            {
                std::sort (others.begin(), others.end());
                const auto n = others.size();
                const double common = n % 2 == 1 ? others[n / 2] : 0.5 * (others[n / 2 - 1] + others[n / 2]);
                if (std::abs (common) < scatter)
                    for (size_t i = 0; i < channels.size(); ++i)
                        if (auto& e = plan.entries[i]; e.arrives && ! e.isReference && ! lowBand[i])
                        {
                            if (subReference)
                                plan.lowBandKept = plan.lowBandKept || (! e.keeps && DspChange::keepsDelay (e.changeMs - common));
                            e.changeMs -= common;
                            e.keeps = DspChange::keepsDelay (e.changeMs);
                        }
            }
            for (size_t i = 0; i < channels.size(); ++i)
                if (auto& e = plan.entries[i]; e.arrives && ! e.isReference && lowBand[i] && std::abs (e.changeMs) < lowBandPrecisionMs)
                {
                    plan.lowBandKept = plan.lowBandKept || ! e.keeps;
                    e.changeMs = 0.0;
                    e.keeps = true;
                }
        }
    }

    namespace
    {
        bool arrives (const ChannelMeasurement& m) { return m.hasValues() && std::isfinite (m.delayMs); }

        /** Arrivals when every channel that arrives knows its own, else peaks. */
        DelayKind kindFor (const std::vector<ChannelMeasurement>& channels)
        {
            for (const auto& c : channels)
                if (arrives (c) && ! MeasuredTimes::pathArrival (c))
                    return DelayKind::impulsePeak;
            return DelayKind::pathArrival;
        }

        double timeOf (const ChannelMeasurement& m, DelayKind kind)
        {
            if (kind == DelayKind::pathArrival)
                if (const auto arrival = MeasuredTimes::pathArrival (m))
                    return arrival->ms();
            return MeasuredTimes::impulsePeak (m).ms();
        }

        bool looseArrival (const ChannelMeasurement& m)
        {
            return DspChange::arrivalDoubtful (m.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (m.id, m.sampleRate));
        }

        /** An arrival known no closer than a subwoofer's own line: as the reference its doubt
            would stand in every other channel's change. A main a tenth of a millisecond loose
            (a rear woofer in an idling engine's noise) still is the latest arrival when it is,
            and no delay can be negative. */
        bool tooLooseForReference (const ChannelMeasurement& m)
        {
            return DspChange::arrivalDoubtful (m.arrivalUncertaintyMs, lowBandPrecisionMs);
        }

        /** What the reference is chosen on: each channel's time of one kind as its delay.
            With @p sureOnly, an arrival too loose to delay others to takes no part. */
        std::vector<ChannelMeasurement> timesOnly (const std::vector<ChannelMeasurement>& channels, DelayKind kind, bool sureOnly = false)
        {
            std::vector<ChannelMeasurement> list;
            list.reserve (channels.size());
            for (const auto& c : channels)
            {
                ChannelMeasurement m;
                m.id = c.id;
                m.delayMs = (float) timeOf (c, kind);
                m.clipped = c.clipped;
                m.noSignal = c.noSignal || (sureOnly && tooLooseForReference (c));
                list.push_back (std::move (m));
            }
            return list;
        }
    }

    Plan make (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline)
    {
        Plan plan;
        plan.kind = kindFor (channels);
        // The baseline only orders its own channels among themselves: its kind is its own.
        // The reference is an arrival known within a subwoofer's line wherever one is: an
        // idling engine's rumble left a subwoofer's arrival ±10 ms, and delaying every other
        // channel to it told each main to add 13 ms. A looser one keeps its change to that
        // reference, with its doubt.
        const bool anySure = std::any_of (channels.begin(), channels.end(),
                                          [] (const ChannelMeasurement& c) { return arrives (c) && ! tooLooseForReference (c); });
        plan.reference = DspChange::referenceIndex (timesOnly (channels, plan.kind, anySure), timesOnly (baseline, kindFor (baseline)));
        plan.entries.resize (channels.size());
        const double referenceMs = plan.reference >= 0 ? timeOf (channels[(size_t) plan.reference], plan.kind) : 0.0;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& c = channels[i];
            auto& e = plan.entries[i];
            e.arrives = arrives (c);
            if (! e.arrives)
                continue;
            ++plan.arrivals;
            e.timeMs = timeOf (c, plan.kind);
            e.isReference = (int) i == plan.reference;
            e.changeMs = e.isReference ? 0.0 : referenceMs - e.timeMs;
            e.keeps = DspChange::keepsDelay (e.changeMs);
            e.doubtful = looseArrival (c);
            e.uncertaintyMs = e.doubtful ? (double) c.arrivalUncertaintyMs : 0.0;
        }
        keepWithinReferenceScatter (channels, plan);
        // Decided on the change as it stands once the reference's own scatter is taken out.
        for (auto& e : plan.entries)
            e.withheld = e.arrives && e.doubtful && ! e.isReference && ! (e.changeMs > e.uncertaintyMs);
        return plan;
    }

    juce::String lowBandNote (const Plan& plan)
    {
        return plan.lowBandKept ? juce::String::fromUTF8 (" (서브우퍼와는 ") + juce::String (lowBandPrecisionMs, 1) + juce::String::fromUTF8 (" ms 안)")
                                : juce::String();
    }

    juce::String referenceText()
    {
        return juce::String::fromUTF8 ("유지 (기준)");
    }

    juce::String timeText (DelayKind kind, const Entry& entry)
    {
        return juce::String (entry.timeMs, 2)
             + (entry.arrives && entry.doubtful ? juce::String::fromUTF8 (" ± ") + juce::String (std::ceil (entry.uncertaintyMs * 10.0) / 10.0, 1)
                                                : juce::String())
             + " ms" + (kind == DelayKind::impulsePeak ? juce::String::fromUTF8 (" (피크)") : juce::String());
    }

    juce::String kindNote (DelayKind kind)
    {
        return kind == DelayKind::impulsePeak ? juce::String::fromUTF8 (" — 이전 버전 세션: 임펄스 피크 기준") : juce::String();
    }

    juce::String peakSessionLine()
    {
        return juce::String::fromUTF8 ("이전 버전 세션의 지연은 임펄스 피크 기준입니다 — 다시 측정하면 경로 도달 기준으로 맞춥니다.");
    }

    juce::String doubtText (const Entry& entry)
    {
        return entry.arrives && entry.doubtful ? DspChange::arrivalDoubtText (entry.uncertaintyMs) : juce::String();
    }

    juce::String withheldText()
    {
        return juce::String::fromUTF8 ("지연 값 보류");
    }

    juce::String withheldLine (const Entry& entry)
    {
        return entry.withheld ? juce::String::fromUTF8 ("도달 시간 ") + doubtText (entry) + " (" + withheldText() + ")" : juce::String();
    }
}
