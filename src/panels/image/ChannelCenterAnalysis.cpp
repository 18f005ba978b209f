/*
 * Builds the test burst and turns recordings of it into numbers. analyse uses the burst as a
 * matched filter, so it must be given the same samples that were played and the rate they were
 * made for. The caller subtracts the arrivals of two passes, pairPosition maps that difference to
 * a place between left and right, and positionColour grades it. The functions share no state of
 * their own, so each result depends on its arguments alone.
 */
#include "panels/image/ChannelCenterAnalysis.h"

#include "dsp/FftCache.h"
#include "dsp/SweepDsp.h"
#include "panels/image/ImageTexts.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ChannelCenter
{
    std::vector<float> makeMatchedNoise (double fs)
    {
        const int m = std::max (1, (int) (0.6 * fs));
        std::vector<float> burst ((size_t) m);
        // The fixed seed yields identical samples for the same rate, which keeps separate passes
        // comparable. At 48000 Hz the burst is 28800 samples long.
        juce::Random random (7700112233LL);
        for (auto& s : burst)
            s = 0.85f * (2.0f * random.nextFloat() - 1.0f);

        const double pi = juce::MathConstants<double>::pi;
        const int d = std::max (1, (int) (0.004 * fs));
        // The gain starts at 0 and nears 1 at sample d; the second loop does the same backwards
        // from the last sample. Back-to-back repeats therefore join at zero instead of with a
        // step.
        for (int i = 0; i < std::min (d, m); ++i)
            burst[(size_t) i] *= (float) ((1.0 - std::cos (pi * i / d)) / 2.0);
        const int e = std::max (1, (int) (0.02 * fs));
        for (int i = 0; i < std::min (e, m); ++i)
            burst[(size_t) (m - 1 - i)] *= (float) ((1.0 - std::cos (pi * i / e)) / 2.0);
        return burst;
    }

    Arrival analyse (const std::vector<float>& recording, const std::vector<float>& burst, double fs)
    {
        Arrival arrival;
        const long long n = (long long) recording.size(), m = (long long) burst.size();
        if (n < m || m == 0 || fs <= 0.0)
            return arrival;

        // Room for n + m - 1 samples makes the circular product equal the linear correlation; with
        // less, the tail would wrap onto the early lags.
        const int order = SweepDsp::fftOrderAtLeast (n + m - 1);
        const long long N = 1LL << order;
        const auto& fft = cachedFft (order);

        std::vector<float> a ((size_t) (2 * N), 0.0f), b ((size_t) (2 * N), 0.0f), c ((size_t) (2 * N), 0.0f);
        std::copy (recording.begin(), recording.begin() + (std::ptrdiff_t) std::min (n, N), a.begin());
        // Reversing the burst turns convolution into correlation: an arrival delayed by D samples
        // peaks at index m - 1 + D.
        for (long long j = 0; j < m; ++j)
            b[(size_t) j] = burst[(size_t) (m - 1 - j)];
        fft.performRealOnlyForwardTransform (a.data(), false);
        fft.performRealOnlyForwardTransform (b.data(), false);
        for (long long k = 0; k < N / 2; ++k)
        {
            const float re = a[(size_t) (2 * k)] * b[(size_t) (2 * k)] - a[(size_t) (2 * k + 1)] * b[(size_t) (2 * k + 1)];
            const float im = a[(size_t) (2 * k)] * b[(size_t) (2 * k + 1)] + a[(size_t) (2 * k + 1)] * b[(size_t) (2 * k)];
            c[(size_t) (2 * k)] = re;
            c[(size_t) (2 * k + 1)] = im;
        }
        // The conjugate half of the product, which the inverse real transform reads.
        for (long long k = N / 2 + 1; k < N; ++k)
        {
            c[(size_t) (2 * k)] = c[(size_t) (2 * (N - k))];
            c[(size_t) (2 * k + 1)] = -c[(size_t) (2 * (N - k) + 1)];
        }
        fft.performRealOnlyInverseTransform (c.data());

        double lagSum = 0.0, magnitudeSum = 0.0;
        int found = 0;
        const long long window = std::max (1LL, (long long) (0.005 * fs));
        // Keeps clear of the first and last index, so g - 1 and g + 1 exist for the parabola
        // below.
        const auto clampIndex = [N] (long long v) { return v <= 0 ? 1LL : std::min (v, N - 2); };
        for (int k = 0; k < 3; ++k)
        {
            // At 48000 Hz the centres are 28799, 57599 and 86399, each searched 14400 samples
            // either way. A window lying wholly past the end collapses to one index and is
            // skipped.
            const long long centre = (m - 1) + k * m, half = m / 2;
            const long long lower = clampIndex (centre - half), upper = clampIndex (centre + half);
            if (lower >= upper)
                continue;
            long long g = lower;
            for (long long i = lower; i <= upper; ++i)
                if (std::abs (c[(size_t) i]) > std::abs (c[(size_t) g]))
                    g = i;
            const double y0 = std::abs (c[(size_t) (g - 1)]), y1 = std::abs (c[(size_t) g]), y2 = std::abs (c[(size_t) (g + 1)]);

            // Noise correlates with the burst too, and its largest value is found as surely:
            // only a peak well clear of the rest of the window is an arrival.
            double rest = 0.0;
            long long restCount = 0;
            for (long long i = lower; i <= upper; ++i)
                if (i < g - window || i > g + window)
                {
                    rest += (double) c[(size_t) i] * c[(size_t) i];
                    ++restCount;
                }
            // 24 dB means a peak about 15.8 times the RMS of the rest. Testing y1 first makes
            // silence count as no signal, and one failing repeat rejects the whole pass.
            if (restCount > 0 && ! (y1 > 0.0 && 20.0 * std::log10 (y1 / std::sqrt (rest / (double) restCount + 1e-300)) >= minimumPeakToRestDb))
            {
                arrival.noSignal = true;
                return arrival;
            }

            const double den = y0 - 2.0 * y1 + y2;
            // Heights 0.6, 1.0 and 0.8 give den = -0.6 and a shift of 0.5 * -0.2 / -0.6 = 0.17
            // samples towards the larger neighbour. A nearly flat top keeps the whole index.
            const double peak = std::abs (den) <= 1e-12 ? (double) g : g + 0.5 * (y0 - y2) / den;
            lagSum += peak - (double) centre;

            // The level is the energy of the correlation near its peak: the peak sample alone
            // reads up to 4 dB low for an arrival between two samples of a broadband path.
            double energy = 0.0;
            for (long long i = std::max (0LL, g - window); i <= std::min (N - 1, g + window); ++i)
                energy += (double) c[(size_t) i] * c[(size_t) i];
            magnitudeSum += std::sqrt (energy);
            ++found;
        }
        if (found == 0)
            return arrival;

        arrival.valid = true;
        arrival.delayMs = (float) (lagSum / found * 1000.0 / fs);
        // The floor of 1e-9 limits the level to -180 dB, so the logarithm never sees 0.
        arrival.levelDb = (float) (20.0 * std::log10 (std::max (magnitudeSum / found, 1e-9)));
        return arrival;
    }

    float pairPosition (const PairResult& r)
    {
        // A left side 0.35 ms later and 3 dB louder gives 0.5 - 0.3 = 0.2: lateness pushes the
        // image right, loudness pulls it back left.
        return juce::jlimit (-1.0f, 1.0f, r.delayDiffMs / 0.7f - r.levelDiffDb / 10.0f);
    }

    juce::uint32 positionColour (float p)
    {
        const float a = std::abs (p);
        return a < 0.15f ? 0xff3ddc97 : (a < 0.45f ? 0xffff9f43 : 0xffff5d6c);
    }

    std::vector<int> mergeOutputLists (std::initializer_list<std::vector<int>> lists)
    {
        // The set sorts and drops duplicates, so { 0, 2 } and { 1, 2 } become { 0, 1, 2 }.
        std::set<int> all;
        for (const auto& list : lists)
            all.insert (list.begin(), list.end());
        return { all.begin(), all.end() };
    }

    juce::String rowName (int row)
    {
        switch (row)
        {
            case 0:  return ImageTexts::korean ("트위터");
            case 1:  return ImageTexts::korean ("미드레인지");
            case 2:  return ImageTexts::korean ("미드우퍼");
            default: return ImageTexts::korean ("우퍼");
        }
    }
}
