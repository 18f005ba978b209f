#pragma once

#include "dsp/SweepDsp.h"

#include <vector>

namespace SweepDsp
{
    /** How far the background noise can move an arrival that findArrival found in
        @p impulse (searched with the same zero-delay index, search length and driver band),
        in ms: stretches of the impulse's own noise, taken from before the zero-delay index
        where nothing can have arrived, are laid over the arrival with each sign, and the
        arrival is found again. Half the difference of the two readings is how that noise
        moves it; the result is three times the RMS of that over sixteen stretches (a second
        lobe that the noise can make the larger counts in full). 0 when there is no arrival
        or too little noise before it to judge (under 10 ms). */
    float arrivalUncertaintyMs (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                                double maxDelaySec, float bandLowHz, float bandHighHz, const SweepArrival& arrival);
}
