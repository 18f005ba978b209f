#pragma once

#include <vector>

/** Fractional-octave smoothing of a dB spectrum on FFT bins (n values from 0 Hz to half
    the sample rate): every bin from 1 on becomes the mean power of the bins within
    ±width/2 octaves of it. One pass of prefix power sums, whatever the width; the sums
    read the input only. Nothing happens for a width of 0 or less or fewer than 4 bins. */
void smoothSpectrum (std::vector<float>& spectrumDb, double sampleRate, float widthOctaves);
