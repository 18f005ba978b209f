#pragma once

#include "dsp/Biquad.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One channel's crossover as exchanged between the crossover panel and a session. The
    panel names it XoverPanel::ChannelSettings; it lives here so that the session record
    needs no GUI module. */
struct XoverChannelSettings
{
    juce::String channel;       // channel key
    float hpfHz = 0.0f;         // 0 or less: high-pass off
    int hpfSlope = 24;          // dB/oct
    int hpfType = 0;            // 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel
    float lpfHz = 0.0f;         // 0 or less: low-pass off
    int lpfSlope = 24;
    int lpfType = 0;
    std::vector<PeqBand> peqs;
};
