#include "guide/auto/AutoFlow.h"

#include "dsp/Biquad.h"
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

        /** The third-octave band (isoThirdOctaveCentres) a frequency falls in: the nearest centre on a log scale. */
        size_t bandOf (double hz)
        {
            const auto& centres = isoThirdOctaveCentres();
            size_t nearest = 0;
            double best = 1.0e9;
            for (size_t b = 0; b < centres.size(); ++b)
                if (const double d = std::abs (std::log2 (hz / (double) centres[b])); d < best)
                {
                    best = d;
                    nearest = b;
                }
            return nearest;
        }

        /** The mean power of db[first … last] in dB with the recording's noise taken off, band
            by band as @p share gives it; nothing when the noise is most of what the bins read
            (what is left would be the noise's own scatter). */
        std::optional<double> powerMeanWithoutNoiseDb (const std::vector<float>& db, int first, int last,
                                                       double binWidth, const std::vector<float>& share)
        {
            double read = 0.0, noise = 0.0;
            for (int i = first; i <= last; ++i)
            {
                const double p = std::exp ((double) db[(size_t) i] * 0.23025850929940458);
                const auto band = bandOf (i * binWidth);
                read += p;
                noise += p * (band < share.size() ? juce::jlimit (0.0, 1.0, (double) share[band]) : 0.0);
            }
            if (! (read > 0.0) || ! (noise <= maxNoiseShare * read))
                return std::nullopt;
            return 10.0 * std::log10 ((read - noise) / (double) (last - first + 1) + 1e-30);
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
        // The recording's noise stands in every bin's power: an idling engine's put a woofer's
        // half-second sweep 3.6 dB above its silent-car level. Its share is taken off where known.
        double mean = 0.0;
        if (m.noiseShare.size() == ChannelMeasurement::noiseBands)
        {
            const auto own = powerMeanWithoutNoiseDb (m.magDb, lo, hi, binWidth, m.noiseShare);
            if (! own.has_value())
                return std::nullopt;
            mean = *own;
        }
        else
        {
            mean = powerMeanDb (m.magDb.data(), lo, hi);
        }
        const auto level = (float) (mean + offset);

        // A damaged curve (NaN or absurd values) gives no level rather than a poisoned one.
        if (! std::isfinite (level))
            return std::nullopt;

        return level;
    }

    bool midBandBuriedInNoise (const ChannelMeasurement& m)
    {
        if (! m.hasValues() || m.noiseShare.size() != ChannelMeasurement::noiseBands || midBandLevel (m).has_value())
            return false;
        auto withNoise = m;
        withNoise.noiseShare.clear();
        return midBandLevel (withNoise).has_value();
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
