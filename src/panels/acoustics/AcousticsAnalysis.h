#pragma once

#include "dsp/RoomAcoustics.h"
#include "model/SessionData.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the acoustics panel computes from one impulse response of its transfer-function
    analyser, and the texts it shows. Free of the GUI modules. */
namespace AcousticsAnalysis
{
    /** The impulse window after the peak for an FFT of 2^order and a window choice id
        1 … 6 (200 … 2700 ms): at most 85 % of the frame less the 20 ms before the peak,
        at least 50 ms when the frame allows (never below 20 ms). */
    float irPostMsFor (int order, int windowId, double sampleRate);

    /** The figures of one impulse, from its main peak on. */
    struct Figures
    {
        RoomAcoustics::DecayFigures decay;
        RoomAcoustics::Clarity clarity;
        std::vector<float> curveDb;      // the Schroeder curve, noise left in (the fits take it out)
        int segmentLength = 0;
        int fitEnd = 0;
    };

    /** False (and nothing analysed) for an empty impulse or fewer than 16 samples from the peak. */
    bool analyse (const std::vector<float>& impulse, float peakIndex, double sampleRate, float irPostMs, Figures& out);

    /** The segment of @p impulse from its peak (what analyse measured). */
    const float* segment (const std::vector<float>& impulse, float peakIndex, int& length);

    /** The eight result labels and the hint, with whether T20 and T30 can be trusted. */
    struct Texts
    {
        juce::String edt, t20, t30, c50, c80, d50, ts, sti, hint;
        bool t20Trusted = false, t30Trusted = false;
    };

    Texts texts (const Figures& f, float sti, const char* grade);

    /** The result block: untrusted decay times are 0; the bands' T20 when valid, else 0. */
    void fill (Session::Acoustics& a, const Figures& f, float sti);
    void fillBands (Session::Acoustics& a, const std::vector<RoomAcoustics::BandDecay>& bands);
}
