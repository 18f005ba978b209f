#pragma once

#include <vector>

/** A measured phase split into the part that follows from the magnitude and the rest
    (delay and all-pass behaviour). Vectors hold one value per input bin when valid and
    are empty otherwise. */
struct ExcessPhaseResult
{
    std::vector<float> minPhaseDeg;        // wrapped to -180..180
    std::vector<float> excessPhaseDeg;     // measured minus minimum phase, wrapped
    std::vector<float> excessGroupDelayMs; // group delay of the unwrapped excess phase
    float medianExcessDelayMs = 0.0f;      // median over 200 Hz..5 kHz, 0 when no bin lies there
    bool valid = false;
};

/** Splits a measured phase (degrees) into minimum and excess phase. Both curves lie on
    the linear FFT-bin grid from 0 Hz to sampleRate/2 inclusive and must be equally long
    (at least 8 bins). */
ExcessPhaseResult computeExcessPhase (const std::vector<float>& magnitudeDb,
                                      const std::vector<float>& phaseDeg,
                                      double sampleRate);

/** Minimum phase in radians per bin derived from a dB magnitude through the real
    cepstrum; count receives the number of values (0 with an empty result). */
std::vector<float> minimumPhaseFromMagnitude (const std::vector<float>& magnitudeDb, int& count);

/** The same from a natural-log magnitude on bins 0 … N/2 (radians per bin; empty for fewer
    than 4 bins), for a caller that has already floored and extended its level. */
std::vector<double> minimumPhaseFromLnMagnitude (const std::vector<double>& lnMagnitude);

/** Wraps an angle into [-180, 180). */
float wrapDegrees (float degrees);
