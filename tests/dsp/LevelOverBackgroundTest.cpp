#include "dsp/LevelOverBackground.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    double power (double db) { return std::pow (10.0, db / 10.0); }
}

// Powers add: a speaker of known level over a known background is heard at their sum, and
// read back at its own level where it stands clear; closer than that it is no level, but is
// told apart from the background alone.
TEST (LevelOverBackground, TakesTheBackgroundsPowerOff)
{
    struct Case { double speakerDb, backgroundDb; bool clear, heard; };
    const Case cases[] = {
        { -40.0, -200.0, true, true },   // a silent car
        { -40.0, -60.0, true, true },    // a parked car: 0.04 dB of it in what was heard
        { -40.0, -45.0, true, true },    // 5 dB over the noise: heard at 6.2 dB over it
        { -40.0, -41.0, false, true },   // heard 3.5 dB over it: something plays, no level
        { -45.0, -40.0, false, true },   // 5 dB under it: 1.2 dB more, heard
        { -60.0, -17.0, false, false },  // an idling engine over a level-match speaker
    };
    for (const auto& c : cases)
    {
        const float heard = (float) (10.0 * std::log10 (power (c.speakerDb) + power (c.backgroundDb)));
        const auto r = LevelOverBackground::speakerLevel (heard, (float) c.backgroundDb, true);
        SCOPED_TRACE (juce::String (c.speakerDb) + " over " + juce::String (c.backgroundDb));
        EXPECT_EQ (r.clear, c.clear);
        EXPECT_EQ (r.heard, c.heard);
        EXPECT_NEAR (r.levelDb, c.clear ? c.speakerDb : -120.0, 0.01);
    }

    // Without a background known, what was heard is the level; nothing heard is none.
    EXPECT_EQ (LevelOverBackground::speakerLevel (-33.0f, 0.0f, false).levelDb, -33.0f);
    EXPECT_TRUE (LevelOverBackground::speakerLevel (-33.0f, 0.0f, false).clear);
    EXPECT_FALSE (LevelOverBackground::speakerLevel (-120.0f, -60.0f, true).heard);
    EXPECT_FALSE (LevelOverBackground::speakerLevel (std::nanf (""), -60.0f, true).clear);
}
