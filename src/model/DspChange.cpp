/*
 * Words alignment results as Korean advice and picks the channel the others are delayed to. One
 * threshold, keepsDelay, decides both when the texts say that nothing changes and which arrivals
 * referenceIndex treats as equal, so changing it moves both. The doubt functions work apart from
 * that: a limit is found by driver type and sample rate, then an uncertainty is compared with it.
 */
#include "model/DspChange.h"

#include "model/ChannelCatalogue.h"

#include <cmath>
#include <limits>

namespace DspChange
{
    namespace
    {
        juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

        // A change past the precision never rounds to "+0.00": at least the precision shows.
        double shownMs (double changeMs)   { return std::round (changeMs * 100.0) / 100.0; }
    }

    // A non-finite change counts as no change, so the texts below never format one. A change of
    // exactly the precision, 0.05 ms, already counts as a change.
    bool keepsDelay (double changeMs) noexcept
    {
        return ! std::isfinite (changeMs) || std::abs (changeMs) < delayPrecisionMs;
    }

    double arrivalDoubtLimitMs (int driverType, double sampleRate) noexcept
    {
        // Written as a negated comparison so that a NaN rate is caught along with zero and
        // negative ones, before the division below.
        if (driverType == 4 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return arrivalDoubtMs;
        // At 48000 Hz two samples come to about 0.042 ms.
        return arrivalDoubtSamples * 1000.0 / sampleRate;
    }

    double arrivalDoubtLimitMs (const juce::String& channelKey, double sampleRate)
    {
        const auto* channel = ChannelCatalogue::instance().find (channelKey);
        // Any type but 4 would select the limit in samples; 5 stands in for an unknown key.
        return arrivalDoubtLimitMs (channel != nullptr ? channel->driverType : 5, sampleRate);
    }

    bool arrivalDoubtful (double uncertaintyMs, double limitMs) noexcept
    {
        return std::isfinite (uncertaintyMs) && uncertaintyMs > limitMs;
    }

    juce::String arrivalDoubtText (double uncertaintyMs)
    {
        // Rounded up, so the figure shown still covers the uncertainty.
        return korean ("± ") + juce::String (std::ceil (uncertaintyMs * 10.0) / 10.0, 1) + korean (" ms — 평균 측정 권장");
    }

    juce::String shortDelayText (double changeMs)
    {
        if (keepsDelay (changeMs))
            return korean ("유지");
        // Only the plus is added by hand, since a negative number brings its own sign.
        return (changeMs > 0.0 ? "+" : "") + juce::String (shownMs (changeMs), 2) + " ms";
    }

    juce::String delayText (double changeMs)
    {
        return keepsDelay (changeMs) ? korean ("유지") : korean ("현재 값에 ") + shortDelayText (changeMs);
    }

    juce::String distanceText (double changeMs)
    {
        if (keepsDelay (changeMs))
            return korean ("—");
        // Starts from the rounded delay so that both texts agree: 0.123 ms is shown as 0.12, which
        // gives 4.1 cm.
        return (changeMs > 0.0 ? "+" : "") + juce::String (shownMs (changeMs) * 34.3, 1) + " cm";
    }

    juce::String polarityText (bool certain, bool positive)
    {
        return korean (! certain ? "확인 필요" : positive ? "유지" : "반대로");
    }

    int referenceIndex (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline)
    {
        const auto arrives = [] (const ChannelMeasurement& m) { return m.hasValues() && std::isfinite (m.delayMs); };
        int latest = -1;
        for (size_t i = 0; i < channels.size(); ++i)
            if (arrives (channels[i]) && (latest < 0 || channels[i].delayMs > channels[(size_t) latest].delayMs))
                latest = (int) i;
        if (latest < 0)
            return -1;

        // Minus infinity for a channel without a first arrival lets any channel that has one win
        // over it.
        const auto firstArrival = [&baseline, &arrives] (const juce::String& id)
        {
            for (const auto& b : baseline)
                if (b.id == id && arrives (b))
                    return (double) b.delayMs;
            return -std::numeric_limits<double>::infinity();
        };
        int reference = latest;
        double referenceFirst = firstArrival (channels[(size_t) latest].id);
        for (size_t i = 0; i < channels.size(); ++i)
        {
            // The distance is measured from the latest arrival, not from the current choice;
            // otherwise a chain of close arrivals could carry the reference further away than the
            // precision.
            if ((int) i == latest || ! arrives (channels[i])
                || ! keepsDelay ((double) channels[(size_t) latest].delayMs - (double) channels[i].delayMs))
                continue;
            if (const double first = firstArrival (channels[i].id); first > referenceFirst)
            {
                reference = (int) i;
                referenceFirst = first;
            }
        }
        return reference;
    }
}
