#include "dsp/VolumeLaw.h"

#include <algorithm>
#include <cmath>

float volumePercentToDb (double percent)
{
    const double p = std::clamp (percent / 100.0, 0.0, 1.0);
    const auto gain = (float) (p * p);
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f;
}

juce::String volumeText (double percent)
{
    // Clamped before the conversion: NaN or a value beyond the int range has no int.
    const juce::String whole (std::isnan (percent) ? 0 : (int) std::clamp (percent, -2147483648.0, 2147483647.0));
    const float db = volumePercentToDb (percent);
    if (db <= -99.0f)
        return whole + "%  mute";
    return whole + "%  " + juce::String (db, 1) + " dB";
}

double gainToVolumePercent (double gain)
{
    return std::clamp (100.0 * std::sqrt (std::max (gain, 0.0)), 0.0, 100.0);
}
