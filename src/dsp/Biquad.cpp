/*
 * Supplies the third-octave centre table and runs a chain of second-order sections over a buffer
 * in place. Groups of four are copied into local states, stepped together for each sample and
 * written back; up to three sections left over then pass over the whole buffer one after another
 * through Biquad::process.
 */
#include "dsp/Biquad.h"

const std::vector<float>& isoThirdOctaveCentres()
{
    static const std::vector<float> centres { 20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f,
                                              125.0f, 160.0f, 200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f,
                                              800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f,
                                              4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f,
                                              16000.0f, 20000.0f };
    return centres;
}

namespace
{
    struct SectionState
    {
        float c0, c1, c2, d1, d2, x1, x2, y1, y2;

        explicit SectionState (const Biquad& b) noexcept
            : c0 (b.b0), c1 (b.b1), c2 (b.b2), d1 (b.a1), d2 (b.a2), x1 (b.x1), x2 (b.x2), y1 (b.y1), y2 (b.y2) {}

        inline float step (float x) noexcept
        {
            const float y = c0 * x + c1 * x1 + c2 * x2 - d1 * y1 - d2 * y2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }

        void storeInto (Biquad& b) const noexcept
        {
            b.x1 = x1; b.x2 = x2; b.y1 = y1; b.y2 = y2;
        }
    };
}

// The pointers within a group of four must be distinct: each SectionState works on its own copy,
// so a section listed twice would lose one of its histories on write-back. With count 6, sections
// 0 to 3 run interleaved, then 4 and 5 in turn.
void processCascade (Biquad* const* sections, int count, float* samples, int numSamples) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        SectionState s0 (*sections[k]), s1 (*sections[k + 1]), s2 (*sections[k + 2]), s3 (*sections[k + 3]);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = s3.step (s2.step (s1.step (s0.step (samples[i]))));

        s0.storeInto (*sections[k]);
        s1.storeInto (*sections[k + 1]);
        s2.storeInto (*sections[k + 2]);
        s3.storeInto (*sections[k + 3]);
    }

    for (; k < count; ++k)
        sections[k]->process (samples, numSamples);
}
