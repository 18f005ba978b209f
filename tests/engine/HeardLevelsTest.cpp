#include "engine/HeardLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /** A constant of @p rmsDb dBFS (a constant's RMS is its magnitude), in blocks of @p block. */
    void hear (HeardLevels& heard, double seconds, float rmsDb, int block = 480)
    {
        std::vector<float> samples ((size_t) block, std::pow (10.0f, rmsDb / 20.0f));
        for (int done = 0; done < (int) (seconds * 48000.0); done += block)
            heard.push (samples.data(), block);
    }
}

// Half-second levels and the quietest of the last five minutes, whatever the block size:
// a source that began a while ago stands above the quiet heard before it, and once the
// quiet has left the five minutes the source is all there is to compare with.
TEST (HeardLevels, LatestAndQuietestOfTheLastMinutes)
{
    for (int block : { 480, 512, 37, 30000 })
    {
        HeardLevels heard;
        heard.reset (48000.0);
        hear (heard, 0.5, -78.0f, block);
        EXPECT_FALSE (heard.reading().known) << "one window only: " << block;
        hear (heard, 1.0, -78.0f, block);
        hear (heard, 3.0, -20.0f, block);
        const auto r = heard.reading();
        ASSERT_TRUE (r.known) << block;
        EXPECT_NEAR (r.latestDb, -20.0f, 0.01f) << block;
        EXPECT_NEAR (r.quietestDb, -78.0f, 0.01f) << block;
        EXPECT_NEAR (r.riseDb(), 58.0f, 0.02f) << block;
    }

    HeardLevels heard;
    heard.reset (48000.0);
    hear (heard, 2.0, -78.0f, 4800);
    hear (heard, 300.0, -20.0f, 4800);
    EXPECT_NEAR (heard.reading().riseDb(), 0.0f, 0.01f);

    // Digital silence (no microphone yet, a muted input) is no background: the quiet the
    // cabin's noise makes is, or nothing would ever rise above the background again.
    heard.reset (48000.0);
    hear (heard, 2.0, -300.0f);
    EXPECT_FALSE (heard.reading().known);
    hear (heard, 1.0, -78.0f);
    hear (heard, 1.0, -20.0f);
    hear (heard, 2.0, -300.0f);
    EXPECT_NEAR (heard.reading().quietestDb, -78.0f, 0.01f);
    EXPECT_LT (heard.reading().riseDb(), 0.0f) << "silence now stands above nothing";

    heard.reset (44100.0);
    EXPECT_FALSE (heard.reading().known);
    EXPECT_EQ (heard.reading().riseDb(), 0.0f);
    heard.push (nullptr, 100);
}
