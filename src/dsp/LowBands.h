#pragma once

#include <vector>

/** The lowest bands of a fractional-octave analyser from a longer look. A frame's window
    smears its bins into a band where the band holds a bin or two, and most where the
    spectrum is steep (a subwoofer's slopes): at 96 kHz a 16384-point frame read a
    subwoofer's 20 Hz third octave 0.6 dB above its power and its 200 Hz band 0.1 dB, a
    look four times as long 0.1 and 0.03 dB. */
namespace LowBands
{
    /** Below this many bins of the frame a band is read from the longer look, above it from
        the frame, and from three quarters of it up to it the two are blended in power, so
        the curve does not step. */
    inline constexpr double longLookBelowBins = 64.0;

    /** Replaces the levels @p levelsDb (bandPowerAt of a frame of @p frameBins bins, at
        @p frequencies) that lie low in the frame by the same bands read from the bins of a
        longer look at the same signal and rate (@p longBinsDb). Nothing happens when either
        holds fewer than 4 bins, the longer look is not longer, or the sizes of the levels
        and frequencies differ. */
    void takeFromLongerLook (std::vector<float>& levelsDb, const std::vector<float>& frequencies, int frameBins,
                             const std::vector<float>& longBinsDb, double sampleRate, float widthOctaves);
}
