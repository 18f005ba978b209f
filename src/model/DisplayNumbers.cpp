/*
 * Turns doubles into display text with units. The rounding sits in fixed, which db, hz and qRange
 * build on, so its dash for a non-finite value reaches their text too; wholeHz cuts toward zero
 * instead and goes its own way. The functions share no state.
 */
#include "model/DisplayNumbers.h"

#include <cmath>

namespace DisplayNumbers
{
    namespace
    {
        juce::String withoutTrailingZeros (juce::String text)
        {
            // Without this check a whole number would lose real digits: "100" would become "1".
            if (! text.containsChar ('.'))
                return text;
            while (text.endsWithChar ('0'))
                text = text.dropLastCharacters (1);
            return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
        }
    }

    juce::String fixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return juce::String::fromUTF8 ("—");
        // juce::String (double, 0) would write the general form ("12.3906"), not a whole number.
        if (decimals <= 0)
            return juce::String ((juce::int64) std::llround (value));
        const double scale = std::pow (10.0, decimals);
        // The comparison also matches negative zero: -0.04 at one decimal rounds to -0.0 and is
        // replaced by plain 0.0.
        const double rounded = std::round (value * scale) / scale;
        // juce::String (double, n) formats without the process locale.
        return juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
    }

    juce::String db (double value, int decimals)
    {
        return fixed (value, decimals) + " dB";
    }

    juce::String wholeHz (double value)
    {
        if (! std::isfinite (value))
            return juce::String::fromUTF8 ("— Hz");
        return juce::String ((juce::int64) std::trunc (value)) + " Hz";
    }

    juce::String hz (double value)
    {
        if (! std::isfinite (value))
            return juce::String::fromUTF8 ("— Hz");
        const double a = std::abs (value);
        // The range is chosen on the rounded value, so 99.7 reads "100 Hz" and 999.6 moves on to
        // "1 kHz".
        if (std::round (a) < 100.0)
            return withoutTrailingZeros (fixed (value, 1)) + " Hz";
        if (std::round (a) < 1000.0)
            return fixed (value, 0) + " Hz";
        const double k = value / 1000.0;
        // The limits sit where rounding would add a digit: 9.996 takes one decimal and reads "10",
        // not two.
        const int decimals = std::abs (k) < 9.995 ? 2 : std::abs (k) < 99.95 ? 1 : 0;
        return withoutTrailingZeros (fixed (k, decimals)) + " kHz";
    }

    juce::String qRange (double lowest, double highest)
    {
        const auto low = fixed (lowest, 2), high = fixed (highest, 2);
        return low == high ? "Q " + low : "Q " + low + juce::String::fromUTF8 ("–") + high;
    }
}
