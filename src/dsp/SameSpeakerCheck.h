#pragma once

#include "dsp/SweepAnalysis.h"

#include <vector>

/** Whether the recordings of several channels all heard one and the same speaker: a DSP
    left with one speaker on (or every speaker on every output) gives each channel the same
    arrival and the same response, which would otherwise read as channels already aligned. */
namespace SameSpeakerCheck
{
    /** How close two arrivals must be, beyond their own doubt, to be one (ms): one speaker
        read through different channels' bands moves by up to about 0.1 ms; two speakers of
        a car stand further apart (6 cm and more), or differ in their bands. */
    inline constexpr float arrivalToleranceMs = 0.15f;

    /** The median difference of the third-octave levels of two recordings of one speaker,
        in the first one's own band (within 20 dB of its loudest band), at most (dB). */
    inline constexpr float bandToleranceDb = 1.5f;

    /** True when at least two of @p recordings have an arrival and all of those arrive
        within arrivalToleranceMs (plus twice their arrival doubt) of each other and read the
        same levels: the median difference of their third-octave levels to the first's, in
        the first's own band, is at most bandToleranceDb. Nulls, recordings without an arrival,
        overloaded ones and those whose arrival is known no closer than arrivalToleranceMs are
        left out: such an arrival tells no two speakers of a left and right pair apart (at
        25 dB rear woofers of like response, 0.8 ms apart, each known within 0.45 ms, and a
        speaker read at its peak, doubted by 25 ms, were taken for one speaker with another). */
    bool allOneSpeaker (const std::vector<const SweepChannelDetail*>& recordings);

    /** What the time-alignment screen says instead of "aligned" when allOneSpeaker holds. */
    juce::String warningText();
}
