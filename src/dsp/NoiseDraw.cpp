#include "dsp/NoiseDraw.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace NoiseDraw
{
    std::vector<float> like (const std::vector<float>& quiet, std::size_t length, std::int64_t seed)
    {
        std::vector<float> out (length, 0.0f);
        constexpr std::size_t longestPiece = 960, shortestPiece = 64;
        const std::size_t piece = std::min (quiet.size(), longestPiece) & ~(std::size_t) 1;
        if (piece < shortestPiece || length == 0)
            return out;

        // Square roots of a periodic Hann window: overlapped by half, their squares sum to
        // one, so independent pieces keep the noise's power.
        std::vector<float> window (piece);
        for (std::size_t i = 0; i < piece; ++i)
            window[i] = (float) std::sqrt (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) piece));

        juce::Random random ((juce::int64) seed);
        const std::size_t hop = piece / 2;
        const int places = (int) (quiet.size() - piece + 1);
        // The first piece starts half a piece before the draw, so every sample lies under two.
        for (std::size_t start = 0; start < length + hop; start += hop)
        {
            const auto from = (std::size_t) random.nextInt (places);
            const float sign = random.nextBool() ? 1.0f : -1.0f;
            for (std::size_t i = 0; i < piece; ++i)
                if (start + i >= hop && start + i - hop < length)
                    out[start + i - hop] += sign * window[i] * quiet[from + i];
        }
        return out;
    }
}
