#include "model/SafeNumbers.h"

#include "model/TextChars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace SafeNumbers
{
int toInt (double value, int low, int high, int ifNaN) noexcept
{
    if (std::isnan (value))
        return ifNaN;
    return (int) std::clamp (value, (double) low, (double) high);
}

bool jsonLiteralReadable (const char* begin, const char* end) noexcept
{
    if (begin < end && (*begin == '-' || *begin == '+'))
        ++begin;
    if (begin >= end)
        return false;

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto significantDigits = [&] (const char* from, const char* to) {
        const auto* first = std::find_if (from, to, [] (char c) { return c != '0'; });
        return std::make_pair (first, (long) (to - first));
    };

    if (std::all_of (begin, end, isDigit))
    {
        // A plain integer is accumulated in 64 bits: at most 9223372036854775807.
        const auto [first, digits] = significantDigits (begin, end);
        return digits < 19 || (digits == 19 && std::string (first, end) <= "9223372036854775807");
    }

    // The exponent is accumulated in an int: nine digits at most. Beyond a double's range
    // the reader gives infinity or zero, which is safe.
    const auto* e = std::find_if (begin, end, [] (char c) { return c == 'e' || c == 'E'; });
    if (e == end)
        return true;
    const auto* digitsStart = e + 1;
    if (digitsStart < end && (*digitsStart == '-' || *digitsStart == '+'))
        ++digitsStart;
    if (! std::all_of (digitsStart, end, isDigit))
        return false;
    return significantDigits (digitsStart, end).second <= 9;
}

namespace
{
    /** The value of a normalised decimal literal ("-12.5e-3"), correctly rounded; beyond
        the range of a double it is infinity (too large) or zero (too small), signed. */
    double decimalValue (const std::string& literal)
    {
        double value = 0.0;
        const auto* begin = literal.data();
        const auto* end = begin + literal.size();
        const auto result = std::from_chars (begin, end, value);
        if (result.ec == std::errc())
            return value;

        const bool negative = literal[0] == '-';
        const auto e = literal.find_first_of ("eE");
        const auto mantissa = literal.substr (negative ? 1 : 0, e == std::string::npos ? std::string::npos : e - (negative ? 1 : 0));
        const auto point = std::min (mantissa.find ('.'), mantissa.size());
        const auto firstNonZero = mantissa.find_first_not_of ("0.");
        // The decimal order of magnitude of the mantissa, then of the whole literal.
        long long order = firstNonZero == std::string::npos ? 0
                        : firstNonZero < point ? (long long) (point - firstNonZero)
                                               : -(long long) (firstNonZero - point - 1);
        if (e != std::string::npos)
        {
            long long exponent = 0;
            const bool negativeExponent = e + 1 < literal.size() && literal[e + 1] == '-';
            for (auto i = e + 1; i < literal.size(); ++i)
                if (literal[i] >= '0' && literal[i] <= '9')
                    exponent = std::min (exponent * 10 + (literal[i] - '0'), 1000000000000LL);
            order += negativeExponent ? -exponent : exponent;
        }
        const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
}

bool parseLeading (const juce::String& text, double& out)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && TextChars::isWhitespace (*p))
        ++p;

    std::string literal;
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    if (*p == '-' || *p == '+')
        literal += (char) p.getAndAdvance();

    // The words JUCE's reader takes, with their meaning.
    const auto rest = juce::String (p);
    if (rest.startsWithIgnoreCase ("nan"))
    {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (rest.startsWithIgnoreCase ("inf"))
    {
        out = literal == "-" ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }

    int mantissaDigits = 0;
    while (isDigit (*p))
        literal += (char) p.getAndAdvance(), ++mantissaDigits;
    if (*p == '.')
    {
        literal += (char) p.getAndAdvance();
        while (isDigit (*p))
            literal += (char) p.getAndAdvance(), ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p;
        std::string exponent (1, 'e');
        ++q;
        if (*q == '-' || *q == '+')
            exponent += (char) q.getAndAdvance();
        if (isDigit (*q))
        {
            while (isDigit (*q))
                exponent += (char) q.getAndAdvance();
            literal += exponent;
        }
    }

    // from_chars takes no "+" and no bare trailing ".".
    if (literal[0] == '+')
        literal.erase (0, 1);
    const auto point = literal.find ('.');
    if (point != std::string::npos && (point + 1 == literal.size() || ! isDigit ((juce::juce_wchar) literal[point + 1])))
        literal.insert (point + 1, "0");
    if (point == 0 || (point == 1 && literal[0] == '-'))
        literal.insert (point, "0");

    out = decimalValue (literal);
    return true;
}

double leadingOr (const juce::String& text, double fallback)
{
    double value = fallback;
    return parseLeading (text, value) ? value : fallback;
}
}
