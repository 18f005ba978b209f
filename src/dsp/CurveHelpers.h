#pragma once

#include <functional>
#include <vector>

/* Curve helpers the panels apply to measured spectra and phases before showing them.
   Every spectrum here is on the bin grid: n values from 0 Hz to half the sample rate
   inclusive, value k at k * (sampleRate / 2) / (n - 1). */

/** 0..100 score of how closely a dB spectrum follows a target in the 21 base-two third
    octaves from about 100 Hz to 10 kHz: 100 - 8.333333 x the standard deviation of the
    band deviations, so only the shape counts, not the overall level. With pinkTilt each
    band is raised by 3 dB per octave above 1 kHz (and lowered below). 0 for an empty
    spectrum. */
float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::function<float (float)>& targetDb, bool pinkTilt);

/** The level at which harmanScore compares the target with a spectrum: the mean over its
    21 bands of band level (tilted as there) minus target. Drawing the target raised by it
    puts it where the score sees it. 0 for an empty spectrum. */
float harmanOffsetDb (const std::vector<float>& spectrumDb, double sampleRate,
                      const std::function<float (float)>& targetDb, bool pinkTilt);

/** Shifts the whole curve so that its third-octave levels between 200 Hz and 5 kHz match
    the reference's on average. Nothing happens for curves of fewer than 8 values or a
    sample rate of 0 or less. */
void alignCurveLevel (std::vector<float>& curveDb, double sampleRate,
                      const std::vector<float>& referenceDb, double referenceSampleRate);

/** Adds the phase of a delayMs advance (360 f delay) to every bin and wraps the result
    to -180..180, which removes the lag of a signal arriving delayMs late. */
void addDelayPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs);

/** Fractional-octave smoothing of a phase by averaging unit vectors on a log-frequency
    grid, each weighted by its coherence when one is given (bin 0 is kept). Bins whose
    whole neighbourhood is incoherent keep their own phase. */
void smoothPhase (std::vector<float>& phaseDeg, double sampleRate, float octaveFraction,
                  const std::vector<float>* coherence);
