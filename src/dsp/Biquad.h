#pragma once

#include <vector>

/** One second-order section, direct form I, all in float. Default: identity. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void process (float* samples, int count) noexcept
    {
        // Locals: the samples could alias the fields, which would force every state
        // update through memory. The arithmetic is the same, so the results are too.
        const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;

        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float y = c0 * x + c1 * sx1 + c2 * sx2 - d1 * sy1 - d2 * sy2;
            sx2 = sx1; sx1 = x;
            sy2 = sy1; sy1 = y;
            samples[i] = y;
        }

        x1 = sx1; x2 = sx2; y1 = sy1; y2 = sy2;
    }

    bool isIdentity() const noexcept { return b0 == 1.0f && b1 == 0.0f; }
    void resetState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    /** Takes the other section's coefficients and keeps this one's state. */
    void copyCoefficients (const Biquad& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
    }
};

/** Runs @p count sections in series over the samples, four at a time sample by sample:
    one section alone waits on its own previous output at every sample, while four in a
    row give the processor independent work to overlap. Each section does exactly the
    arithmetic of Biquad::process, so the output is bit for bit the same. */
void processCascade (Biquad* const* sections, int count, float* samples, int numSamples) noexcept;

/** One second-order section in double precision, direct form I (a0 normalised to 1).
    The default passes the signal unchanged. */
struct DoubleBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }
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
