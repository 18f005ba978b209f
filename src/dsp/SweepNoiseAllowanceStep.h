#pragma once

#include <vector>

/** A step of one sweep's analysis: how far the recording's noise can move each band of the
    response read from it. */
namespace SweepSteps
{
    /** How far the noise can move each third-octave band (isoThirdOctaveCentres) of the
        response read from @p ir through windowedSpectrum, in dB: @p density is the noise in
        the impulse (SweepDsp::noiseDensityThroughInverse), @p scale what ir was divided by.
        Within a band the noise adds its power to the response's and beats with it over as
        many independent values as the window's noise bandwidth fits into the band: the
        band's level reads high by 10·log10(1 + N/S) and scatters by 4.34·√((2N/S + (N/S)²)/K)
        dB. The allowance is that bias plus three times the scatter. The noise is read over an
        octave around each band, where a short stretch of it still holds a few values. Empty
        when the noise or the stretch is too short to say. */
    std::vector<float> bandNoiseDoubtDb (const std::vector<float>& ir, int n, double fs, double scale,
                                         const std::vector<double>& density);
}
