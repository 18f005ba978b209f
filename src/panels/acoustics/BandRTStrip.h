#pragma once

#include "dsp/RoomAcoustics.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** T20 of each octave band as a bar with its value in seconds. */
class BandRTStrip final : public juce::Component
{
public:
    void setBands (std::vector<RoomAcoustics::BandDecay> newBands);

    /** Green below 0.35 s, amber below 0.6 s, red from there. */
    static juce::Colour colourFor (float seconds);

    /** "63", "500", "1k", "8k". */
    static juce::String bandLabel (float centreHz);

    void paint (juce::Graphics& g) override;

    std::vector<RoomAcoustics::BandDecay> bands;
};
