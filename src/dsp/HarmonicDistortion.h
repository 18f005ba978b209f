#pragma once

#include "dsp/SweepDsp.h"

#include <vector>

/** Harmonic distortion of a driver over its band, from one sweep impulse response. Every
    vector has one entry per accepted analysis frequency, in increasing frequency. */
struct HarmonicProfile
{
    bool valid = false;                 // at least five frequencies were accepted
    std::vector<float> freqHz;
    std::vector<float> thdPct;          // √(H2² + … + H5²), percent of the fundamental
    std::vector<float> h2Pct;
    std::vector<float> h3Pct;
    std::vector<float> h4Pct;
    std::vector<float> h5Pct;
    std::vector<float> highOrderPct;    // √(H6² + … + H10²): rub & buzz
    std::vector<float> floorThdPct;     // THD the analysis itself reads there on a linear path
    std::vector<float> floorHighOrderPct;
    std::vector<float> floorH2Pct;      // each harmonic the analysis itself reads there
    std::vector<float> floorH3Pct;
    std::vector<float> floorH4Pct;
    std::vector<float> floorH5Pct;
    float worstThdPct = 0.0f;           // largest THD not above 100 % among the strong points
                                        // whose floor is within SweepDsp::analysisFloorLimitPct
                                        // and 25 dB below the reading
    float worstThdHz = 0.0f;
    float worstHighOrderPct = 0.0f;
    float worstHighOrderHz = 0.0f;
    float noisePct = 0.0f;              // noise reference at 3f, mean over the points, percent
    float firstHz = 0.0f;
    float lastHz = 0.0f;
    float firstStrongHz = 0.0f;         // first point within 10 dB of the strongest fundamental
    bool tooFewPoints = false;          // analysed, but fewer than five points accepted

    /** Whether harmonic @p order (2 … 5) at point @p i stands: the point's whole floor within
        SweepDsp::analysisFloorLimitPct and the harmonic's own floor 25 dB below it (a strong
        neighbour does not lift a harmonic that sits on its floor). */
    bool harmonicStands (int order, size_t i) const noexcept;
};

/** What the analysis reads on a perfectly linear path (the sweep analysed against itself),
    per point of the analysis grid (all of them, accepted or not, in increasing frequency).
    At the low end the windows are too short for the fundamental and it leaks into the
    harmonic windows. Depends on the sweep alone: compute it once per sweep. */
struct HarmonicFloor
{
    std::vector<float> thdPct;
    std::vector<float> highOrderPct;
    std::vector<float> h2Pct, h3Pct, h4Pct, h5Pct;
    double sampleRate = 0.0, durationSec = 0.0, startHz = 0.0, endHz = 0.0;   // the sweep it belongs to

    bool belongsTo (const LogSweep& s) const noexcept
    {
        return sampleRate == s.sampleRate && durationSec == s.durationSec && startHz == s.startHz && endHz == s.endHz;
    }
};

namespace SweepDsp
{
    /** Points whose analysis floor exceeds this stay in the profile (a chart shows them
        dimmed) but never become a worst value. */
    inline constexpr float analysisFloorLimitPct = 0.05f;

    /** A reading stands (counts as a worst value, drawn at full strength) when the analysis'
        own floor there is within analysisFloorLimitPct and 25 dB below the reading: the floor
        leaks coherently, so a reading closer to it can be off by dBs either way. */
    inline bool readingStands (float floorPct, float readingPct) noexcept
    {
        return floorPct <= analysisFloorLimitPct && floorPct <= readingPct * 0.056234f;
    }

    /** The analysis' own distortion floor for @p sweep; empty when the sweep cannot be analysed. */
    HarmonicFloor harmonicFloor (const LogSweep& sweep);

    /** Farina's method: an exponential sweep places the response of harmonic k L·ln(k)
        before the linear one. Windows around the linear peak and each harmonic's position
        give H2 … H10 on a 1/12-octave grid from max(20 Hz, 1.2·start) up to where the 5th
        harmonic still lies inside the sweep. @p ir is the deconvolution of a recording of
        @p sweep. Unusable input gives the all-zero profile. */
    HarmonicProfile harmonicDistortion (const SweepImpulse& ir, const LogSweep& sweep);

    /** The same with the sweep's floor computed beforehand (harmonicFloor of @p sweep). A
        floor of another sweep leaves every point out of the worst values. */
    HarmonicProfile harmonicDistortion (const SweepImpulse& ir, const LogSweep& sweep, const HarmonicFloor& floor);

    /** A magnitude spectrum at a frequency: the larger of bins k and k + 1, k = ⌊f / binWidth⌋;
        0 for k ≤ 0, k ≥ size − 1, fewer than two values or a bin width ≤ 0. */
    float spectrumPeakAt (const std::vector<float>& magnitudes, double freqHz, double binWidthHz);

    /** Harmonic @p k at fundamental frequency @p freqHz in percent of the fundamental's value;
        0 when no spectrum was taken for that harmonic (empty vector) or the fundamental is
        not a positive number. */
    float harmonicPercent (const std::vector<float>& harmonicSpectrum, int k, double freqHz,
                           double binWidthHz, float fundamental);
}
