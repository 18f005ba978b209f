/*
 * Writes doubles as text without passing through an integer type. Each form first turns away
 * values that are not finite. The fixed, rounded and truncated forms then split the sign from the
 * magnitude, so that wholeDigits gets only non-negative whole numbers, while the general form
 * leaves sign and notation to the stream.
 */
#include "guide/auto/VerdictNumbers.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace AutoFlow
{
    namespace
    {
        /** The digits of a non-negative whole number held in a double, however large:
            no integer cast, so no value is out of range. */
        std::string wholeDigits (double wholeValue)
        {
            std::ostringstream out;
            // Keeps the digit grouping of a global locale out of the digits, which formatFixed
            // later counts to place the point.
            out.imbue (std::locale::classic());
            // Fixed notation stops the stream from switching to an exponent: 1e20 comes out as 21
            // digits.
            out.setf (std::ios::fixed, std::ios::floatfield);
            out.precision (0);
            out << wholeValue;
            return out.str();
        }

        juce::String withSign (bool negative, const std::string& digits)
        {
            return juce::String (negative ? "-" : "") + juce::String (digits);
        }
    }

    juce::String notFiniteText()
    {
        return juce::String::fromUTF8 ("—");
    }

    juce::String formatFixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return notFiniteText();

        // At most 9 decimals and a magnitude below 1e17 keep the scaled value under 1e26.
        decimals = juce::jlimit (0, 9, decimals);
        const double magnitude = std::abs (value);
        std::string digits;

        // From 1e17 on a double holds no fraction, and scaling could overflow.
        if (magnitude >= 1.0e17)
        {
            digits = wholeDigits (magnitude);
            if (decimals > 0)
                digits += "." + std::string ((size_t) decimals, '0');
            return withSign (value < 0.0, digits);
        }

        // 3.14159 with two decimals becomes 314.159 + 0.5, cut to 314.
        digits = wholeDigits (std::floor (magnitude * std::pow (10.0, decimals) + 0.5));

        if (decimals > 0)
        {
            // Zeros in front guarantee a digit before the point: 0.05 with two decimals gives "5",
            // padded to "005", then "0.05".
            if (digits.size() < (size_t) decimals + 1)
                digits.insert (0, (size_t) decimals + 1 - digits.size(), '0');
            digits.insert (digits.size() - (size_t) decimals, ".");
        }

        return withSign (value < 0.0, digits);
    }

    juce::String formatRounded (double value)
    {
        if (! std::isfinite (value))
            return notFiniteText();

        // The sign is taken after rounding, so -0.4 reads "0", unlike in formatFixed.
        const double r = std::round (value);
        return withSign (r < 0.0, wholeDigits (std::abs (r)));
    }

    juce::String formatTruncated (double value)
    {
        if (! std::isfinite (value))
            return notFiniteText();

        const double t = std::trunc (value);
        return withSign (t < 0.0, wholeDigits (std::abs (t)));
    }

    juce::String formatGeneral (double value)
    {
        if (! std::isfinite (value))
            return notFiniteText();

        std::ostringstream out;
        out.imbue (std::locale::classic());
        out.precision (6);
        out << value;
        return juce::String (out.str());
    }
}
