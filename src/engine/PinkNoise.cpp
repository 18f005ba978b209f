/*
 * Shapes white noise into pink with a bank of one-pole filters whose state lives in the object,
 * and measures the RMS level that results for uniform white input.
 */
#include "engine/PinkNoise.h"

#include <juce_core/juce_core.h>
#include <cmath>

float PinkNoise::next (double white) noexcept
{
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    // Set after the sum, so b6 adds the previous sample's white value to the next output.
    b6 = white * 0.115926;
    return (float) (pink * 0.11);
}

void PinkNoise::reset() noexcept
{
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0;
}

float computePinkNoiseRmsDb()
{
    constexpr int numSamples = 96000;
    // The fixed seed makes each measurement give the same level.
    juce::Random random (20240101);
    PinkNoise pink;
    double sumSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float s = pink.next (2.0 * random.nextDouble() - 1.0);
        sumSquares += (double) s * (double) s;
    }

    const double rms = std::sqrt (sumSquares / numSamples);
    return (float) (20.0 * std::log10 (rms + 1e-12));
}

float pinkNoiseReferenceRmsDb()
{
    // Measured on the first call, then reused.
    static const float value = computePinkNoiseRmsDb();
    return value;
}
