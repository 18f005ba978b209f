#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Short-time spectra of an impulse response: one Hann-windowed slice per hop, 61
    logarithmic frequencies, normalised so the loudest cell is 0 dB. */
namespace WaterfallAnalysis
{
    constexpr int numFrequencies = 61;

    struct Result
    {
        std::vector<std::vector<float>> slices;
        std::vector<float> freqs;
        float windowMs = 10.0f;
        int fftSize = 0;
        float lowestHz = 0.0f;
    };

    Result compute (const std::vector<float>& impulse, double sampleRate, float windowMs, float spanMs);

    /** "50개 구간  |  10 ms/구간  |  2048점 창 (46.875 Hz 최소)" */
    juce::String statusText (const Result& result);

    /** The delay label of the phase view: "지연 보정 +0.125 ms". */
    juce::String delayText (float medianExcessDelayMs);
}
