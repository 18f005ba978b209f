#pragma once

#include <juce_core/juce_core.h>

/* The output-volume slider's law: percent p maps to the linear gain (p / 100)^2. */

/** Level in dB of a volume percent: 20 log10 of the squared fraction, never below -100
    (and -100 for 0 %). */
float volumePercentToDb (double percent);

/** The slider's label: "50%  -12.0 dB", or "0%  mute" when the level is -99 dB or lower. */
juce::String volumeText (double percent);

/** The percent whose square law gives this linear gain, within 0..100. */
double gainToVolumePercent (double gain);
