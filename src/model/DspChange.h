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

    /** How far the noise may move a subwoofer's arrival before its delay is shown with its
        doubt: 0.7 ms turns a subwoofer's crossover at 80 Hz by 20 degrees, where the sum
        loses about 0.1 dB. The estimate itself scatters with the recording's noise, up to
        0.65 ms for subwoofers at 30 dB impulse SNR whose arrivals hold within 0.3 ms: a
        sweep at 30 dB or better stays inside the line. */
    inline constexpr double arrivalDoubtMs = 0.7;

    /** The same for every other driver, in samples of the recording: its crossover lies ten
        times higher and more, where a sample turns the phase as 0.7 ms turns a subwoofer's,
        and its arrival is read to a fraction of a sample. Its doubt is the scatter of the
        estimate itself (SweepDsp::arrivalUncertaintyMs): over random cabins at 20 and 25 dB
        impulse SNR no tweeter, midrange or midwoofer arrival passes this line, and none of
        them lies more than two samples from its truth. */
    inline constexpr double arrivalDoubtSamples = 2.0;

    /** The doubt past which an arrival of a driver of @p driverType (ChannelDef::driverType),
        recorded at @p sampleRate, is shown with it: arrivalDoubtMs for a subwoofer,
        arrivalDoubtSamples for any other type. */
    double arrivalDoubtLimitMs (int driverType, double sampleRate) noexcept;

    /** The same for the channel @p channelKey of the catalogue; a channel it does not hold
        is read across the whole band, to the sample, as any driver but a subwoofer. */
    double arrivalDoubtLimitMs (const juce::String& channelKey, double sampleRate);

    /** Whether an arrival whose own uncertainty is @p uncertaintyMs is too loose for the
        delay shown, against the limit of its driver (arrivalDoubtLimitMs). */
    bool arrivalDoubtful (double uncertaintyMs, double limitMs) noexcept;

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
