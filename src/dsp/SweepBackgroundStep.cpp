#include "dsp/SweepBackgroundStep.h"

#include "dsp/FftCache.h"
#include "dsp/SweepDsp.h"

#include <algorithm>
#include <cmath>

namespace SweepSteps
{
    Background backgroundLevel (const std::vector<float>& noise, double fs, float lowHz, float highHz)
    {
        Background b;
        if (noise.size() < 256 || ! (fs > 0.0) || ! std::isfinite (fs) || fs > 1.0e9)
            return b;

        double total = 0.0;
        for (auto v : noise)
            total += (double) v * v;
        if (! std::isfinite (total))
            return b;
        const auto dbfs = [] (double meanSquare) { return meanSquare > 1.0e-20 ? (float) (10.0 * std::log10 (meanSquare)) : -200.0f; };
        b.levelDbfs = dbfs (total / (double) noise.size());

        // A Hann-windowed spectrum of the whole stretch, summed between the corners
        // (Parseval): the window's own power is divided out again.
        const int order = std::min (SweepDsp::fftOrderAtLeast ((long long) noise.size()), 24);
        const size_t size = (size_t) 1 << order;
        const size_t used = std::min (noise.size(), size);
        std::vector<float> buffer (2 * size, 0.0f);
        constexpr double pi = 3.14159265358979323846;
        double windowPower = 0.0;
        for (size_t i = 0; i < used; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (used - 1));
            buffer[i] = (float) (w * noise[i]);
            windowPower += w * w;
        }
        cachedFft (order).performRealOnlyForwardTransform (buffer.data(), true);

        const double low = lowHz > 0.0f && std::isfinite (lowHz) ? (double) lowHz : 20.0;
        const double high = highHz > 0.0f && std::isfinite (highHz) ? (double) highHz : std::min (20000.0, 0.5 * fs);
        const double binHz = fs / (double) size;
        const auto first = (size_t) std::max (1.0, std::ceil (low / binHz));
        const auto last = std::min (size / 2, (size_t) std::floor (high / binHz));
        double band = 0.0;
        for (size_t k = first; k <= last; ++k)
            band += (k == size / 2 ? 1.0 : 2.0) * ((double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1]);
        if (windowPower > 0.0 && last >= first)
            b.bandLevelDbfs = dbfs (band / ((double) size * windowPower));
        return b;
    }

    std::optional<float> sweepOverBackgroundDb (const std::vector<float>& recording, size_t sweepLength, double fs)
    {
        if (! (fs > 0.0) || ! std::isfinite (fs) || fs > 1.0e9)
            return {};
        const auto tail = (size_t) (0.25 * fs);
        if (sweepLength < 256 || tail < 256 || recording.size() < sweepLength + tail)
            return {};
        const auto meanSquare = [&recording] (size_t from, size_t to)
        {
            double total = 0.0;
            for (size_t i = from; i < to; ++i)
                total += (double) recording[i] * recording[i];
            return total / (double) (to - from);
        };
        // The loudest stretch of the sweep, not its whole: a subwoofer or a tweeter plays a
        // few of its octaves, and what stands above the noise is the driver in its band.
        const auto stretch = (size_t) (0.04 * fs);
        double sweep = 0.0;
        for (size_t from = 0; from + stretch <= sweepLength; from += stretch / 2)
            sweep = std::max (sweep, meanSquare (from, from + stretch));
        const double noise = meanSquare (recording.size() - tail, recording.size());
        if (! std::isfinite (sweep) || ! std::isfinite (noise) || ! (sweep > 1.0e-20))
            return {};
        // A silent tail (a simulated car without noise) is as far below as a float can say.
        return (float) (10.0 * std::log10 (sweep / std::max (noise, sweep * 1.0e-20)));
    }
}
