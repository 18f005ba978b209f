#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** How two measured drivers add up: both responses on one logarithmic grid as complex
    values, the band where both play, the sum with a delay and polarity on B, and the
    search for the loudest sum in that band. */
namespace XoverAlignment
{
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;      // linear FFT-bin grid, 0 Hz to sampleRate / 2
        std::vector<float> phaseDeg;   // same grid
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
    };

    struct PreparedChannel
    {
        std::vector<float> freqs, magnitude, phase;   // Hz, linear, radians; 320 points or empty
    };

    constexpr int gridPoints = 320;
    constexpr float noScore = -1.0e9f;

    struct Band { float lo = 0.0f, hi = 0.0f; };

    PreparedChannel prepareChannel (const Measured& m);
    Band overlapBand (const PreparedChannel& a, const PreparedChannel& b);
    float sumScore (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB, float lo, float hi);

    struct Levels
    {
        std::vector<float> a, b, sumBefore, sumCorrected;   // dB per grid point
    };
    Levels levels (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB);

    struct Best
    {
        float score = noScore, delayMs = 0.0f;
        bool invert = false;
    };
    /** Normal polarity before inverted, -3.00 to +3.00 ms in 0.01 ms steps; ties keep the first. */
    Best search (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi);

    juce::String gainDb (float score, float baseScore, bool plusSign);
    juce::String analysisText (Band band, float gain, bool invertB);
    juce::String recommendationText (const juce::String& nameB, const Best& best, Band band, float baseScore);
    juce::String noOverlapText();
    juce::String noOverlapForAutoText();
    juce::String selectTwoText();
    juce::String measureTwoText();
}
