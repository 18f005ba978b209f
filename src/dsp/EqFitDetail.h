#pragma once

#include <cstddef>
#include <vector>

// Internals shared by the EQ fit's files.
namespace EqFit::detail
{
    /** One band of the live EQ as the fit evaluates it, in double precision. With
        s0 = sin^2(w0/2) and phi = sin^2(w/2) a peaking section's power response is
        ((s0 - phi)^2 + (alpha A)^2 psi) / ((s0 - phi)^2 + (alpha / A)^2 psi), psi = sin^2(w)/4:
        the same as evaluating H(e^jw), without the cancellation of the direct form at low
        frequencies, and a fit needs only phi and psi per grid point. */
    struct Section
    {
        bool flat = true; // gain below 0.05 dB: exactly 0 dB
        double s0 = 0.0, zeroTerm = 0.0, poleTerm = 0.0;
    };

    Section section (int band, float gainDb, double sampleRate);

    /** phi and psi of a frequency, clamped to half the sample rate. */
    void evaluationPoint (double freqHz, double sampleRate, double& phi, double& psi);

    double sectionDb (const Section& s, double phi, double psi);

    /** 1/24-octave grid from lowHz while not above highHz * 1.0001; empty for a start that
        is not positive or a bound that is not finite. */
    std::vector<double> fitGrid (float lowHz, float highHz);

    /** The element at index of the values in ascending order. */
    double orderStatistic (std::vector<double> values, size_t index);
}
