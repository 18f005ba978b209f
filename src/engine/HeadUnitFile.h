#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/** An audio file for the simulated car's head unit: decoded whole (at most
    maxSeconds, stereo or mono) and brought to the car's sample rate, on the calling thread. */
namespace HeadUnitFile
{
    constexpr double maxSeconds = 600.0;

    /** The samples, or null with a Korean message in @p error. */
    std::shared_ptr<const juce::AudioBuffer<float>> load (const juce::File& file, double sampleRate, juce::String& error);
}
