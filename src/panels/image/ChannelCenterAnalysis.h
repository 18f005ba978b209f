#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The channel-centre check without a window: the matched noise burst, the arrival of one
    pass found by cross-correlating its recording with the burst, and how a pair's result is
    judged. */
namespace ChannelCenter
{
    /** One row's or the blend's result. Row: left pass − right pass; blend: without the
        subwoofer − with it. */
    struct PairResult
    {
        float levelDiffDb = 0.0f;
        float delayDiffMs = 0.0f;
        bool valid = false;
    };

    /** One pass: the mean delay over the three repeats (latency included) and the level of
        the correlation within 5 ms of its peak (FFT scaling included); only differences
        between passes mean anything. */
    struct Arrival
    {
        bool valid = false;
        bool noSignal = false;   // a repeat's peak did not stand minimumPeakToRestDb clear: noise alone
        float delayMs = 0.0f;
        float levelDb = 0.0f;
    };

    /** 0.6 s of seeded white noise at 0.85, a 4 ms raised-cosine fade-in and a 20 ms fade-out
        to 0; the test signal and the matched filter's reference. */
    std::vector<float> makeMatchedNoise (double sampleRate);

    /** A repeat's correlation peak must stand this far above the RMS of the rest of its
        search window (5 ms either side of the peak left out): noise alone reaches about
        13 dB, a speaker's burst stands 40 dB and more clear. The imaging sweeps use the same. */
    inline constexpr float minimumPeakToRestDb = 24.0f;

    /** Cross-correlates the recording with the burst and takes, for each of the three
        back-to-back repeats, the correlation peak within half a burst of where it would lie
        with no delay, refined by a parabola, and the energy around it. Not valid (and
        noSignal) when any repeat's peak does not stand clear of the rest. */
    Arrival analyse (const std::vector<float>& recording, const std::vector<float>& burst, double sampleRate);

    /** p = clamp(delay/0.7 − level/10, −1, 1): −1 left, 0 centre, +1 right. */
    float pairPosition (const PairResult& result);

    /** Green below 0.15, orange below 0.45, red from there. */
    juce::uint32 positionColour (float p);

    /** The ascending union of several index lists. */
    std::vector<int> mergeOutputLists (std::initializer_list<std::vector<int>> lists);

    /** 0 "트위터", 1 "미드레인지", 2 "미드우퍼", anything else "우퍼". */
    juce::String rowName (int row);
}
