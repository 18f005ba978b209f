/*
 * Fills in points between samples by weighing up to 32 neighbouring samples with a precomputed
 * windowed-sinc table. Both public overloads go to one template, which copies each sample through
 * and appends seven interpolated points, so output index m lies at sample from + m / 8. The table
 * is built on the first call that needs it and is only read after that.
 */
#include "dsp/BetweenSamples.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace BetweenSamples
{
    namespace
    {
        // Sixteen samples either side under a Blackman window: the interpolation is flat
        // within a few thousandths up to 0.4 of the sample rate.
        constexpr int halfTaps = 16;

        using Kernel = std::array<std::array<double, 2 * halfTaps>, pointsPerSample>;

        const Kernel& kernel()
        {
            static const Kernel table = []
            {
                Kernel k {};
                const double pi = 3.14159265358979323846;
                // Row 0 stays zero and unread, since a point on a sample is copied. Starting at 1
                // also keeps x off whole numbers, so the sinc below never divides by zero.
                for (int f = 1; f < pointsPerSample; ++f)
                {
                    const double frac = (double) f / pointsPerSample;
                    for (int j = 0; j < 2 * halfTaps; ++j)
                    {
                        // Tap j weighs the sample at offset (j - halfTaps + 1) from the one before the point.
                        const double x = frac - (double) (j - halfTaps + 1);
                        const double sinc = std::sin (pi * x) / (pi * x);
                        const double w = 0.42 + 0.5 * std::cos (pi * x / halfTaps) + 0.08 * std::cos (2.0 * pi * x / halfTaps);
                        k[(size_t) f][(size_t) j] = sinc * w;
                    }
                }
                return k;
            }();
            return table;
        }

        template <typename Sample>
        std::vector<double> read (const std::vector<Sample>& h, std::size_t from, std::size_t to)
        {
            to = std::min (to, h.size());
            if (from >= to)
                return {};
            const auto& k = kernel();
            // Signed, because the taps reach before the start: at i = 0, tap 0 gives n = -15,
            // which an unsigned index would wrap.
            const auto size = (long long) h.size();
            std::vector<double> out;
            out.reserve ((to - from) * (size_t) pointsPerSample);
            for (auto i = (long long) from; i < (long long) to; ++i)
            {
                out.push_back ((double) h[(size_t) i]);
                for (int f = 1; f < pointsPerSample; ++f)
                {
                    double v = 0.0;
                    // For i = 100 the taps cover samples 85 to 116.
                    for (int j = 0; j < 2 * halfTaps; ++j)
                        if (const auto n = i + j - halfTaps + 1; n >= 0 && n < size)
                            v += (double) h[(size_t) n] * k[(size_t) f][(size_t) j];
                    out.push_back (v);
                }
            }
            return out;
        }
    }

    std::vector<double> upsampled (const std::vector<float>& h, std::size_t from, std::size_t to)
    {
        return read (h, from, to);
    }

    std::vector<double> upsampled (const std::vector<double>& h, std::size_t from, std::size_t to)
    {
        return read (h, from, to);
    }
}
