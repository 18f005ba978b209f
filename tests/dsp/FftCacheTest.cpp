#include "dsp/FftCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// One shared FFT object serves concurrent callers: each thread's transforms match those of
// an FFT object of its own.
TEST (FftCache, SharedTransformsAreSafeAcrossThreads)
{
    EXPECT_EQ (&cachedFft (12), &cachedFft (12));
    EXPECT_EQ (cachedFft (12).getSize(), 4096);

    std::vector<std::thread> threads;
    std::vector<int> mismatches (4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([t, &mismatches]
        {
            juce::Random random (t + 1);
            const juce::dsp::FFT own (12);
            for (int round = 0; round < 50; ++round)
            {
                std::vector<float> shared (8192, 0.0f);
                for (int i = 0; i < 4096; ++i)
                    shared[(size_t) i] = random.nextFloat() - 0.5f;
                auto mine = shared;
                cachedFft (12).performRealOnlyForwardTransform (shared.data(), true);
                own.performRealOnlyForwardTransform (mine.data(), true);
                if (! std::equal (shared.begin(), shared.begin() + 4098, mine.begin()))
                    ++mismatches[(size_t) t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (mismatches, std::vector<int> (4, 0));
}
