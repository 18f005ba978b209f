/*
 * Pins the text shown for frequencies, decibels and fixed-decimal numbers by comparing each
 * formatter's result with a literal string.
 */
#include "model/DisplayNumbers.h"

#include <gtest/gtest.h>

#include <limits>

TEST (DisplayNumbers, FrequenciesReadAsPeopleWriteThem)
{
    // Three significant digits, with the unit picked after rounding: 999.6 rounds to 1000 and
    // reads "1 kHz", while 999.4 stays "999 Hz".
    const std::pair<double, const char*> cases[] = {
        { 20.0, "20 Hz" },      { 31.5, "31.5 Hz" },     { 99.96, "100 Hz" },    { 116.452, "116 Hz" },
        { 999.4, "999 Hz" },    { 999.6, "1 kHz" },      { 1000.0, "1 kHz" },    { 1250.0, "1.25 kHz" },
        { 3150.0, "3.15 kHz" }, { 3149.2, "3.15 kHz" },  { 9996.0, "10 kHz" },   { 12500.0, "12.5 kHz" },
        { 20000.0, "20 kHz" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (DisplayNumbers::hz (hz), juce::String::fromUTF8 (text)) << hz;
}

TEST (DisplayNumbers, DecibelsAndFixedDecimals)
{
    EXPECT_EQ (DisplayNumbers::db (-22.3836), "-22.4 dB");
    EXPECT_EQ (DisplayNumbers::db (-5.71159), "-5.7 dB");
    EXPECT_EQ (DisplayNumbers::db (-0.04), "0.0 dB");   // no "-0.0"
    EXPECT_EQ (DisplayNumbers::db (3.0, 0), "3 dB");
    // 0.125 is exact in binary, so this is a true tie, rounded away from zero.
    EXPECT_EQ (DisplayNumbers::fixed (0.125, 2), "0.13");
    EXPECT_EQ (DisplayNumbers::fixed (std::numeric_limits<double>::quiet_NaN(), 1), juce::String::fromUTF8 ("—"));
}
