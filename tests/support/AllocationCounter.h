#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Counts allocations on one thread: both test executables replace the global operator
    new, and only a thread that is counting is counted. */
namespace AllocationCounter
{
    /** Starts counting on the calling thread, from zero. */
    void start() noexcept;

    /** Stops counting on the calling thread; the allocations seen since start. */
    int stop() noexcept;

    /** Whether malloc is counted too (JUCE's containers use it); not in the sanitizer
        builds, whose runtime owns malloc: there only operator new is. */
    bool countsMalloc() noexcept;
}

/** Stands in for an audio callback on a device manager and counts the allocations the
    wrapped callback makes on the audio thread, after @p blocksToSkip blocks that may still
    set things up. */
struct CountingCallback final : public juce::AudioIODeviceCallback
{
    CountingCallback (juce::AudioIODeviceCallback& wrapped, int blocksToSkip)
        : target (wrapped), skip (blocksToSkip) {}

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int n, const juce::AudioIODeviceCallbackContext& context) override
    {
        const bool counting = ++blocks > skip;
        if (counting)
            AllocationCounter::start();
        target.audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, n, context);
        if (counting)
            allocations += AllocationCounter::stop();
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { target.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { target.audioDeviceStopped(); }

    juce::AudioIODeviceCallback& target;
    const int skip;
    int blocks = 0, allocations = 0;
};
