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

bool literalInRange (const char* begin, const char* end) noexcept
{
    if (begin < end && (*begin == '-' || *begin == '+'))
        ++begin;
    if (begin >= end)
        return false;

    const bool integer = std::all_of (begin, end, [] (char c) { return c >= '0' && c <= '9'; });
    if (integer)
    {
        // A plain integer is kept in 64 bits by JSON readers: at most 9223372036854775807.
        const auto* first = std::find_if (begin, end, [] (char c) { return c != '0'; });
        const auto digits = end - first;
        return digits < 19 || (digits == 19 && std::string (first, end) <= "9223372036854775807");
    }

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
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

    double value = 0.0;
    const auto result = std::from_chars (literal.data(), literal.data() + literal.size(), value);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return false;
    out = value;
    return true;
}

double leadingOr (const juce::String& text, double fallback)
{
    double value = fallback;
    return parseLeading (text, value) ? value : fallback;
}
}
