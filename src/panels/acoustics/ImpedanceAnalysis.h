#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The impedance computation: the voltage across the driver over the current through the
    series reference resistor, bin by bin, and the resonance and minimum read from it. */
namespace ImpedanceAnalysis
{
    struct Curve
    {
        std::vector<float> freqHz, ohms, phaseDeg;
    };

    /** The played sweep: 2 s from 20 Hz to 20 kHz at amplitude 0.5. */
    std::vector<float> makeSweep (double sampleRate);

    /** Samples to record: the sweep plus 0.3 s. */
    int targetLength (double sampleRate);

    /** |Z| and phase between 20 Hz and 20 kHz from the first N samples of both captures,
        N the shortest of the two captures and the sweep. */
    Curve compute (const std::vector<float>& speaker, const std::vector<float>& reference, size_t sweepLength,
                   double sampleRate, float referenceOhms);

    struct Figures
    {
        bool hasResonance = false;
        float resonanceHz = 0.0f;
        float minimumOhms = 0.0f;
    };

    /** Z_min (the first on ties) and the highest peak at least 15 % above it. */
    Figures figures (const Curve& curve);

    /** "Fs = 62.5 Hz  |  Z_min = 6.3 Ohm" or the no-resonance form. */
    juce::String resultText (const Figures& figures);
}
