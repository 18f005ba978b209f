#pragma once

#include "engine/EnergyAverage.h"
#include "engine/PinkNoise.h"
#include "engine/SlidingRms.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The audio side of the level panels: quiet pink noise (the Kellett generator times 0.1,
    about -34.1 dBFS RMS) to one output or to all of them, the 0.5 s RMS of the
    microphone, and its energy average since the owner last restarted it (the first 0.5 s
    after a restart left out). The owner's audio callback calls process; prepare runs in
    audioDeviceAboutToStart, before the callback can run, and is the only place that
    allocates. */
class LevelProbe
{
public:
    static constexpr double noiseScale = 0.1;
    static constexpr double windowSeconds = 0.5;
    static constexpr int minimumBlock = 1024;

    LevelProbe();

    /** Sizes the meter window and the noise block for the device; keeps the noise state. */
    void prepare (double deviceRate, int bufferSize);

    /** Zeroes every output, writes noise where playing asks for it and meters the
        microphone input (clamped to the inputs present). Allocates nothing: a block
        longer than the prepared one is generated in pieces. */
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int numSamples, int micChannel) noexcept;

    /** The microphone's RMS over the last 0.5 s in dBFS; -120 before anything arrived. */
    float levelDb() const noexcept { return meter.levelDb.load(); }

    /** The microphone's energy average: restarted by the owner, and by prepare. */
    EnergyAverage average;

    /** Noise plays while true. */
    std::atomic<bool> playing { false };

    /** Output index of the noise; negative = every output. */
    std::atomic<int> outputChannel { -1 };

    std::atomic<double> sampleRate { 48000.0 };

    /** Restarts the noise from a fixed seed, for a repeatable run; only while the owner's
        callback is not registered. */
    void seedNoise (juce::int64 seed) { random.setSeed (seed); noise.reset(); }

    /** Samples of noise the callback can write at once (tests). */
    int blockCapacity() const noexcept { return (int) noiseBuffer.size(); }

private:
    void writeNoise (float* const* outputs, int numOutputs, int start, int count) noexcept;

    PinkNoise noise;
    juce::Random random;
    SlidingRms meter;
    std::vector<float> noiseBuffer;
};
