#pragma once

#include <juce_core/juce_core.h>

/** Numbers as a person reads them on screen and in reports: the precision a measurement has,
    "." whatever the process locale, "—" for a value that is not finite. Files (sessions, CSV)
    write full precision through their own writers, not through these. */
namespace DisplayNumbers
{
    /** A fixed number of decimals; a value that rounds to zero has no minus sign ("0.0"). */
    juce::String fixed (double value, int decimals);

    /** Decibels with one decimal by default: "-22.4 dB". */
    juce::String db (double value, int decimals = 1);

    /** A frequency: "31.5 Hz", "116 Hz", "1 kHz", "3.15 kHz", "12.5 kHz" (three significant
        digits above 100 Hz, a space before the unit). */
    juce::String hz (double value);

    /** A frequency cut to whole hertz: "1050 Hz", for the points of a swept measurement,
        whose analysis frequencies carry no fraction worth reading. */
    juce::String wholeHz (double value);

    /** The Qs of a set of peaking bands: "Q 4.32" when they share one (to two decimals),
        "Q 1.77–4.32" from the lowest to the highest otherwise. */
    juce::String qRange (double lowest, double highest);
}
