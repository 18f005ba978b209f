#pragma once

#include "dsp/Biquad.h"

/** Every filter section the program designs, in one place: the crossover cascades
    (Linkwitz-Riley, Butterworth, Bessel) and peaking sections the engine plays, the same
    designs in double precision for the predictions made from them, and the band-pass and
    crossover sections of the analysis and the simulated car. The engine runs what these
    write; the predictions evaluate the same sections, so what is predicted is what is
    played. Each design writes only the coefficients of a section, never its state. */
namespace FilterDesign
{
    enum CascadeType { linkwitzRiley = 0, butterworth = 1, bessel = 2 };  // other values: Bessel

    /** A cascade never has more than four sections: steeper slopes behave as 48 dB/octave. */
    constexpr int maxCascadeSections = 4;

    /** A peaking gain below this magnitude in dB (or not a finite number) is an exact identity. */
    constexpr float identityBelowDb = 0.05f;

    /** The filter order of a slope in dB/octave: slope / 6, and 1 below 12 dB/octave. */
    int cascadeOrder (int slopeDbPerOctave);

    /** Q of second-order section @p section of a cascade of order @p order: Linkwitz-Riley
        0.70710677 throughout, Butterworth the pole angles of the order (at most 8),
        anything else the Bessel table (rows up to order 8). */
    float cascadeSectionQ (int type, int section, int order);

    /** w0 of a frequency clamped to 1 Hz ... 0.98 x Nyquist; NaN counts as below range. */
    float clampedOmega (float frequencyHz, double sampleRate);
    double clampedOmega (double frequencyHz, double sampleRate);

    /** Writes up to four sections of a high- or low-pass cascade into @p sections (with
        room for maxCascadeSections) and returns their count: 0 for a corner of 0 Hz or
        less, or NaN. The sections' states are zeroed. */
    int cascade (Biquad* sections, float cornerHz, int slopeDbPerOctave, int type, bool highPass, double sampleRate);
    int cascade (DoubleBiquad* sections, double cornerHz, int slopeDbPerOctave, int type, bool highPass, double sampleRate);

    /** A peaking section (audio-EQ cookbook); an exact identity for a gain below
        identityBelowDb. The state is kept. */
    void peaking (Biquad& section, float frequencyHz, float gainDb, float q, double sampleRate);
    void peaking (DoubleBiquad& section, double frequencyHz, double gainDb, double q, double sampleRate);

    /** A second-order low- or high-pass at angular frequency @p w0 (radians per sample). */
    void secondOrderPass (DoubleBiquad& section, double w0, double q, bool highPass);

    /** A band-pass of 0 dB peak gain at @p centreHz. */
    void bandPass (DoubleBiquad& section, double centreHz, double q, double sampleRate);

    /** The magnitude of a section at a frequency in dB, 20 log10(|H| + 1e-30), in double. */
    double magnitudeDb (const Biquad& section, double freqHz, double sampleRate);
    double magnitudeDb (const DoubleBiquad& section, double freqHz, double sampleRate);
}
