#include "engine/EnergyAverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /** Pushes @p count samples of the constant @p value in blocks of @p block. */
    void feed (EnergyAverage& average, float value, int count, int block)
    {
        std::vector<float> samples ((size_t) block, value);
        for (int done = 0; done < count; done += block)
            average.push (samples.data(), std::min (block, count - done));
    }
}

// What sounded before a restart, and the settling time after it, are left out; every sample
// after that counts with equal weight, whatever the blocks' sizes and where they end.
TEST (EnergyAverage, AveragesTheEnergyAfterTheSettlingTime)
{
    for (int block : { 1, 7, 64, 500 })
    {
        EnergyAverage average;
        average.prepare (100, 1000.0);
        const auto run = average.latest();
        float db = 0.0f;
        double seconds = -1.0;

        feed (average, 1.0f, 100, block);     // the settling time: loud, not counted
        ASSERT_TRUE (average.read (run, db, seconds)) << block;
        EXPECT_EQ (seconds, 0.0) << "nothing counted yet, block " << block;

        feed (average, 0.5f, 50, block);
        feed (average, 0.25f, 150, block);
        ASSERT_TRUE (average.read (run, db, seconds));
        const double expected = 10.0 * std::log10 ((50 * 0.25 + 150 * 0.0625) / 200.0);
        EXPECT_NEAR (db, expected, 1e-4) << block;
        EXPECT_DOUBLE_EQ (seconds, 0.2) << block;
    }
}

// A restart's figure is never one the audio side has not begun: until the next block the
// old run's number reads nothing and the new one's reads nothing either; then the new one
// starts from its own settling time. A new device (prepare) is a new run as well.
TEST (EnergyAverage, ARestartReadsOnlyItsOwnFigure)
{
    EnergyAverage average;
    average.prepare (10, 100.0);
    feed (average, 1.0f, 110, 10);
    const auto first = average.latest();
    float db = 0.0f;
    double seconds = 0.0;
    ASSERT_TRUE (average.read (first, db, seconds));
    EXPECT_NEAR (db, 0.0f, 1e-5f);
    EXPECT_DOUBLE_EQ (seconds, 1.0);

    const auto second = average.restart();
    EXPECT_NE (second, first);
    EXPECT_FALSE (average.read (second, db, seconds)) << "the callback has not caught up";

    feed (average, 0.1f, 30, 10);
    EXPECT_FALSE (average.read (first, db, seconds));
    ASSERT_TRUE (average.read (second, db, seconds));
    EXPECT_NEAR (db, -20.0f, 1e-4f);
    EXPECT_DOUBLE_EQ (seconds, 0.2);

    average.prepare (10, 100.0);
    EXPECT_NE (average.latest(), second);
    EXPECT_FALSE (average.read (second, db, seconds));
    ASSERT_TRUE (average.read (average.latest(), db, seconds));
    EXPECT_EQ (seconds, 0.0);
}
