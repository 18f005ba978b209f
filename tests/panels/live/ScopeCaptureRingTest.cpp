/*
 * Pushes blocks of samples into a fixed-capacity ring and checks that copyTo returns the newest
 * ones in time order, whether or not the ring has wrapped, and that reset forgets the old
 * contents.
 */
#include "panels/live/ScopeCaptureRing.h"

#include <gtest/gtest.h>

#include <numeric>

TEST (ScopeCaptureRing, KeepsTheNewestSamplesOldestFirst)
{
    struct Case { size_t capacity; std::vector<int> blocks; std::vector<float> expected; };
    const Case cases[] {
        { 4, { 5 }, { 2, 3, 4, 5 } },          // wrapped inside one block
        { 4, { 3 }, { 1, 2, 3 } },             // never wrapped: only what was pushed
        { 4, { 2, 2 }, { 1, 2, 3, 4 } },       // exactly full: the write position is back at 0
        { 4, { 3, 3 }, { 3, 4, 5, 6 } },       // wrapped across blocks
        { 3, { 10 }, { 8, 9, 10 } },           // a block longer than the ring
        { 0, { 5 }, {} },                      // inert
    };
    for (const auto& c : cases)
    {
        ScopeCaptureRing ring;
        ring.reset (c.capacity);
        // Samples count up from 1 across blocks, so the expected values name their positions:
        // blocks of 3 and 3 push 1 to 6, and a ring of 4 keeps 3 to 6.
        float next = 1.0f;
        for (int n : c.blocks)
        {
            std::vector<float> block ((size_t) n);
            std::iota (block.begin(), block.end(), next);
            next += (float) n;
            ring.push (block.data(), n);
        }
        // The leftover 99 shows that copyTo replaces the vector's contents, even when the ring has
        // nothing to give.
        std::vector<float> out { 99.0f };
        ring.copyTo (out);
        EXPECT_EQ (out, c.expected) << "capacity " << c.capacity;
    }
}

TEST (ScopeCaptureRing, ResetEmptiesTheRing)
{
    ScopeCaptureRing ring;
    ring.reset (4);
    const float samples[] { 1, 2, 3, 4, 5 };
    // Five samples wrap the ring of 4, so reset has to clear a moved write position too.
    ring.push (samples, 5);
    ring.reset (6);
    std::vector<float> out;
    ring.copyTo (out);
    EXPECT_TRUE (out.empty());
    EXPECT_EQ (ring.capacity(), 6u);
    ring.push (samples, 1);
    ring.copyTo (out);
    EXPECT_EQ (out, std::vector<float> { 1.0f });
}
