#include "guide/auto/AutoFlow.h"

#include "dsp/SpectrumSmoothing.h"
#include "model/ChannelCatalogue.h"
#include "model/DelayPlan.h"

#include <algorithm>
#include <cmath>

namespace AutoFlow
{
    namespace
    {
        /** Bin index of a frequency: its integer part, kept within 1 … last. Clamped as a
            double first, so an absurd sample rate cannot overflow the cast. */
        int binOf (double hz, double binWidth, int last)
        {
            const double index = std::floor (hz / binWidth);
            if (! (index >= 1.0))
                return 1;
            return (int) std::min (index, (double) last);
        }

        bool onSide (const juce::String& channelId, int side)
        {
            const auto* def = ChannelCatalogue::instance().find (channelId);
            return def != nullptr && def->side == side;
        }
    }

    std::optional<float> midBandLevel (const ChannelMeasurement& m)
    {
        const int n = (int) m.magDb.size();

        if (n < 8 || ! (m.sampleRate > 0.0) || ! std::isfinite (m.sampleRate))
            return std::nullopt;

        const double binWidth = (m.sampleRate / 2.0) / std::max (n - 1, 1);
        const int lo = binOf (200.0, binWidth, n - 1);
        const int hi = binOf (4000.0, binWidth, n - 1);

        if (hi <= lo)
            return std::nullopt;

        // The curve reads 0 dB at 1 kHz whatever the channel's level: the level taken out of
        // it comes back, or every channel would read alike. A record without one adds 0.
        const double offset = std::isfinite (m.levelDb) ? (double) m.levelDb : 0.0;
        const auto level = (float) (powerMeanDb (m.magDb.data(), lo, hi) + offset);

        // A damaged curve (NaN or absurd values) gives no level rather than a poisoned one.
        if (! std::isfinite (level))
            return std::nullopt;

        return level;
    }

    float average (const std::vector<float>& values)
    {
        if (values.empty())
            return 0.0f;

        double sum = 0.0;
        for (float x : values)
            sum += x;
        return (float) (sum / (double) values.size());
    }

    bool hasArrival (const ChannelMeasurement& m)
    {
        return m.hasValues() && m.delayMs != 0.0f && std::isfinite (m.delayMs);
    }

    float delaySpread (const std::vector<ChannelMeasurement>& measurements)
    {
        // The times of one kind, as the delay plan reads them.
        const auto plan = DelayPlan::make (measurements, {});
        int count = 0;
        float lo = 0.0f, hi = 0.0f;

        for (size_t i = 0; i < measurements.size(); ++i)
        {
            if (! hasArrival (measurements[i]))
                continue;

            const auto t = (float) plan.entries[i].timeMs;
            lo = count == 0 ? t : std::min (lo, t);
            hi = count == 0 ? t : std::max (hi, t);
            ++count;
        }

        return count < 2 ? 0.0f : hi - lo;
    }

    bool isLeftChannel (const juce::String& channelId)  { return onSide (channelId, 0); }
    bool isRightChannel (const juce::String& channelId) { return onSide (channelId, 1); }

    void fillChannelSetup (Context& context, const std::vector<juce::String>& enabledIds,
                           const std::vector<XoverChannelSettings>& crossovers)
    {
        context.channelsOn = (int) enabledIds.size();
        context.channelsWithCrossover = 0;
        context.bands.clear();

        for (const auto& id : enabledIds)
        {
            const auto entry = std::find_if (crossovers.begin(), crossovers.end(),
                                             [&id] (const XoverChannelSettings& s) { return s.channel == id; });

            if (entry == crossovers.end() || ! (entry->hpfHz > 0.0f || entry->lpfHz > 0.0f))
                continue;

            ++context.channelsWithCrossover;
            context.bands[id] = { entry->hpfHz, entry->lpfHz, entry->hpfSlope, entry->lpfSlope,
                                  entry->hpfType, entry->lpfType };
        }
    }
}
