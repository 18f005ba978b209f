#pragma once

#include "model/ChannelMeasurement.h"

#include <juce_core/juce_core.h>

#include <vector>

/** How a time-alignment result reads as advice. Every sweep is measured through whatever
    the car's DSP holds at the time, so what it yields is a change to those settings, never
    a setting: "유지" within what a sweep resolves, otherwise the amount to add to the value
    in force. On a fresh DSP the change is the setting itself, so it reads true either way. */
namespace DspChange
{
    /** Arrival differences below this are within what a sweep resolves (a fraction of a
        sample at 48 kHz, refined): the channel is aligned and keeps its delay. */
    inline constexpr double delayPrecisionMs = 0.05;

    /** How far the noise may move an arrival before its delay is shown with its doubt:
        0.7 ms turns a subwoofer's crossover at 80 Hz by 20 degrees, where the sum loses
        about 0.1 dB. The estimate itself scatters with the recording's noise, up to 0.65 ms
        for subwoofers at 30 dB impulse SNR whose arrivals hold within 0.3 ms: a sweep at
        30 dB or better stays inside the line. */
    inline constexpr double arrivalDoubtMs = 0.7;

    /** Whether an arrival whose own uncertainty is @p uncertaintyMs is too loose for the
        delay shown. */
    bool arrivalDoubtful (double uncertaintyMs) noexcept;

    /** "± 0.7 ms — 평균 측정 권장". */
    juce::String arrivalDoubtText (double uncertaintyMs);

    /** Whether a delay change of @p changeMs leaves the DSP as it is. */
    bool keepsDelay (double changeMs) noexcept;

    /** "유지", or "현재 값에 +0.12 ms". */
    juce::String delayText (double changeMs);

    /** The same for narrow places: "유지", or "+0.12 ms". */
    juce::String shortDelayText (double changeMs);

    /** The change as a distance at 343 m/s: "—" for "유지", else "+4.1 cm". */
    juce::String distanceText (double changeMs);

    /** The polarity measured through the DSP's own setting: "유지" when it arrives positive,
        "반대로" (turn the DSP's setting over, whatever it is now) when inverted, "확인 필요"
        when the polarity could not be decided. */
    juce::String polarityText (bool certain, bool positive);

    /** The channel the others are delayed to, by index in @p channels: the latest arrival
        among those with values. Arrivals within delayPrecisionMs of it are one arrival to a
        sweep; of those it is the one that arrived latest in @p baseline (each channel's first
        measurement), the channel an installer left at 0 while delaying the others to it.
        -1 when no channel has an arrival. */
    int referenceIndex (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline);
}
