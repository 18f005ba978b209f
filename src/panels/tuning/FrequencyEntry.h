#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Frequency fields that take every value the advice names: a tenth of a hertz below
    100 Hz (the third-octave 31.5 Hz, a corner read as 24.1 Hz), whole hertz from 100 Hz up,
    where every advised value is whole (1.25 kHz, 3.15 kHz, 12.5 kHz). */
namespace FrequencyEntry
{
    /** @p hz at the resolution a field keeps. */
    double snap (double hz);

    /** The value as kept, without a trailing ".0": "31.5 Hz", "40 Hz", "12500 Hz". */
    juce::String text (double hz);

    /** Makes @p slider keep and show frequencies so inside its present range (its skew kept),
        read typed "31.5", "12.5k" or "12.5 kHz", and step by 1 Hz with its buttons.
        @p offText, when not empty, is shown for 0 (a filter that is off). */
    void configure (juce::Slider& slider, const juce::String& offText = {});
}
