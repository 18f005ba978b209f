#pragma once

#include "model/ChannelMeasurement.h"
#include "model/DspChange.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The time-alignment results read as DSP delays, once for everyone who shows them: the
    time-alignment screen (its advice and its DSP values card), AUTO's time-alignment step
    and the PDF, HTML and CSV reports. The reference is the channel the others are delayed
    to (DspChange::referenceIndex); every other channel's value is the change to the delay it
    was measured with that brings it to the reference's arrival. */
namespace DelayPlan
{
    /** How far a subwoofer's arrival may move from one sweep to the next: its band, an
        octave or two below 100 Hz, leaves its phase little to be read by (±0.2 ms typical in
        the simulated car at its own noise, 0.43 ms seen, where every other driver holds
        within 0.02 ms). The same line as its doubt (DspChange::arrivalDoubtMs): 0.7 ms turns
        its crossover at 80 Hz by 20 degrees, where the sum loses about 0.1 dB. */
    inline constexpr double lowBandPrecisionMs = DspChange::arrivalDoubtMs;

    struct Entry
    {
        bool arrives = false;       // an arrival to go by (neither noise nor an overload)
        double timeMs = 0.0;        // the time the plan reads of this channel, of the plan's kind
        bool isReference = false;
        double changeMs = 0.0;      // reference's arrival − this one's; 0 without an arrival
        bool keeps = true;          // within what a sweep resolves: the delay stays as it is
        bool doubtful = false;      // the noise can move this arrival past that precision
        double uncertaintyMs = 0.0; // how far, when doubtful
        /** A doubtful change no larger than its own doubt (or below the reference, where no
            delay can go): no value to enter, only the doubt and its cure. Never the reference. */
        bool withheld = false;
    };

    struct Plan
    {
        int reference = -1;         // index into the channels; -1 when none arrives
        std::vector<Entry> entries; // one per channel, in the channels' order
        int arrivals = 0;
        bool lowBandKept = false;   // a change past delayPrecisionMs kept within lowBandPrecisionMs
        /** The time every channel is read by: the path arrival, unless a channel holds only
            where its impulse peaked (a session saved before the two were read apart); then
            every channel by its peak, as the program that saved it aligned them, so no
            change sets one kind against the other. */
        DelayKind kind = DelayKind::pathArrival;
    };

    /** What "aligned" says beside "0.05 ms" when the plan kept a subwoofer within its own
        precision: " (서브우퍼와는 0.7 ms 안)"; otherwise empty. */
    juce::String lowBandNote (const Plan& plan);

    /** The plan for @p channels, the reference chosen with @p baseline (each channel's first
        measurement) among arrivals a sweep cannot tell apart. */
    Plan make (const std::vector<ChannelMeasurement>& channels, const std::vector<ChannelMeasurement>& baseline);

    /** The reference's own delay text, wherever a table lists it: "유지 (기준)". */
    juce::String referenceText();

    /** The time a plan of @p kind reads of a channel, as the results tables print it:
        "1.23 ms", or with the doubt of a loose one, rounded up so it still covers it,
        "1.23 ± 0.8 ms"; a peak says so: "1.23 ms (피크)". */
    juce::String timeText (DelayKind kind, const Entry& entry);

    /** What a plan read by peaks tells beside its values: " — 이전 버전 세션: 임펄스 피크 기준";
        empty for a plan read by arrivals. */
    juce::String kindNote (DelayKind kind);

    /** The line a report or check gives a plan read by peaks: "이전 버전 세션의 지연은 임펄스
        피크 기준입니다 — 다시 측정하면 경로 도달 기준으로 맞춥니다." */
    juce::String peakSessionLine();

    /** The doubt of a loose arrival as the screen shows it ("± 0.8 ms — 평균 측정 권장");
        empty for an arrival that is not doubtful. */
    juce::String doubtText (const Entry& entry);

    /** What stands in place of a withheld entry's value: "지연 값 보류". */
    juce::String withheldText();

    /** The line every list gives a withheld entry after its channel's name: "도달 시간 ± 9.4 ms —
        평균 측정 권장 (지연 값 보류)"; empty for an entry not withheld. */
    juce::String withheldLine (const Entry& entry);
}
