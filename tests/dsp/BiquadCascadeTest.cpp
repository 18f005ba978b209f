#include "dsp/Biquad.h"
#include "dsp/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

// Running sections four at a time, sample by sample, gives bit for bit what running each
// section over the whole block in turn gives, for any number of sections and any block
// split, with the states carried from block to block.
TEST (BiquadCascade, MatchesSectionBySectionExactly)
{
    struct Case { int sections; std::vector<int> blocks; };
    const Case cases[] = {
        { 0, { 64 } },
        { 1, { 1, 7, 300 } },
        { 3, { 512 } },
        { 4, { 1, 2, 3, 512 } },
        { 9, { 100, 1, 411 } },
        { 42, { 512, 512 } },
    };

    for (const auto& c : cases)
    {
        juce::Random random (c.sections + 5);
        std::vector<Biquad> plain ((size_t) c.sections);
        for (size_t i = 0; i < plain.size(); ++i)
        {
            if (i % 3 == 2)
                FilterDesign::cascade (&plain[i], 60.0f + 900.0f * random.nextFloat(), 12, 0, i % 2 == 0, 48000.0);
            else
                FilterDesign::peaking (plain[i], 20.0f + 15000.0f * random.nextFloat(), 12.0f * random.nextFloat() - 6.0f,
                                       0.5f + 4.0f * random.nextFloat(), 48000.0);
        }
        auto cascaded = plain;
        std::vector<Biquad*> pointers;
        for (auto& s : cascaded)
            pointers.push_back (&s);

        for (int length : c.blocks)
        {
            std::vector<float> block ((size_t) length);
            for (auto& v : block)
                v = random.nextFloat() - 0.5f;
            auto expected = block;
            for (auto& s : plain)
                s.process (expected.data(), length);

            processCascade (pointers.data(), (int) pointers.size(), block.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (block[(size_t) i], expected[(size_t) i]) << c.sections << " sections, sample " << i;
        }
        for (size_t i = 0; i < plain.size(); ++i)
        {
            EXPECT_EQ (cascaded[i].y1, plain[i].y1);
            EXPECT_EQ (cascaded[i].x2, plain[i].x2);
        }
    }
}
