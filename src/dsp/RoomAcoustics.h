#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <vector>

/** Room-acoustics figures of an impulse response whose sample 0 is the direct sound.
    Times are in ms, levels in dB. Pure functions: degenerate input gives neutral values. */
namespace RoomAcoustics
{
    struct DecayFit
    {
        float rt60Ms = 0.0f;
        bool valid = false;
        double r2 = 0.0;
    };

    struct Clarity
    {
        float c50Db = 0.0f, c80Db = 0.0f, d50Pct = 0.0f, tsMs = 0.0f;
    };

    struct BandDecay
    {
        float centreHz = 0.0f, t20Ms = 0.0f, t30Ms = 0.0f;
        bool t20Valid = false, t30Valid = false;
    };

    struct StiResult
    {
        float sti = 0.0f;
        const char* grade = "N/A";
    };

    /** EDT, T20 and T30 of one segment with the impulse-to-noise ratio that decides
        whether T20 and T30 can be trusted. */
    struct DecayFigures
    {
        DecayFit edt, t20, t30;
        float inrDb = 0.0f;
        bool t20Reliable = false, t30Reliable = false;
    };

    /** How far the decay must stay above the noise at the end of an evaluation range
        (T20: -25 dB, T30: -35 dB on the decay curve) for its time to be trusted. */
    inline constexpr float minNoiseMarginDb = 10.0f;

    /** The shortest stretch of decay a reverberation time is trusted from. One impulse's
        decay fluctuates about its trend; over a shorter range those fluctuations move the
        fitted slope by several per cent (T20 of a 0.05 s decay by up to 9 %), and in a small
        cabin such a range holds little more than the first reflections. */
    inline constexpr float minEvaluationMs = 50.0f;

    /** A decay curve with the background noise taken out. */
    struct CompensatedDecay
    {
        std::vector<float> curveDb;  // backward integral in dB re its start, one value per sample
        double noisePower = 0.0;     // per-sample noise energy estimated from the tail
        double energy = 0.0;         // the integral at the start, noise removed (0: nothing left)
    };

    inline constexpr std::array<double, 14> modulationFrequencies { 0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5,
                                                                    3.15, 4.0, 5.0, 6.25, 8.0, 10.0, 12.5 };
    inline constexpr std::array<double, 7> stiOctaveCentres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    inline constexpr std::array<float, 8> decayBandCentres { 63.0f, 125.0f, 250.0f, 500.0f,
                                                             1000.0f, 2000.0f, 4000.0f, 8000.0f };

    /** Backward-integrated energy in dB re the total (0 dB at sample 0); count zeros for
        a silent impulse, empty for count <= 0. The sample rate is not needed. */
    std::vector<float> schroederCurve (const float* samples, int count, double sampleRate = 0.0);

    /** Least-squares decay of curveDb between its first crossings of startDb and endDb,
        looking only below maxIndex, as a 60 dB decay time. */
    DecayFit fitDecay (const std::vector<float>& curveDb, double sampleRate, float startDb, float endDb, int maxIndex);

    /** Last index (exclusive) a decay fit may use: keeps the faded end of the analyser's
        impulse window out. impulseLength is the whole impulse, segmentLength the part
        from the main peak on. */
    int fitEndIndex (int impulseLength, int segmentLength, float irPostMs, double sampleRate);

    /** Energy of the first 5 ms against the last fifth of the first `limit` samples
        (limit <= 0: all), in dB: 0 when too short, 120 when the tail is silent. */
    float impulseToNoiseRatio (const float* samples, int count, double sampleRate, int limit);

    /** Mean energy per sample of the last fifth of the first `limit` samples (limit <= 0:
        all): the noise floor, once the decay has sunk into it. 0 below 64 samples. */
    double tailNoisePower (const float* samples, int count, int limit);

    /** The Schroeder integral of the first `limit` samples (limit <= 0: all) with the tail's
        noise power subtracted from every sample before integrating; levels past the
        limit, and where the remaining energy is used up, read about -300 dB. */
    CompensatedDecay compensatedDecay (const float* samples, int count, int limit);

    /** True when the fitted decay is still at least minNoiseMarginDb above the noise
        where its evaluation range ends (endDb on the compensated curve). */
    bool decayRangeCovers (const CompensatedDecay& decay, const DecayFit& fit, float endDb, double sampleRate);

    /** True when the fitted decay takes at least minEvaluationMs to fall from startDb to
        endDb (a T20 of 150 ms or more, a T30 of 100 ms or more). */
    bool rangeLastsLongEnough (const DecayFit& fit, float startDb, float endDb);

    /** Noise-compensated decay curve and EDT (0 to -10 dB), T20 (-5 to -25 dB), T30 (-5 to
        -35 dB) fitted below fitEnd; T20 and T30 count as reliable only when the decay
        covers their range with the noise margin to spare and the range lasts at least
        minEvaluationMs (the impulse-to-noise ratio, which includes the direct sound, is
        reported but does not decide). */
    DecayFigures decayFigures (const float* samples, int count, double sampleRate, int fitEnd);

    Clarity clarity (const float* samples, int count, double sampleRate);

    /** RBJ band-pass with 0 dB at the centre, zero state. */
    DoubleBiquad bandPass (double centreHz, double sampleRate, double q);

    /** T20 and T30 per octave of decayBandCentres up to 0.45 of the sample rate, each
        band filtered by two band-pass sections of Q 1.4142, on the noise-compensated
        decay; a band's value is valid only when its decay covers the range above the noise
        and lasts at least minEvaluationMs. */
    std::vector<BandDecay> bandDecay (const float* samples, int count, double sampleRate, int limit);

    /** Unscaled DFT magnitude of the first count values at freqHz. */
    double goertzel (const std::vector<double>& samples, int count, double freqHz, double sampleRate);

    /** Speech transmission index estimated from the modulation transfer of seven octave
        bands (no band weighting), with its grade. */
    StiResult speechTransmissionIndex (const float* samples, int count, double sampleRate);

    /** "Excellent", "Good", "Fair", "Poor" or "Bad"; a boundary value takes the higher grade. */
    const char* stiGrade (float sti);
}
