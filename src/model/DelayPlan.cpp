#include "model/DelayPlan.h"

#include "model/DspChange.h"

#include <cmath>

namespace DelayPlan
{
    Plan make (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline)
    {
        Plan plan;
        plan.reference = DspChange::referenceIndex (channels, baseline);
        plan.entries.resize (channels.size());
        const double referenceMs = plan.reference >= 0 ? (double) channels[(size_t) plan.reference].delayMs : 0.0;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& c = channels[i];
            auto& e = plan.entries[i];
            e.arrives = c.hasValues() && std::isfinite (c.delayMs);
            if (! e.arrives)
                continue;
            ++plan.arrivals;
            e.isReference = (int) i == plan.reference;
            e.changeMs = e.isReference ? 0.0 : referenceMs - (double) c.delayMs;
            e.keeps = DspChange::keepsDelay (e.changeMs);
            e.doubtful = DspChange::arrivalDoubtful (c.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (c.id, c.sampleRate));
            e.uncertaintyMs = e.doubtful ? (double) c.arrivalUncertaintyMs : 0.0;
        }
        return plan;
    }

    juce::String referenceText()
    {
        return juce::String::fromUTF8 ("유지 (기준)");
    }

    juce::String arrivalText (float delayMs, const Entry& entry)
    {
        return juce::String (delayMs, 2)
             + (entry.arrives && entry.doubtful ? juce::String::fromUTF8 (" ± ") + juce::String (std::ceil (entry.uncertaintyMs * 10.0) / 10.0, 1)
                                                : juce::String())
             + " ms";
    }

    juce::String doubtText (const Entry& entry)
    {
        return entry.arrives && entry.doubtful ? DspChange::arrivalDoubtText (entry.uncertaintyMs) : juce::String();
    }
}
