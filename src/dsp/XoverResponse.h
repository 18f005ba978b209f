#pragma once

#include "model/XoverChannelSettings.h"

#include <vector>

/** The magnitude a channel's crossover settings give, as the crossover panel draws it and
    hands it to the live EQ. Each section is the analogue prototype of the section the
    engine's preview plays (the same order, section count, Q values and clamped corner),
    so what is drawn is what is heard up to the bilinear warp near Nyquist. */
namespace XoverResponse
{
    constexpr int fftSize = 16384;
    constexpr int numBins = fftSize / 2 + 1;  // 8193: 0 Hz ... fs / 2

    /** The frequency of every bin: j · float(fs / 16384). */
    std::vector<float> binFrequencies (double sampleRate);

    /** dB of a high- or low-pass cascade at @p hz; 0 when the corner is 0 or less. */
    float filterDb (float hz, float cornerHz, int slopeDbPerOctave, int type, bool highPass, double sampleRate);

    /** dB of one peaking band at @p hz: its gain at the centre, 0 far from it. */
    float bandDb (float hz, const PeqBand& band, double sampleRate);
}

/** 8193 dB values on the bin grid of a 16384-point FFT at @p sampleRate: the high-pass,
    low-pass and every band summed; bin 0 is 0 dB. */
std::vector<float> predictXoverResponse (const XoverSettings& settings, double sampleRate);
