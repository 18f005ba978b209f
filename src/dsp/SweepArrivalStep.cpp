/*
 * Bounds where in an impulse a sweep's sound can arrive, then reads position, clarity and doubt of
 * the arrival there. The search range is made first and passed on to both readings. All three
 * results describe the same arrival just as long as h, fs and the band stay the same between those
 * calls.
 */
#include "dsp/SweepArrivalStep.h"

#include "dsp/ArrivalUncertainty.h"

#include <algorithm>

namespace SweepSteps
{
    ArrivalSearch arrivalSearch (int recordingLength, int preRoll, int sweepLength, double fs, float latencyMs,
                                 bool loopback, double searchSeconds)
    {
        ArrivalSearch search;
        // A path without delay peaks at the sweep's last index, moved on by the pre-roll: 96000
        // sweep samples after 4800 give 100799.
        search.zeroDelay = std::max (0, sweepLength - 1) + preRoll;
        const double latencySec = std::max (0.0, (double) latencyMs / 1000.0);
        const double recordedSec = (double) (recordingLength - 1 - preRoll) / fs;
        // With 10 ms latency, 0.1 s of search and 2 s recorded, a speaker gets 0.11 s and a
        // loopback 2 s.
        search.maxDelaySec = std::max (0.0, loopback ? recordedSec : std::min (latencySec + searchSeconds, recordedSec));
        return search;
    }

    ArrivalReading readArrival (const std::vector<float>& h, const ArrivalSearch& search, double fs,
                                float bandLowHz, float bandHighHz, float minimumClarityDb)
    {
        ArrivalReading reading;
        reading.arrival = SweepDsp::findArrival (h, search.zeroDelay, fs, search.maxDelaySec, bandLowHz, bandHighHz);
        // Silence still gives a result; its clarity says that nothing arrived.
        reading.index = reading.arrival.found ? reading.arrival.index : std::min (search.zeroDelay, (int) h.size() - 1);
        reading.refined = reading.arrival.found ? (double) reading.arrival.fine : (double) reading.index;
        reading.clarityDb = SweepDsp::arrivalClarityDb (h, search.zeroDelay, fs, search.maxDelaySec, bandLowHz, bandHighHz);
        reading.noSignal = ! reading.arrival.found || reading.clarityDb < minimumClarityDb;
        return reading;
    }

    float arrivalDoubtMs (const std::vector<float>& h, const ArrivalSearch& search, double fs,
                          float bandLowHz, float bandHighHz, const ArrivalReading& reading)
    {
        return SweepDsp::arrivalUncertaintyMs (h, search.zeroDelay, fs, search.maxDelaySec, bandLowHz, bandHighHz, reading.arrival);
    }
}
