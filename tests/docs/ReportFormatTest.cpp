#include "docs/ReportFormat.h"

#include <gtest/gtest.h>

TEST (ReportFormat, ReportDate)
{
    const auto now = juce::Time (2026, 2, 4, 5, 6, 7, 89, false);   // local time
    const struct { const char* createdAt; const char* shown; } cases[] = {
        { "", "2026-03-04 05:06" },
        { "2025-11-30T23:59:58.123+09:00", "2025-11-30 23:59" },
        { "2025-11-30T23:59Z", "2025-11-30 23:59" },
        { "2025-11-30", "2025-11-30" },               // no time: as it stands
        { "2025-11-30T23:5", "2025-11-30T23:5" },     // too short a time
        { "2025-1-30T23:59:58", "2025-1-30T23:59:58" },
        { "어제 저녁", "어제 저녁" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Report::reportDate (juce::String::fromUTF8 (c.createdAt), now), juce::String::fromUTF8 (c.shown)) << c.createdAt;
}

TEST (ReportFormat, Numbers)
{
    EXPECT_EQ (Report::fixed (1.0 / 3.0, 2), "0.33");
    EXPECT_EQ (Report::fixed (-20.0, 1), "-20.0");
    EXPECT_EQ (Report::integerPart (63.9), "63");
    EXPECT_EQ (Report::integerPart (-63.9), "-63");
    EXPECT_EQ (Report::integerPart (std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ (Report::latestArrivalMs ({}), -1.0e9);
}
