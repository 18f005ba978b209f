#pragma once

#include "dsp/LogSweep.h"

#include <cstddef>
#include <memory>
#include <vector>

/** A step of one sweep's analysis: what the sweep's own response leaves in a measurement is
    taken out. The impulse is divided by the impulse the sweep gives a flat system, and what
    a flat system still reads through that division and the response's window is taken out
    of the spectrum. Both are made once per sweep and transform size and shared. */
namespace SweepSteps
{
    /** What a cached result of the played sweep was made for: the sweep and a transform size. */
    struct SweepKey
    {
        double sampleRate = 0.0, startHz = 0.0, endHz = 0.0;
        size_t sweepLength = 0;
        int transformSize = 0;

        SweepKey() = default;
        SweepKey (const LogSweep& sweep, int n);
        bool operator== (const SweepKey& other) const;
    };

    /** What dividing an impulse by the sweep's own takes: the inverse of the spectrum of the
        impulse a sweep gives a flat system (about its peak, on a transform of n), faded
        out where the sweep hardly played, and a flat system's impulse after that division
        (peak at sample 0, circular). */
    struct SweepDivision
    {
        SweepKey key;
        std::vector<float> inverse;     // n / 2 + 1 complex bins, interleaved
        std::vector<float> flat;        // n samples
    };

    /** Null when the sweep's own impulse does not fit a transform of @p n. */
    std::shared_ptr<const SweepDivision> sweepDivision (const LogSweep& sweep, int n);

    /** @p h (a transform's whole length) divided by the sweep's own impulse: a flat system's
        becomes a single spike, with no ring at the sweep's ends for a window to cut. */
    std::vector<float> dividedBySweep (const std::vector<float>& h, const SweepDivision& division);

    /** What a sweep gives a flat system, windowed as a measurement's response is (opened
        lead samples before its peak, closed after samples past it), on the bins of a
        transform of n between its start and end frequencies (beyond them, and where a
        flat system reads 20 dB or more down, nothing is taken out): dB against its 1 kHz
        bin, phase about its own peak. */
    struct ExcitationResponse
    {
        SweepKey key;
        int lead = 0, after = 0;
        size_t firstBin = 0;
        std::vector<float> magDb, phaseDeg;
    };

    std::shared_ptr<const ExcitationResponse> excitationResponse (const LogSweep& sweep, int n, int lead, int after);

    /** Takes the sweep's own response, as a window of @p lead samples before the peak and
        @p after past it reads it, out of @p magnitude (dB) and @p phase (degrees). */
    void removeExcitation (std::vector<float>& magnitude, std::vector<float>& phase, const LogSweep& sweep, int n, int lead, int after);

    /** An angle in degrees wrapped to -180..180. */
    float wrapDegrees (float degrees);
}
