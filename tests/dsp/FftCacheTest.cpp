#include "dsp/FftCache.h"
#include "dsp/FftPreparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

// One shared transform serves concurrent callers with the results it gives one caller
// alone, while other threads plan transforms of their own (ours and JUCE's) meanwhile.
TEST (FftCache, SharedTransformsAreSafeAcrossThreads)
{
    EXPECT_EQ (&cachedFft (12), &cachedFft (12));
    EXPECT_EQ (cachedFft (12).getSize(), 4096);

    const auto inputs = [] (int t, int round)
    {
        juce::Random random (t * 1000 + round + 1);
        std::vector<float> data (8192, 0.0f);
        for (int i = 0; i < 4096; ++i)
            data[(size_t) i] = random.nextFloat() - 0.5f;
        return data;
    };

    constexpr int threadCount = 4, rounds = 50;
    std::vector<std::vector<float>> expected;
    for (int t = 0; t < threadCount; ++t)
        for (int round = 0; round < rounds; ++round)
        {
            auto data = inputs (t, round);
            cachedFft (12).performRealOnlyForwardTransform (data.data(), true);
            expected.push_back (std::move (data));
        }

    std::vector<std::thread> threads;
    std::vector<int> mismatches (threadCount, 0), roundTripErrors (threadCount, 0);
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < rounds; ++round)
            {
                auto shared = inputs (t, round);
                cachedFft (12).performRealOnlyForwardTransform (shared.data(), true);
                if (! std::equal (shared.begin(), shared.begin() + 4098, expected[(size_t) (t * rounds + round)].begin()))
                    ++mismatches[(size_t) t];

                if (round % 10 == 0)
                {
                    // Planning at the same time on every thread.
                    const int order = 6 + (t + round / 10) % 5;
                    const RealFft own (order);
                    const juce::dsp::FFT juceOwn (order);
                    auto data = inputs (t, round);
                    data.resize (2 * (size_t) own.getSize());
                    auto original = data;
                    own.performRealOnlyForwardTransform (data.data(), true);
                    own.performRealOnlyInverseTransform (data.data());
                    juceOwn.performRealOnlyForwardTransform (original.data(), true);
                    juceOwn.performRealOnlyInverseTransform (original.data());
                    for (int i = 0; i < own.getSize(); ++i)
                        if (std::abs (data[(size_t) i] - original[(size_t) i]) > 1.0e-5f)
                            ++roundTripErrors[(size_t) t];
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (mismatches, std::vector<int> (threadCount, 0));
    EXPECT_EQ (roundTripErrors, std::vector<int> (threadCount, 0));
}

// Sizes planned on the background thread are the very transforms callers get, whether the
// caller comes before, during or after that planning, and give a fresh transform's results.
TEST (FftCache, BackgroundPreparationServesTheSharedTransforms)
{
    for (int order : { 0, 31, -4 })   // out of range: ignored, nothing to wait for
        FftPreparation::prepareInBackground (order);

    for (int order = 9; order <= 13; ++order)
        FftPreparation::prepareInBackground (order);

    for (int order = 13; order >= 9; --order)
    {
        const auto& shared = cachedFft (order);
        const RealFft fresh (order);
        ASSERT_EQ (shared.getSize(), 1 << order);

        std::vector<float> a (2 * (size_t) shared.getSize(), 0.0f);
        juce::Random random (order);
        for (int i = 0; i < shared.getSize(); ++i)
            a[(size_t) i] = random.nextFloat() - 0.5f;
        auto b = a;
        shared.performRealOnlyForwardTransform (a.data(), true);
        fresh.performRealOnlyForwardTransform (b.data(), true);
        for (int i = 0; i <= shared.getSize() + 1; ++i)
            ASSERT_NEAR (a[(size_t) i], b[(size_t) i], 1.0e-6f * (float) shared.getSize()) << "order " << order << ", index " << i;
    }

    EXPECT_TRUE (FftPreparation::waitUntilPrepared (60000));
}

// A process whose first transform of ours is planned on one thread while another plans
// JUCE's transforms (as a test does beside an engine's background planning) survives it:
// the planner's lock and tables must be in place before that first plan. Run in a process
// of its own, in which nothing has planned yet.
TEST (FftCacheDeathTest, FirstPlansOfTheProcessOnTwoThreadsAtOnce)
{
    const auto style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        std::atomic<int> juceTransforms { 0 };
        std::atomic<bool> ours { false };
        std::thread planner ([&]
        {
            while (juceTransforms.load() == 0)
                std::this_thread::yield();
            for (int order = RealFft::largestMeasuredOrder; order > RealFft::largestMeasuredOrder - 4; --order)
                const RealFft fft (order);
            ours = true;
        });
        for (int made = 0; ! ours.load() || made < 4; ++made)
        {
            const juce::dsp::FFT fft (12 + made % 4);
            juceTransforms = made + 1;
        }
        planner.join();
        std::_Exit (0);
    }, ::testing::ExitedWithCode (0), "");
    GTEST_FLAG_SET (death_test_style, style);
}
