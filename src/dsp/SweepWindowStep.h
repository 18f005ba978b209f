#pragma once

#include "dsp/LogSweep.h"

#include <vector>

/** The steps of one sweep's analysis, each a pure function of its arguments; SweepAnalysis
    runs them in order. This one: the window the impulse is kept and its response read in. */
namespace SweepSteps
{
    int samplesIn (double seconds, double sampleRate);

    /** The power of two a transform of @p size samples needs. */
    int transformOrder (int size);

    /** Magnitude (dB) and phase (degrees, about the window's start) of an impulse window
        on the bins of a transform of @p n, the window's edges faded as the analysis has
        always faded them: in over at most 5 ms, out over a quarter of at most 250 ms. */
    void windowedSpectrum (const std::vector<float>& ir, int n, double fs, std::vector<float>& magnitude, std::vector<float>& phase);

    /** Where the arrival at @p w starts to rise: going back from 1 ms before it in steps
        of 2 ms while each step still reaches 5 % of the peak, at most 30 ms and not before
        @p earliest. @p w itself when it rises within that first millisecond (a tweeter's). */
    int risingFrom (const std::vector<float>& h, int w, int earliest, double fs);

    /** How long before its peak the window the response is read from opens. Divided by the
        sweep's own impulse, a flat system's is a spike, but the division fades out below
        the sweep's start, and the ring of that edge still reaches tens of milliseconds
        before the peak (more the longer the sweep: with the 5 ms the arrival's window
        opens before its rise, high-passes read 0.3 to 0.5 dB high at 25 to 100 Hz through
        a 5 s sweep). Nothing arrives before the sound does, so a longer lead takes in no
        reflection; it stays well clear of the second harmonic, which an exponential sweep
        puts L ln 2 before the peak (50 ms for a 0.5 s sweep), so a driver's distortion is
        not read as its response. */
    int responseLead (const LogSweep& sweep, double fs);

    /** The stretches of an impulse @p h (arrival peak at @p w) that are kept: the impulse
        for the views from [start, end), the response from [responseStart, end). */
    struct ImpulseWindow
    {
        int start = 0, end = 0, responseStart = 0;
    };

    ImpulseWindow impulseWindow (const std::vector<float>& h, int w, int zeroDelay, double fs, const LogSweep& sweep);
}
