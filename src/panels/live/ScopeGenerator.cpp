/*
 * Synthesises the oscilloscope's test signal sample by sample. render copies the atomic settings
 * into locals, then for each sample either draws noise or evaluates shape at the running phase,
 * applies the gain and advances the phase. The phases and the noise state live in the object, so a
 * block picks up where the previous one ended.
 */
#include "panels/live/ScopeGenerator.h"

#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr double pi = 3.14159265358979323846;
}

float ScopeGenerator::shape (int waveform, float phi)
{
    const float p = phi / twoPi;
    switch (waveform)
    {
        case sine:     return std::sin (phi);
        case square:   return phi < twoPi / 2.0f ? 1.0f : -1.0f;
        // Starts at its peak: p = 0 gives 1, p = 0.5 gives -1, and it climbs back towards 1 at the
        // end of the period.
        case triangle: return 2.0f * std::abs (2.0f * p - 1.0f) - 1.0f;
        // The item "톱니 상승" is this falling ramp and "톱니 하강" the rising one.
        case rampDown: return 1.0f - 2.0f * p;
        case rampUp:   return 2.0f * p - 1.0f;
        case mountain:
        {
            const double f = phi;
            const double partials[][2] { { 1, 0.5 }, { 2, 0.3 }, { 3, 0.2 }, { 5, 0.12 }, { 7, 0.07 }, { 11, 0.04 } };
            double v = 0.0;
            for (const auto& k : partials)
                v += k[1] * std::sin (k[0] * f + k[0] * 0.31415 * pi);
            return (float) (v + 0.01 * std::sin (41.3 * f) + 0.018 * std::sin (23.7 * f));
        }
        case sea:
        {
            const float s = std::sin (phi);
            // Squaring loses the sign, so it is put back: s = -0.5 gives -0.25.
            const float o = s * s * (s >= 0.0f ? 1.0f : -1.0f);
            return p > 0.2f && p < 0.45f ? o + 0.25f * std::sin (8.0f * phi + 0.9424779f) : o;
        }
        case volcano:
        {
            const float rise = p < 0.15f ? p / 0.15f : 0.0f;
            const float decay = p >= 0.15f && p < 0.9f ? std::exp (-4.5f * (p - 0.15f) / 0.75f) : 0.0f;
            const float rumble = p >= 0.9f ? 0.08f * std::sin (11.0f * phi + 1.2f) : 0.0f;
            const float burst = p > 0.14f && p < 0.22f ? 0.35f * std::sin (6.0f * phi) : 0.0f;
            // Maps a sum of 0 to -1 and a sum of 1.5 to 1.
            return (rise + decay + rumble + burst) / 1.5f * 2.0f - 1.0f;
        }
        default:       return 0.0f;
    }
}

void ScopeGenerator::render (float* destination, int n, double sampleRate) noexcept
{
    // One snapshot of the settings per block.
    const int wave = waveform.load();
    const float baseFrequency = frequency.load();
    const float gain = level.load();
    const bool withVibrato = vibrato.load();
    const float fs = (float) sampleRate;
    // The negated comparison refuses a NaN rate along with zero and negative ones.
    if (destination == nullptr || ! (fs > 0.0f))
        return;

    for (int i = 0; i < n; ++i)
    {
        float f = baseFrequency;
        if (withVibrato)
        {
            f *= 1.0f + 0.005f * std::sin (vibratoPhase);
            // 31.415928 is 2 pi times 5 Hz, the vibrato's step in radians per second.
            vibratoPhase = std::fmod (vibratoPhase + 31.415928f / fs, twoPi);
        }
        // Radians per sample: 1000 Hz at a rate of 48000 gives about 0.131, or 48 samples per
        // period.
        const float delta = f * twoPi / fs;

        float v;
        if (wave == whiteNoise)
            v = (float) (2.0 * random.nextDouble() - 1.0);
        else if (wave == pinkNoise)
            v = pinkState.next (2.0 * random.nextDouble() - 1.0);
        else
            v = shape (wave, phase);

        destination[i] = v * gain;
        // Advances under noise too; the wrap keeps shape's argument below 2 pi.
        phase = std::fmod (phase + delta, twoPi);
    }
}
