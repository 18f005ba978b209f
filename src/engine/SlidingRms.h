#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/** The RMS level of the most recent N samples of one channel, for a level meter.

    The owner's audio callback pushes every block; its timer on the message thread reads
    levelDb. The ring, position, count and running sum belong to the audio thread alone,
    so reset only runs where no push can: in audioDeviceAboutToStart, or before the
    owner's callback is registered. */
class SlidingRms
{
public:
    /** A window of @p windowSamples zeros (at least one), nothing received yet, level
        -120 dB. Allocates: never call it while the owner's callback may run. */
    void reset (int windowSamples);

    /** The same, keeping the published level (a meter that stays on screen until the
        first block arrives). */
    void resetKeepingLevel (int windowSamples);

    /** Adds a block. Before the first reset, or for no samples, nothing changes.
        Allocates nothing; O(count) amortised (the running sum is recomputed from the
        ring once per window). */
    void push (const float* data, int count) noexcept;

    /** The window length in samples; 0 before the first reset. */
    int windowLength() const noexcept { return (int) samples.size(); }

    /** Samples received since the last reset, at most the window length. */
    int received() const noexcept { return filled; }

    /** Window of @p seconds at @p sampleRate: trunc (sampleRate × seconds), at least 1. */
    static int windowFor (double sampleRate, double seconds) noexcept;

    static constexpr float initialLevelDb = -120.0f;

    /** Plain RMS in dBFS (1.0 = full scale); digital silence reads 20·log10 (1e-10) = -200. */
    std::atomic<float> levelDb { initialLevelDb };

private:
    std::vector<float> samples;
    int32_t writePos = 0;
    int32_t filled = 0;
    double sumSquares = 0.0;
};
