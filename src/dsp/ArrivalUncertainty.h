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
        moves it, over sixteen stretches.

        A low driver's band (top at 500 Hz or below, a subwoofer's) has a broad lobe that the
        noise moves smoothly and, at times, a second lobe it can make the larger: there the
        result is three times the RMS of the shifts, a second lobe counting in full. Every
        other driver's arrival is read to a fraction of a sample from a peak a few samples
        wide; a stretch laid over it adds as much noise again as the recording holds, which
        in a stretch or two lets a neighbouring lobe or a stray peak win by samples or
        hundreds of them, where the recording at its own noise does not (tweeters at 20 dB
        impulse SNR read within a third of a sample were given 0.8 to 2.7 ms). There the
        result is the shifts' scatter read from their median (1.4826 times the median
        shift, the standard deviation of a normal scatter), which such rare jumps do not
        move, while a shift in most stretches does.

        0 when there is no arrival or too little noise before it to judge (under 10 ms). */
    float arrivalUncertaintyMs (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                                double maxDelaySec, float bandLowHz, float bandHighHz, const SweepArrival& arrival);
}
