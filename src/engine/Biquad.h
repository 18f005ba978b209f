#pragma once

#include <vector>

/** One second-order section, direct form I, all in float. Default: identity. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void process (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            samples[i] = y;
        }
    }

    bool isIdentity() const noexcept { return b0 == 1.0f && b1 == 0.0f; }
    void resetState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
};

/** One parametric band. */
struct PeqBand
{
    float hz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
};

/** The 31 ISO third-octave centres from 20 Hz to 20 kHz. */
const std::vector<float>& isoThirdOctaveCentres();
