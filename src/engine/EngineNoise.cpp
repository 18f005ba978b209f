#include "engine/EngineNoise.h"

#include "dsp/FilterDesign.h"

#include <cmath>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Shares of the power: most of it low (the rumble, and the firing tones standing out of
    // it), the rest the roar across the band.
    constexpr double rumbleShare = 0.3, firingShare = 0.3, roarShare = 0.4;
    constexpr double wanderHz = 0.3;       // how fast the idle speed drifts
    constexpr double wanderDepth = 0.01;   // its typical drift, a fraction of the speed
}

void EngineNoise::prepare (double sampleRate, juce::int64 seed) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    random.setSeed (seed);

    for (auto& section : rumble)
    {
        section = {};
        FilterDesign::secondOrderPass (section, 2.0 * pi * rumbleCornerHz / fs, 1.0 / std::sqrt (2.0), false);
    }
    // White noise in [-1, 1) has a variance of 1/3; the cascade passes the mean of |H|^2
    // over the band, which is the energy of its impulse response (Parseval). Two seconds
    // hold all of it for a corner at 120 Hz.
    auto copy = rumble;
    double passed = 0.0;
    for (int n = 0; n < (int) (2.0 * fs); ++n)
    {
        double y = n == 0 ? 1.0 : 0.0;
        for (auto& section : copy)
            y = section.process (y);
        passed += y * y;
    }
    rumbleGain = std::sqrt (rumbleShare / (passed / 3.0));

    // Harmonics fall as 1/h; their powers, a^2 / 2 each, add up to the firing's share.
    double sum = 0.0;
    for (int h = 1; h <= numHarmonics; ++h)
        sum += 1.0 / (h * h);
    const double fundamental = std::sqrt (2.0 * firingShare / sum);
    for (int h = 1; h <= numHarmonics; ++h)
    {
        amplitude[(size_t) h - 1] = fundamental / h;
        offset[(size_t) h - 1] = 2.0 * pi * random.nextDouble();
    }
    roar.reset();
    roarGain = std::sqrt (roarShare) * std::pow (10.0, -pinkNoiseReferenceRmsDb() / 20.0);
    phase = 0.0;
    phasePerHz = 2.0 * pi / fs;

    // The drift: white noise through a one-pole low-pass, scaled to unit spread.
    wanderCoefficient = 1.0 - std::exp (-2.0 * pi * wanderHz / fs);
    wanderScale = std::sqrt (3.0 * (2.0 - wanderCoefficient) / wanderCoefficient);
    wander = 0.0;
}

double EngineNoise::next() noexcept
{
    double x = rumbleGain * (2.0 * random.nextDouble() - 1.0);
    for (auto& section : rumble)
        x = section.process (x);
    x += roarGain * roar.next (2.0 * random.nextDouble() - 1.0);

    wander += wanderCoefficient * ((2.0 * random.nextDouble() - 1.0) - wander);
    const double drift = juce::jlimit (-3.0, 3.0, wander * wanderScale);
    phase += phasePerHz * firingHz * (1.0 + wanderDepth * drift);
    if (phase >= 2.0 * pi)
        phase -= 2.0 * pi;

    for (int h = 0; h < numHarmonics; ++h)
        x += amplitude[(size_t) h] * std::sin ((h + 1) * phase + offset[(size_t) h]);
    return x;
}
