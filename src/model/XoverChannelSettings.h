#pragma once

#include "dsp/Biquad.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One channel's high-pass, low-pass and parametric bands as the crossover panel keeps
    them. A corner of 0 or less switches its filter off. */
struct XoverSettings
{
    float hpfHz = 0.0f;
    int hpfSlope = 24;          // dB/oct
    int hpfType = 0;            // 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel
    float lpfHz = 0.0f;
    int lpfSlope = 24;
    int lpfType = 0;
    std::vector<PeqBand> peqs;  // in the order added
};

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

/** The values a crossover may hold once it comes from outside the editor (a session, the
    AUTO context): everything reaches the audio path and the predictions, so nothing
    there may be NaN, a huge slope or a Q of zero. */
namespace XoverLimits
{
    constexpr float minBandHz = 20.0f, maxBandHz = 20000.0f;
    constexpr float maxGainDb = 12.0f;  // the band editor's ±range

    /** 6 ... 48 dB/oct in steps of 6, anything else 24. */
    int slope (int slopeDbPerOctave);

    /** 0, 1 or 2; anything else 0 (Linkwitz-Riley). */
    int type (int typeCode);

    /** A corner within 0 ... sampleRate / 2; NaN and negative values are off (0). */
    float corner (float hz, double sampleRate);

    /** A band with a finite frequency in the editor's range (at most Nyquist; NaN gives
        1000 Hz), a finite gain within ±12 dB (NaN: 0) and a finite Q above 0 (else 1). */
    PeqBand band (const PeqBand& band, double sampleRate);
}
