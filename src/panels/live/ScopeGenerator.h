#pragma once

#include "engine/PinkNoise.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** The oscilloscope's test-signal generator: ten waveforms at 20 Hz to 20 kHz with an
    optional 5 Hz vibrato of ±0.5 %, at a fixed amplitude. The settings are atomics the
    message thread writes; the phases, the pink filter and the noise source belong to the
    audio thread alone and are never reset, so a change continues mid-period. */
class ScopeGenerator
{
public:
    enum Waveform { sine, square, triangle, rampDown, rampUp, whiteNoise, pinkNoise, mountain, sea, volcano };

    /** Value of a periodic waveform at phase phi (radians, 0 <= phi < 2 pi); 0 for the
        noises and unknown indices. */
    static float shape (int waveform, float phi);

    /** Fills n samples at sample rate fs (audio thread). */
    void render (float* destination, int n, double fs) noexcept;

    std::atomic<int> waveform { sine };
    std::atomic<float> frequency { 1000.0f };
    std::atomic<float> level { 0.5f };
    std::atomic<bool> vibrato { false };

    // Audio thread only.
    float phase = 0.0f;
    float vibratoPhase = 0.0f;
    PinkNoise pinkState;
    juce::Random random;
};
