#pragma once

#include <vector>

/** A step of one sweep's analysis: the arrival's polarity and how sure it is. */
namespace SweepSteps
{
    struct PolarityReading
    {
        bool positive = true;
        float certainty = 0.0f;   // 0 … 1
        float peak = 0.0f;        // the arrival's peak in the driver's band, signed to its polarity
        float noiseReach = 0.0f;  // how far the noise reaches near a peak, in the same band
    };

    /** The polarity at the arrival's peak @p w (@p positive: the peak's sign), judged in the
        driver's band (0 Hz: open on that side) against what the other sign reaches near it
        and against the noise before the sweep's zero time (@p zeroDelay). */
    PolarityReading polarityAtPeak (const std::vector<float>& h, int w, int zeroDelay, double fs,
                                    float bandLowHz, float bandHighHz, bool positive, bool found);
}
