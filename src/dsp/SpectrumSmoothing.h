#pragma once

#include <cmath>
#include <vector>

/** 10·log10 of the mean linear power of db[first … last] (both included), summed in double
    precision; a floor of 1e-30 keeps an all-silent range finite. */
template <typename Sample>
double powerMeanDb (const Sample* db, int first, int last)
{
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += std::exp ((double) db[i] * 0.23025850929940458);   // 10^(dB/10), quicker than pow
    return 10.0 * std::log10 (sum / (double) (last - first + 1) + 1e-30);
}

/** Fractional-octave smoothing of a dB spectrum on FFT bins (n values evenly spaced from
    0 Hz): every bin from 1 on becomes the mean power of the bins within ±width/2 octaves
    of it. One pass of prefix power sums, whatever the width; the sums read the input only.
    Bin 0 keeps its value. Nothing happens for a width of 0 or less or fewer than 4 bins.
    The band limits are frequency ratios, so the bin spacing cancels out of them: only the
    bin indices matter. */
void smoothSpectrum (std::vector<float>& spectrumDb, float widthOctaves);

/** The same, for callers that hold the spectrum with its sample rate. */
inline void smoothSpectrum (std::vector<float>& spectrumDb, double /*sampleRate*/, float widthOctaves)
{
    smoothSpectrum (spectrumDb, widthOctaves);
}
