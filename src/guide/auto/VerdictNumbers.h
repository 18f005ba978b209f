#pragma once

#include <juce_core/juce_core.h>

/** The number forms of the AUTO verdict texts. Locale-independent ("." always); numbers
    from a loaded session may be NaN, infinite or huge, so every form is defined for every
    double and shows a value that is not finite as notFiniteText. */
namespace AutoFlow
{
    /** "—": what a verdict shows in place of a value that is not finite. */
    juce::String notFiniteText();

    /** |value| × 10^decimals plus one half, cut to an integer, written with that many
        decimals; a minus sign in front of every negative value, also when the digits are
        all zero (-0.01 with one decimal reads "-0.0"). */
    juce::String formatFixed (double value, int decimals);

    /** Nearest integer, halves away from zero. */
    juce::String formatRounded (double value);

    /** Integer part (cut towards zero). */
    juce::String formatTruncated (double value);

    /** Up to six significant digits, no trailing zeros, exponent only where needed
        (1000 reads "1000", 1234567 reads "1.23457e+06"). */
    juce::String formatGeneral (double value);
}
