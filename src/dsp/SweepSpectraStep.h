#pragma once

#include "dsp/LogSweep.h"

#include <vector>

/** A step of one sweep's analysis: the response's magnitude and phase. */
namespace SweepSteps
{
    /** On the bins of the transform: magnitude microphone-calibrated and 0 dB at 1 kHz,
        phase with the arrival removed (-180..180), and the level 0 dB stands for. */
    struct ResponseSpectrum
    {
        std::vector<float> magDb, phaseDeg;
        float levelDb = 0.0f;
    };

    /** The spectrum of @p response, a stretch of the impulse divided by @p sweep's own whose
        peak lies at sample @p peakAt (@p peakMs refined), less what that division and window
        leave of a flat system inside the sweep's range. Empty for a transform size that is
        not a power of two. */
    ResponseSpectrum responseSpectrum (const std::vector<float>& response, int peakAt, float peakMs,
                                       int transformSize, double fs, const LogSweep* sweep);
}
