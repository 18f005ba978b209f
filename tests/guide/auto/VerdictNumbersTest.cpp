/*
 * Pins the exact text that AutoFlow's number formatters give at values where rounding, sign and
 * range are easy to get wrong. Each case compares the whole string. The formatters agree that a
 * value which is not finite becomes a dash, but they treat the sign of small negative values
 * differently.
 */
#include "guide/auto/VerdictNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const juce::String dash = juce::String::fromUTF8 ("—");
}

TEST (VerdictNumbers, FixedDecimalsRoundHalfUpOnTheMagnitude)
{
    // 9.999 shows the carry into a new digit: 999.9 hundredths round to 1000, so the text grows to
    // 10.00. Negative zero does not compare below zero, hence no sign.
    const struct { double value; int decimals; const char* expected; } cases[] = {
        { 48.0, 1, "48.0" },
        { 34.3f, 1, "34.3" },           // a float slightly below its decimal
        { 0.25, 1, "0.3" },
        { -0.25, 1, "-0.3" },           // magnitude rounded, sign put back
        { -0.01, 1, "-0.0" },           // every negative value keeps its sign
        { -0.0, 1, "0.0" },
        { 0.0, 2, "0.00" },
        { 0.05, 2, "0.05" },
        { 1.0, 2, "1.00" },
        { 9.999, 2, "10.00" },
        { 3.0, 0, "3" },
        { 12345.678, 2, "12345.68" },
        { 1.0e20, 1, "100000000000000000000.0" },   // beyond any integer type
        { -std::ldexp (1.0, 127), 2, "-170141183460469231731687303715884105728.00" },
        { notANumber, 1, "—" },
        { infinity, 2, "—" },
        { -infinity, 1, "—" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoFlow::formatFixed (c.value, c.decimals), juce::String::fromUTF8 (c.expected))
            << c.value << " / " << c.decimals;
}

TEST (VerdictNumbers, RoundedTruncatedAndGeneralForms)
{
    EXPECT_EQ (AutoFlow::formatRounded (64.6), "65");
    EXPECT_EQ (AutoFlow::formatRounded (2.5), "3");
    EXPECT_EQ (AutoFlow::formatRounded (-2.5), "-3");
    // The sign goes once the result is zero, unlike formatFixed, which writes -0.01 as -0.0.
    EXPECT_EQ (AutoFlow::formatRounded (-0.3), "0");
    EXPECT_EQ (AutoFlow::formatRounded (1.0e30), "1000000000000000019884624838656");
    EXPECT_EQ (AutoFlow::formatRounded (notANumber), dash);

    EXPECT_EQ (AutoFlow::formatTruncated (80.9), "80");
    EXPECT_EQ (AutoFlow::formatTruncated (-80.9), "-80");
    EXPECT_EQ (AutoFlow::formatTruncated (infinity), dash);

    EXPECT_EQ (AutoFlow::formatGeneral (1000.0), "1000");
    EXPECT_EQ (AutoFlow::formatGeneral (2.5), "2.5");
    // Six significant digits: 1234567 becomes 1.23457 with an exponent, while 80.9f, about
    // 80.9000015, loses its float error.
    EXPECT_EQ (AutoFlow::formatGeneral (1234567.0), "1.23457e+06");
    EXPECT_EQ (AutoFlow::formatGeneral (80.9f), "80.9");
    EXPECT_EQ (AutoFlow::formatGeneral (0.0001), "0.0001");
    EXPECT_EQ (AutoFlow::formatGeneral (notANumber), dash);
}
