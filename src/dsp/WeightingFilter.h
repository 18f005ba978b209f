#pragma once

#include "dsp/Biquad.h"

/** A, C or Z frequency weighting of a sound level meter: the analogue poles of the
    weighting curves (20.6, 107.7, 737.9 and 12194 Hz) taken to the sample rate by the
    bilinear transform and normalised to 0 dB at 1 kHz. A plain value type;
    a new filter (type Z) passes samples through unchanged. */
class WeightingFilter
{
public:
    enum Type { Z = 0, A = 1, C = 2 };

    /** Direct form I section in float, coefficients divided by a0. */
    using Section = Biquad;
    static constexpr int maxSections = 4;

    /** Replaces the sections for @p type at @p sampleRate and clears every state. Z, an
        unknown type or a rate of 0 or less leaves no section: a pass-through. */
    void design (int type, double sampleRate);

    /** Appends a section (coefficients divided by @p a0, stored as float), its state
        untouched. Ignored when four sections are in use or |a0| < 1e-30. */
    void addSection (double b0, double b1, double b2, double a0, double a1, double a2);

    float process (float x) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            auto& s = sections[i];
            const float y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1; s.x1 = x;
            s.y2 = s.y1; s.y1 = y;
            x = y;
        }
        return x;
    }

    /** The magnitude of the sections in use at a frequency, in dB (double precision). */
    double magnitudeDb (double frequencyHz, double sampleRate) const;

    int getType() const noexcept { return type; }
    int getNumSections() const noexcept { return count; }
    const Section& getSection (int index) const noexcept { return sections[index]; }

private:
    double magnitudeAt (double frequencyHz, double sampleRate) const;

    Section sections[maxSections];
    int count = 0;
    int type = Z;
};
