#pragma once

#include "engine/TransferFunctionAnalyser.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the sound meter makes of its transfer-function analyser: the analyser settings
    from the panel's choices, and the curves it shows from each valid result. No window. */
namespace SoundMeterResponse
{
    /** One settings value from the FFT-size (1..5 = order 12..16), averaging-type (1 LPF,
        2 FIFO, 3 off) and window (1..4) choices, handed to the analyser whole. */
    TransferFunctionAnalyser::Settings analyserSettings (int fftChoice, int averagingId, int windowId, double sampleRate);

    /** Points per octave of the smoothing choice: "ppo:off" 1 → 0, 2 → 6, 3 → 12, 4 → 24. */
    int pointsPerOctave (int smoothingId) noexcept;

    /** Mean-power smoothing over 1/ppo octave about each bin; bins whose neighbourhood is
        a single bin keep their value, bin 0 copies bin 1. Nothing for ppo ≤ 0. */
    void smoothMagnitude (std::vector<float>& magnitudeDb, int ppo);

    struct DelayCheck
    {
        juce::String text;
        juce::uint32 colour;
    };
    /** The delay-check label against a stored arrival time ("---" without one). */
    DelayCheck delayCheck (float delayMs, float referenceDelayMs);
    /** d with two decimals and its sign ("+" for d ≥ 0), and its colour: green within
        0.1 ms, amber later, red earlier. */
    juce::String signedMs (float d, const char* suffix);
    juce::uint32 differenceColour (float d) noexcept;

    /** The latest curves; each valid result replaces them all. */
    struct Curves
    {
        std::vector<float> impulse, magnitudeDb, phaseDeg, coherence, groupDelayMs;
        float delayMs = 0.0f;
        float peakIndex = 0.0f;

        /** Takes a valid result: calibration, smoothing, magnitude offset (above
            0.001 dB), arrival phase removed and phase smoothing. False (and no change)
            for an invalid one. */
        bool take (const TransferFunctionAnalyser::Snapshot& result, int ppo, float magnitudeOffsetDb, double sampleRate);
    };
}
