/*
 * Each callback clears the outputs, adds pink noise while playing is set, and feeds one input
 * channel to the RMS meter and the energy average. The noise is made once per piece in noiseBuffer
 * and copied from there, so all chosen outputs carry the same signal. prepare must run again when
 * the device's rate changes, as both window lengths come from it.
 */
#include "engine/LevelProbe.h"

#include "engine/CallbackBlocks.h"

#include <algorithm>

LevelProbe::LevelProbe()
    : random (juce::Random::getSystemRandom().nextInt64()),
      noiseBuffer ((size_t) minimumBlock, 0.0f)
{
}

void LevelProbe::prepare (double deviceRate, int bufferSize)
{
    sampleRate.store (deviceRate);
    meter.reset (SlidingRms::windowFor (deviceRate, windowSeconds));
    average.prepare (SlidingRms::windowFor (deviceRate, windowSeconds), deviceRate);
    noiseBuffer.assign ((size_t) std::max (minimumBlock, bufferSize), 0.0f);
}

void LevelProbe::writeNoise (float* const* outputs, int numOutputs, int start, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // 2u / 2^32 - 1 over the generator's 32-bit word: white noise in [-1, 1).
        const auto u = (juce::uint32) random.nextInt();
        // Word 0 gives -1, 2147483648 gives 0 and 4294967295 lands just below 1.
        const double white = 2.0 * (double) u / 4294967296.0 - 1.0;
        noiseBuffer[(size_t) i] = (float) ((double) noise.next (white) * noiseScale);
    }

    // Read once, so a change from another thread cannot split this piece between outputs.
    const int target = outputChannel.load();
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr && (target < 0 || target == c))
            std::copy (noiseBuffer.begin(), noiseBuffer.begin() + count, outputs[c] + start);
}

void LevelProbe::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                          int numSamples, int micChannel) noexcept
{
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load() && ! noiseBuffer.empty())
        for (int start = 0; start < numSamples;)
        {
            // With a buffer of 1024, a block of 2500 goes out as 1024, 1024 and 452; the filter
            // state carries over, so the pieces join without a seam.
            const int count = std::min (numSamples - start, (int) noiseBuffer.size());
            writeNoise (outputs, numOutputs, start, count);
            start += count;
        }

    if (numInputs < 1)
        return;

    // The limits need at least one input, hence the return above. Channel 5 of two inputs becomes
    // channel 1.
    const int channel = juce::jlimit (0, numInputs - 1, micChannel);
    if (inputs[channel] != nullptr)
    {
        meter.push (inputs[channel], numSamples);
        average.push (inputs[channel], numSamples);
    }
}
