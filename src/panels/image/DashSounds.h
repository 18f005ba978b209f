#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The sounds of the dashboard-position test: three short synthetic notes, one per driver
    band, which the panel pans, and five stereo recordings, one made at each dashboard point
    from left to right, which it plays as they are. */
namespace DashSounds
{
    inline constexpr int numPoints = 5;

    /** Adds a burst of differentiated white noise decaying by e^(−3j/count) from @p start s
        for @p duration s; the generator advances only for samples inside the sound. */
    void addNoiseTransient (std::vector<float>& sound, double fs, double start, double duration, float gain, juce::int64 seed);

    std::vector<float> makeMidwooferSound (double fs);
    std::vector<float> makeMidrangeSound (double fs);
    std::vector<float> makeTweeterSound (double fs);

    /** The three sounds (midwoofer, midrange, tweeter), each peak-normalised to 0.85. */
    std::array<std::vector<float>, 3> buildSyntheticSounds (double fs);

    /** Constant-power gains of a pan value in −100 … 100 %: θ = (p/100 + 1)·π/4, left cos θ,
        right sin θ. */
    std::pair<float, float> panGains (float panPercent);

    /** Decodes one stereo recording and brings it to @p fs (kept as decoded within 0.5 Hz or
        for fs ≤ 0); a mono file becomes two equal channels; anything unreadable becomes a
        two-channel buffer of no samples. */
    juce::AudioBuffer<float> decodeRecording (const void* data, size_t size, double fs);

    /** The five embedded recordings, in point order, at @p fs. */
    std::array<juce::AudioBuffer<float>, numPoints> loadRealSounds (double fs);

    /** The recording of dashboard point @p point as our generator synthesises it: a short
        plucked phrase over soft hand percussion, placed at that point between left and
        right by level and arrival difference, at 48 kHz. */
    juce::AudioBuffer<float> synthesiseRecording (int point, double fs = 48000.0);
}
