#include "docs/ReportFormat.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Decay times and SNRs that were not measured print as no number (the report pages, the
// preview and the HTML page share these texts); seconds read " s" everywhere.
TEST (ReportFormat, DecayTimesAndSnrOnlyWhenMeasured)
{
    struct Case { float ms; const char* text; };
    const Case cases[] = { { 120.0f, "0.12 s" }, { 1234.5f, "1.23 s" }, { 0.0f, "—" }, { -3.0f, "—" },
                           { std::nanf (""), "—" }, { INFINITY, "—" } };
    for (const auto& c : cases)
        EXPECT_EQ (Report::decaySecondsText (c.ms), juce::String::fromUTF8 (c.text)) << c.ms;

    ChannelMeasurement m;
    m.snrDb = 21.14f;
    EXPECT_EQ (Report::snrText (m), "21.1 dB");
    m.clipped = true;
    EXPECT_EQ (Report::snrText (m), "21.1 dB") << "an overload's SNR is its own";
    m.noSignal = true;
    EXPECT_EQ (Report::snrText (m), juce::String::fromUTF8 ("—"));

    // Measured through the delays in the DSP: a change to them, kept within the precision.
    const auto u = [] (const char* t) { return juce::String::fromUTF8 (t); };
    EXPECT_EQ (Report::addedDelayText (0.003, false, "ref"), u ("유지"));
    EXPECT_EQ (Report::addedDelayText (0.049, false, "ref"), u ("유지"));
    EXPECT_EQ (Report::addedDelayText (0.0, true, "ref"), "ref");
    EXPECT_EQ (Report::addedDelayText (1.5, false, "ref"), u ("현재 값에 +1.50 ms"));

    // The distance is the shown change's: a kept delay has none.
    EXPECT_EQ (Report::addedDistanceText (0.003), u ("—"));
    EXPECT_EQ (Report::addedDistanceText (2.554), "+87.5 cm");   // 2.55 ms at 343 m/s
    EXPECT_EQ (Report::addedDistanceText (-0.5), u ("—"));
}
