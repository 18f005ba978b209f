#pragma once

#include <juce_core/juce_core.h>

/** What the screens, AUTO and the status line say of a recording in which no arrival stood
    clear of the noise: a silent output (check its wiring), or a speaker the car's noise
    buried (measure quieter, louder or longer), as ChannelMeasurement::noiseBuried tells. */
namespace NoSignalTexts
{
    /** "신호 없음", or "소음에 묻힘". */
    juce::String stateWord (bool buried);

    /** The background as a card shows it: "소음 -17 dBFS"; empty when not known (0). */
    juce::String noiseLevelText (float noiseDbfs);

    /** The card's short line: what to check, or how loud the noise was. */
    juce::String cardDetail (bool buried, float noiseDbfs);

    /** The whole advice, after a channel's name and " : " or ": ". */
    juce::String advice (bool buried, float noiseDbfs);
}
