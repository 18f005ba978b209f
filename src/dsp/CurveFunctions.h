#pragma once

#include <vector>

/** n log-spaced frequencies from 20 Hz to 20 kHz; n = 31 gives the ISO third-octave
    centres, n = 1 gives 20 Hz. */
std::vector<float> frequencyGrid (int n);

/** Piecewise-linear (in frequency) reading of a curve on a sorted frequency table;
    held flat beyond its ends, 0 for an empty or mismatched table. */
float interpolateCurve (const std::vector<float>& xs, const std::vector<float>& ys, float x);

/** Mean power level in dB of a fractional-octave band of a per-bin dB spectrum. */
float bandLevelDb (const std::vector<float>& dbPerBin, double binHz, float centreHz, float widthOctaves);
