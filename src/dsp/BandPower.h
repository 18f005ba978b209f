#pragma once

#include <vector>

/** Fractional-octave band power of a dB spectrum on FFT bins (n values evenly spaced from
    0 Hz, each the power of its bin, as the spectrum analyser gives them): every bin from 1
    on becomes the total power of the band widthOctaves wide centred on it. This is what a
    fractional-octave analyser shows, so pink noise reads flat and a steady tone reads its
    own power; the mean-power smoothing (smoothSpectrum) instead falls 3 dB per octave on
    pink noise. Bin k counts as covering k - 0.5 … k + 0.5, and a band edge inside a bin
    takes its share of that bin, so the level does not step where the band gains a bin.
    A band narrower than a bin (a narrow band at the lowest frequencies) holds its share of
    the bin's power; a tone whose window lobe (about four bins) is wider than the band
    reads up to 3 dB low there. Bin 0 keeps its value. Nothing happens for a width of 0
    or less or fewer than 4 bins. */
void bandPowerSpectrum (std::vector<float>& spectrumDb, float widthOctaves);
