#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Steady-tone distortion of the playback chain: harmonics 2 … 10 of one tone (THD) or the
    SMPTE sidebands of a low and a high tone (IMD), from half a second of microphone signal.
    Pure functions, free of the GUI modules. */
namespace ThdMeasurement
{
    /** One distortion component. */
    struct Bar
    {
        int order = 0;          // harmonic 2 … 10, or sideband order 1 … 4
        float freqHz = 0.0f;    // the harmonic, or the upper sideband fH + k·fL
        float amplitude = 0.0f; // band amplitude, linear
        float levelDb = 0.0f;   // re the fundamental (or carrier)
        float percent = 0.0f;
    };

    enum class Status
    {
        measured,
        toneBelowNoise,     // the fundamental (carrier) does not stand clear of the noise
        noComponent         // no harmonic lies below the Nyquist frequency
    };

    struct Analysis
    {
        float totalPct = 0.0f;
        std::vector<Bar> bars;
        Status status = Status::toneBelowNoise;

        bool measured() const noexcept { return status == Status::measured; }
    };

    /** Levels of the level box, ids 1 … 4 (clamped): the peak amplitude of the signal. */
    float levelForId (int id) noexcept;

    /** Magnitudes (amplitude of a line under the Hann window) of @p count samples, zero-padded
        to the next power of two; bins 0 … fftSize/2. */
    std::vector<float> spectrum (const float* samples, int count);

    /** A line's amplitude with its window leakage: √Σ mag² over ±0.5 % of f (at least ±2 bins). */
    float bandAmplitude (const std::vector<float>& mag, double freqHz, double binWidthHz);

    /** How far the band amplitude of pure noise reaches at @p freqHz: the median bin level
        over the same bins; a tone must stand 12 dB above it to be measured. */
    float bandNoise (const std::vector<float>& mag, double freqHz, double binWidthHz);

    Analysis analyseThd (const std::vector<float>& samples, double toneHz, double sampleRate);
    Analysis analyseImd (const std::vector<float>& samples, double highHz, double lowHz, double sampleRate);

    /** The one-line result: "THD = 0.123%  |  -58.2 dB" (IMD: "IMD(SMPTE) = …"), or why
        nothing could be measured. */
    juce::String resultText (const Analysis& a, bool imd);

    /** One generator sample: the tone, or the high tone at a quarter of the low one, scaled
        so the sum never exceeds @p gain. */
    inline float generatorSample (bool imd, float phaseHigh, float phaseLow, float gain) noexcept
    {
        return imd ? (0.25f * std::sin (phaseHigh) + std::sin (phaseLow)) / 1.25f * gain
                   : std::sin (phaseHigh) * gain;
    }
}
