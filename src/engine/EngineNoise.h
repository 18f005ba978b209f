#pragma once

#include "dsp/Biquad.h"
#include "engine/PinkNoise.h"

#include <juce_core/juce_core.h>

#include <array>

/** What a running engine adds to the sound in a car's cabin: the firing frequency of a
    four-cylinder engine at idle (800 rpm, 26.7 Hz) and its harmonics, the idle speed
    wandering a little as it does, over a rumble that falls steeply above 120 Hz, which
    carry most of its power, and the broad roar of the engine bay and the blower (pink).
    About unit RMS; the same seed gives the same samples. Neither call allocates. */
class EngineNoise
{
public:
    static constexpr double firingHz = 26.7;
    static constexpr double rumbleCornerHz = 120.0;
    static constexpr int numHarmonics = 8;

    void prepare (double sampleRate, juce::int64 seed) noexcept;
    double next() noexcept;

private:
    juce::Random random;
    std::array<DoubleBiquad, 4> rumble {};
    double rumbleGain = 0.0;
    PinkNoise roar;
    double roarGain = 0.0;
    std::array<double, numHarmonics> amplitude {}, offset {};
    double phase = 0.0, phasePerHz = 0.0;
    double wander = 0.0, wanderCoefficient = 0.0, wanderScale = 0.0;
};
