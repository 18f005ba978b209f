#pragma once

#include "dsp/SweepDsp.h"

#include <vector>

/** A step of one sweep's analysis: where the sound arrived in the impulse, how clearly, and
    how far the noise around it can move that arrival. */
namespace SweepSteps
{
    /** Where an arrival can lie: from the impulse index of a path with no delay to
        maxDelaySec after it. */
    struct ArrivalSearch
    {
        int zeroDelay = 0;
        double maxDelaySec = 0.0;
    };

    /** Sound cannot leave before the sweep starts; it arrives soon after the interface's
        latency (@p latencyMs), and before the recording ends. Searching further only gives
        the background noise a chance to win. A loopback, which exists to measure that
        latency, searches the whole recording. */
    ArrivalSearch arrivalSearch (int recordingLength, int preRoll, int sweepLength, double fs, float latencyMs,
                                 bool loopback, double searchSeconds);

    struct ArrivalReading
    {
        SweepArrival arrival;
        int index = 0;          // the arrival's peak, or where it would be when none was found
        double refined = 0.0;   // index to a fraction of a sample
        float clarityDb = -20.0f;
        bool noSignal = true;   // nothing stood clear of the noise: no delay, no polarity
    };

    /** The arrival in @p h, searched in the driver's band (0 Hz: open on that side). */
    ArrivalReading readArrival (const std::vector<float>& h, const ArrivalSearch& search, double fs,
                                float bandLowHz, float bandHighHz, float minimumClarityDb);

    /** How far the noise around the peak can move the arrival, in ms. */
    float arrivalDoubtMs (const std::vector<float>& h, const ArrivalSearch& search, double fs,
                          float bandLowHz, float bandHighHz, const ArrivalReading& reading);
}
