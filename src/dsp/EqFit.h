#pragma once

#include <limits>
#include <vector>

/** Fits the 31 gains of the live graphic EQ (peaking sections at the ISO third-octave
    centres, Q 1.41) to bring a measured response to a target. Curves are a frequency
    list (ascending, Hz) with a dB list of the same length. Pure functions. */
namespace EqFit
{
    constexpr int numBands = 31;

    struct Options
    {
        int maxBands = 10;           // most bands left with a gain of at least minCorrectionDb
        float minCorrectionDb = 1.0f;
        float maxCutDb = 6.0f;       // positive number of dB
        float maxBoostDb = 3.0f;
        float lowHz = 40.0f;         // fitted range
        float highHz = 16000.0f;
        double sampleRate = 48000.0; // rate the EQ runs at
        // How far the measurement's noise can move each band's third-octave level, dB (one
        // value per band, 0: none known). A band whose deviation does not stand
        // minCorrectionDb clear of it gets no gain.
        float noiseDoubtDb[numBands] {};
        // Bands that get no boost (a cut still may): those beside a crossover corner of a
        // channel the curve averages, where a boost stands on that channel's slope.
        bool noBoost[numBands] {};
        // The level the measurement is aligned to the target at, dB (measured less target);
        // not finite: the median deviation over the fitted range, as usual. A band too narrow
        // for a median to stand clear of a mode in it is aligned where its own band reads it.
        float offsetDb = std::numeric_limits<float>::quiet_NaN();
        // Fit the largest deviation rather than the mean square (weights drawn to where the
        // fit is furthest off): in a band of a few thirds of an octave a mode is most of the
        // band, and a least-squares fit trades its peak for its skirts.
        bool evenError = false;
    };

    /** A deep, narrow dip the fit leaves alone. */
    struct NarrowDip
    {
        float hz = 0.0f;       // deepest point
        float depthDb = 0.0f;  // below the level-aligned target, positive
        float widthOct = 0.0f;
    };

    struct Result
    {
        float gains[numBands] {};            // multiples of 0.1 dB, 0 for bands left out
        std::vector<NarrowDip> narrowDips;   // in increasing frequency
        float offsetDb = 0.0f;               // level offset removed before the fit
        float usableLowHz = 0.0f;
        float usableHighHz = 0.0f;
        float rmsBeforeDb = 0.0f;
        float rmsAfterDb = 0.0f;
        int activeBands = 0;
        bool boostLimited = false;           // a band stopped at its boost limit while the fit pushed on
        std::vector<float> heldForNoiseHz;   // bands off by minCorrectionDb or more that the noise could have made so
    };

    struct Deviation
    {
        float rmsDb = 0.0f;
        float offsetDb = 0.0f;
    };

    /** Recommends gains for the measured response. currentGains (31 values, or null for
        none) are the gains in place while it was measured: their effect is removed first
        and the fit starts from them. Unusable input or options give the zero result. */
    Result recommend (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                      const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                      const Options& options, const float* currentGains);

    /** Total response in dB of the 31 bands with these gains. */
    double graphicEqResponseDb (const float gains[numBands], double freqHz, double sampleRate);

    /** Response in dB of one band (0..30); exactly 0 below 0.05 dB of gain. */
    double bandResponseDb (int band, float gainDb, double freqHz, double sampleRate);

    /** RMS distance from the target after removing the median level offset, on a
        1/24-octave grid of lowHz..highHz with 1/6-octave smoothing. */
    Deviation curveDeviation (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                              const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                              float lowHz, float highHz);

    /** Power mean of the points within freqHz * 2^(+-halfWidthOct); the interpolated
        value when fewer than two points lie there. */
    float bandAverage (const std::vector<float>& freqs, const std::vector<float>& valuesDb, float freqHz, float halfWidthOct);

    /** Linear in frequency, ends held, 0 for an empty or mismatched curve. */
    float interpolate (const std::vector<float>& freqs, const std::vector<float>& values, float freqHz);

    /** RMS of the errors at points of positive weight; 0 when there is none. */
    double rmsError (const std::vector<double>& weights, const std::vector<double>& errors);

    /** Q of every band of the live EQ. */
    double defaultQ();
}
