#pragma once

#include <vector>

/** A step of one sweep's analysis: how far the recording's noise can move each band of the
    response read from it. */
namespace SweepSteps
{
    /** How far the noise can move each third-octave band (isoThirdOctaveCentres) of the
        response read from @p ir through windowedSpectrum, in dB: @p density is the noise in
        the impulse (SweepDsp::noiseDensityThroughInverse), @p scale what ir was divided by.
        Within a band the noise adds its power N to the driver's own S and beats with it over
        as many independent values K as the window's noise bandwidth fits into the band: the
        band reads high by 10·log10(1 + N/S) and scatters by 4.34·√((2N/S + (N/S)²)/K) dB. The
        allowance is that bias plus three times the scatter. What the band reads already holds
        the noise, so S is what is left once the noise is taken off; where too little is left
        to stand clear of the noise's own scatter, the band cannot be read and its allowance is
        ChannelTarget::notMeasurableDb. The noise is read over the band and over an octave
        around it, the louder of the two, with room for how loosely a short stretch of it
        reads a few values (an engine's harmonics fall in single bands; an octave holds more
        values). Empty when the noise or the stretch is too short to say.
        With @p noiseShare, also what part of each band's power is the noise's, 0 … 1, from the
        noise's plain mean over the band (not raised: it is taken off, not allowed for), so a
        level can be read from the driver's own power alone; empty where the allowance is. */
    std::vector<float> bandNoiseDoubtDb (const std::vector<float>& ir, int n, double fs, double scale,
                                         const std::vector<double>& density,
                                         std::vector<float>* noiseShare = nullptr);
}
