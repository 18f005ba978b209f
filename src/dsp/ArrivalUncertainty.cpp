#include "dsp/ArrivalUncertainty.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace SweepDsp
{
    namespace
    {
        /** A band whose top lies at or below this is a low driver's (a subwoofer's), whose
            broad lobe the noise moves smoothly. */
        constexpr float lowDriverTopHz = 500.0f;
    }

    float arrivalUncertaintyMs (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                                double maxDelaySec, float bandLowHz, float bandHighHz, const SweepArrival& arrival)
    {
        if (! arrival.found || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || impulse.empty())
            return 0.0f;

        // The same stretch the clarity and the polarity take the noise from: the second
        // harmonic of the shortest sweep lies further back.
        const int quietFirst = std::max (0, zeroDelayIndex - (int) (0.045 * sampleRate));
        const int quietEnd = std::max (0, zeroDelayIndex - (int) (0.001 * sampleRate));
        const int span = quietEnd - quietFirst;
        if (span < (int) (0.01 * sampleRate))
            return 0.0f;

        // Each stretch covers half the quiet span, centred on the arrival, tapered at its ends
        // so its edges add no click; the middle half is laid on at full strength.
        const int length = span / 2;
        const int centre = arrival.index;
        const int begin = centre - length / 2;
        std::vector<float> taper ((size_t) length, 1.0f);
        const int fade = length / 4;
        for (int j = 0; j < fade; ++j)
        {
            const float w = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::pi * (float) j / (float) fade));
            taper[(size_t) j] = w;
            taper[(size_t) (length - 1 - j)] = w;
        }

        auto work = impulse;
        const auto reading = [&] (int offset, float sign)
        {
            for (int j = 0; j < length; ++j)
                if (const int i = begin + j; i >= 0 && i < (int) work.size())
                    work[(size_t) i] = impulse[(size_t) i] + sign * taper[(size_t) j] * impulse[(size_t) (quietFirst + offset + j)];
            const auto moved = findArrival (work, zeroDelayIndex, sampleRate, maxDelaySec, bandLowHz, bandHighHz);
            return moved.found ? (double) moved.fine : (double) arrival.fine + (double) length;
        };

        constexpr int stretches = 16;
        std::array<double, stretches> shifts {};
        for (int s = 0; s < stretches; ++s)
        {
            const int offset = (span - length) * s / (stretches - 1);
            shifts[(size_t) s] = 0.5 * (reading (offset, 1.0f) - reading (offset, -1.0f));
        }

        if (bandHighHz > 0.0f && bandHighHz <= lowDriverTopHz)
        {
            double sumSquares = 0.0;
            for (const double shift : shifts)
                sumSquares += shift * shift;
            return (float) (3.0 * std::sqrt (sumSquares / stretches) * 1000.0 / sampleRate);
        }

        for (auto& shift : shifts)
            shift = std::abs (shift);
        std::sort (shifts.begin(), shifts.end());
        const double medianShift = 0.5 * (shifts[stretches / 2 - 1] + shifts[stretches / 2]);
        return (float) (1.4826 * medianShift * 1000.0 / sampleRate);
    }
}
