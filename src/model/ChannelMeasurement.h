#pragma once

#include "model/MeasuredTime.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One channel's time-alignment result: the sweep panel produces it, the session keeps it,
    the reports print it and the guidance reads it. Kept free of the GUI modules so every
    one of them can include it. */
struct ChannelMeasurement
{
    juce::String id;                    // channel key
    juce::String name;                  // display name
    juce::uint32 colour = 0xffffffff;   // ARGB
    std::vector<float> ir;              // impulse response samples
    std::vector<float> magDb;           // magnitude on the FFT-bin grid of sampleRate, 0 dB at 1 kHz
    float levelDb = 0.0f;               // the level magDb's 0 dB stands for (dB re the played signal); 0: unknown
    std::vector<float> phaseDeg;        // phase on the same grid
    double sampleRate = 48000.0;
    float delayMs = 0.0f;               // the delay of the kind delayKind names; read it through MeasuredTimes
    float peakLagMs = 0.0f;             // how far after delayMs the impulse's peak lies, about which phaseDeg is read:
                                        // what the filters read from the measured magnitude hold the peak back
    DelayKind delayKind = DelayKind::pathArrival; // the path arrival, or (a session saved before the two were read
                                        // apart) where the impulse peaks
    float snrDb = 0.0f;
    float arrivalUncertaintyMs = 0.0f;  // how far the noise around the peak can move delayMs; 0: none or not known
    std::vector<float> noiseDoubtDb;    // per third-octave centre (20 Hz .. 20 kHz, noiseBands values): how far the
                                        // noise in the recording can move that band of magDb, dB; empty: not known
    static constexpr size_t noiseBands = 31;
    std::vector<float> noiseShare;      // per the same centres: the part of that band's power in magDb that is the recording's
                                        // noise, 0 … 1, so a level can be read without it; empty: not known
    bool polarityPositive = true;
    bool polarityCertain = true;        // false: not decided, whatever polarityPositive holds
    bool clipped = false;
    bool noSignal = false;              // no arrival stood clear of the noise: nothing arrived
    bool noiseBuried = false;           // with noSignal: the noise in the driver's band could hide a speaker that
                                        // played, so the recording cannot tell a silent output from a buried one
    float noiseDbfs = 0.0f;             // the recording's background before the sweep, RMS dBFS; 0: not known
    bool noiseDoubtDamaged = false;     // a session held a noise allowance that could not be read (noiseDoubtDb
                                        // then empty): the cards say so rather than judge its noise

    /** Whether its delay, polarity, level and response may be used: a signal arrived and
        the recording did not overload. */
    bool hasValues() const noexcept { return ! noSignal && ! clipped; }

    /** A stored record without the no-signal mark: the SNR that noise alone reads (about
        21 dB) with an undecidable polarity is how a recording of nothing was kept. */
    static bool looksLikeNoSignal (float snrDb, bool polarityCertain) noexcept
    {
        return ! polarityCertain && ! (snrDb >= 24.0f);
    }
};
