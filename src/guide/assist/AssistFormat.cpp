/*
 * Turns numbers into display text by formatting the magnitude alone and adding the sign
 * afterwards. This lets a typographic minus replace the ASCII hyphen, and the classic locale keeps
 * the decimal point a dot on every system. Non-finite values are replaced with the text shared
 * with AutoFlow.
 */
#include "guide/assist/Assist.h"
#include "guide/auto/VerdictNumbers.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace Assist
{
    // Built from its code point, so the encoding of the source file does not matter.
    const juce::String minusText = juce::String::charToString ((juce::juce_wchar) 0x2212);

    namespace
    {
        /** Fixed notation as the standard stream writes it, whatever the global locale. */
        std::string fixed (double nonNegative, int decimals)
        {
            std::ostringstream out;
            out.imbue (std::locale::classic());
            out.setf (std::ios::fixed, std::ios::floatfield);
            out.precision (decimals);
            out << nonNegative;
            return out.str();
        }

        /** Nearest integer, halves to the even neighbour, independent of the FPU mode. */
        double roundHalfEven (double x)
        {
            const double lower = std::floor (x);
            const double rest = x - lower;
            if (rest > 0.5) return lower + 1.0;
            if (rest < 0.5) return lower;
            // An exact half goes to the even side: 2.5 gives 2, 3.5 gives 4.
            return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
        }
    }

    juce::String formatAbs (double x, int decimals)
    {
        if (! std::isfinite (x))
            return AutoFlow::notFiniteText();

        const double magnitude = std::abs (x);
        // Whole numbers are rounded here first, so the stream has no rounding left to do.
        if (decimals <= 0)
            return fixed (roundHalfEven (magnitude), 0);
        return fixed (magnitude, juce::jmin (decimals, 9));
    }

    juce::String formatNumber (double x, int decimals)
    {
        const auto digits = formatAbs (x, decimals);
        // A small negative shown without decimals loses its minus: -0.4 reads 0.
        if (x < 0.0 && std::isfinite (x) && digits != "0")
            return minusText + digits;
        return digits;
    }

    juce::String formatSigned (double x, int decimals)
    {
        if (! std::isfinite (x))
            return AutoFlow::notFiniteText();
        // Zero takes the plus sign.
        return (x < 0.0 ? minusText : juce::String ("+")) + formatAbs (x, decimals);
    }

    juce::String formatSignedDb (double x, int decimals)
    {
        return formatSigned (x, decimals) + " dB";
    }

    juce::String formatMs (double x)
    {
        return formatNumber (x, 2) + " ms";
    }

    juce::String formatHz (double hz)
    {
        if (! std::isfinite (hz))
            return AutoFlow::notFiniteText() + " Hz";

        // The unrounded value picks the branch, so 999.6 reads 1000 Hz. 2500 reads 2.5 kHz, and
        // 12500 reads 12 kHz through the half-even rounding.
        if (hz >= 1000.0)
            return formatAbs (hz / 1000.0, hz < 10000.0 ? 1 : 0) + " kHz";

        // Differs from formatAbs on halves: 62.5 reads 63 Hz here.
        const double whole = std::round (hz);   // halves away from zero
        return (whole < 0.0 ? minusText : juce::String()) + fixed (std::abs (whole), 0) + " Hz";
    }
}
