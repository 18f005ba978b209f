#pragma once

/** Converts interleaved re/im FFT bins to dB: 10·log10(max(floorPower, (re² + im²)·scaleSquared)),
    which equals 20·log10(max(sqrt floorPower, |X|·scale)). Vectorised: it runs on the audio
    thread for every analyser frame. */
void powerSpectrumToDb (const float* interleavedReIm, float* db, int numBins, float scaleSquared,
                        float floorPower) noexcept;
