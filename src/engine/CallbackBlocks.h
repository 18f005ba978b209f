#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

/** Steps the measuring panels' audio callbacks share. None allocates. */
namespace CallbackBlocks
{
    /** Every output buffer of the block silenced: the device manager sums its callbacks. */
    inline void clearOutputs (float* const* outputs, int numOutputs, int numSamples)
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
    }

    /** Adds @p v to sample @p i of every listed output the block has. */
    inline void addToOutputs (const std::vector<int>& list, float* const* outputs, int numOutputs, int i, float v)
    {
        for (int index : list)
            if (index < numOutputs && outputs[index] != nullptr)
                outputs[index][i] += v;
    }

    /** Appends a block within the capacity reserved before the capture started, so the
        callback never reallocates; returns the new size. */
    inline size_t appendWithinReserve (std::vector<float>& capture, const float* in, int numSamples)
    {
        const size_t room = capture.capacity() - capture.size();
        capture.insert (capture.end(), in, in + std::min ((size_t) numSamples, room));
        return capture.size();
    }
}
