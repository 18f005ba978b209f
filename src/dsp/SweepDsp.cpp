#include "dsp/SweepDsp.h"

#include "dsp/BetweenSamples.h"
#include "dsp/FftCache.h"
#include "dsp/FftPreparation.h"
#include "dsp/FilterDesign.h"
#include "dsp/HugePages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr int minimumNoiseSamples = 256;

    // Drivers whose band ends below this have a main lobe of milliseconds (a subwoofer's).
    constexpr double lowDriverTopHz = 500.0;

    // Sizes beyond this are refused rather than overflowing int indices.
    constexpr long long largestFft = 1LL << 30;

    // How much better a model of a driver's filters must match laid on another lobe than peak
    // on peak before it is taken to lie there: nearly equal lobes are a matter of the noise;
    // and the match there must itself stand clear of the other sign's (a model read through
    // loud noise matches nowhere clearly).
    constexpr double clearlyBetterMatch = 1.2;
    constexpr float clearMatchCertainty = 0.5f;

    /** Forward real FFT of a zero-padded copy: 2·size floats, bins 0 … size/2 filled. */
    std::vector<float> forwardSpectrum (const float* data, size_t count, int order)
    {
        const size_t size = (size_t) 1 << order;
        std::vector<float> buffer (2 * size, 0.0f);
        std::copy (data, data + std::min (count, size), buffer.begin());
        cachedFft (order).performRealOnlyForwardTransform (buffer.data(), true);
        return buffer;
    }

    double powerAt (const std::vector<float>& spectrum, size_t k)
    {
        const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
        return re * re + im * im;
    }

    /** The noise spectrum as the impulse response sees it: for j = 0 … a/2 the power
        (|N_j|²·a/S)·|I_r(j)|² of the Hann-windowed noise (first a samples, a the largest
        power of two within the stretch) passed through the inverse filter. */
    struct NoiseThroughInverse
    {
        size_t a = 0;
        std::vector<double> power;
    };

    NoiseThroughInverse noiseThroughInverse (const std::vector<float>& noise, const std::vector<float>& inverse)
    {
        NoiseThroughInverse result;
        if (noise.size() < (size_t) minimumNoiseSamples || inverse.empty()
            || (long long) inverse.size() > largestFft)
            return result;

        const int noiseOrder = SweepDsp::fftOrderAtMost ((long long) std::min<size_t> (noise.size(), (size_t) largestFft));
        const size_t a = (size_t) 1 << noiseOrder;

        std::vector<float> windowed (a);
        double windowPower = 0.0;
        for (size_t j = 0; j < a; ++j)
        {
            const double w = 0.5 * (1.0 - std::cos (twoPi * (double) j / (double) (a - 1)));
            windowPower += w * w;
            windowed[j] = (float) (w * noise[j]);
        }

        const auto N = forwardSpectrum (windowed.data(), a, noiseOrder);
        const int inverseOrder = SweepDsp::fftOrderAtLeast ((long long) inverse.size());
        const size_t c = (size_t) 1 << inverseOrder;
        const auto I = forwardSpectrum (inverse.data(), inverse.size(), inverseOrder);

        result.a = a;
        result.power.resize (a / 2 + 1);
        for (size_t j = 0; j <= a / 2; ++j)
        {
            const auto r = (size_t) std::llround ((double) j * (double) c / (double) a);
            result.power[j] = powerAt (N, j) * (double) a / windowPower * powerAt (I, r);
        }
        return result;
    }

    struct Peak
    {
        long long index = 0;
        float fine = 0.0f;
        float value = 0.0f;   // signed sample at the peak
    };

    /** The largest |h[k]| over the inclusive range [first, last] (the earliest of equal ones),
        refined by the parabola through its neighbours in h. The range must lie in h. */
    Peak largestPeak (const float* h, long long size, long long first, long long last)
    {
        Peak p;
        p.index = first;
        float largest = std::abs (h[first]);
        for (long long k = first + 1; k <= last; ++k)
        {
            if (std::abs (h[k]) > largest)
            {
                largest = std::abs (h[k]);
                p.index = k;
            }
        }

        p.value = h[p.index];
        p.fine = (float) p.index;
        if (p.index > 0 && p.index < size - 1)
        {
            const float a = std::abs (h[p.index - 1]), b = largest, c = std::abs (h[p.index + 1]);
            const float d = a - 2.0f * b + c;
            if (std::abs (d) > 1.0e-12f)
                p.fine = (float) p.index + 0.5f * (a - c) / d;
        }
        return p;
    }

    /** The stretch [first - pad, last + pad] of an impulse through a zero-phase band-pass:
        fourth-order Butterworth magnitudes an octave outside the driver band, so the band
        itself passes unchanged in level and phase and its peak stays where it was. */
    std::vector<float> bandLimited (const std::vector<float>& impulse, long long first, long long last,
                                    double fs, double lowHz, double highHz, long long& start)
    {
        const double lowCorner = lowHz > 0.0 ? lowHz / 2.0 : 0.0;
        const double highCorner = highHz > 0.0 && 2.0 * highHz < 0.5 * fs ? 2.0 * highHz : 0.0;

        // The filter rings for a few periods of its lowest corner; that much context on
        // either side keeps the edges of the search range exact.
        const double slowest = lowCorner > 0.0 ? lowCorner : (highCorner > 0.0 ? highCorner : fs);
        const auto pad = (long long) std::min (std::ceil (3.0 * fs / slowest), (double) impulse.size());
        start = std::max (0LL, first - pad);
        const long long end = std::min ((long long) impulse.size() - 1, last + pad);
        const long long count = end - start + 1;

        const int order = SweepDsp::fftOrderAtLeast (count + pad);
        const size_t F = (size_t) 1 << order;
        auto buffer = forwardSpectrum (impulse.data() + start, (size_t) count, order);
        for (size_t k = 0; k <= F / 2; ++k)
        {
            const double f = (double) k * fs / (double) F;
            double g = 1.0;
            if (lowCorner > 0.0)
                g = f > 0.0 ? g / std::sqrt (1.0 + std::pow (lowCorner / f, 8.0)) : 0.0;
            if (highCorner > 0.0)
                g /= std::sqrt (1.0 + std::pow (f / highCorner, 8.0));
            buffer[2 * k] *= (float) g;
            buffer[2 * k + 1] *= (float) g;
        }
        cachedFft (order).performRealOnlyInverseTransform (buffer.data());
        buffer.resize ((size_t) count);
        return buffer;
    }

    /** Where the least-squares polynomial through y[-half … half] (times @p sign) has its
        maximum, in samples from the centre, within ±half: a cubic from half = 4 on (a
        broad peak's two flanks are rarely alike), a parabola below. False when the fit has no
        maximum there. */
    bool fittedMaximum (const float* y, int half, float sign, double& offset)
    {
        const bool cubic = half >= 4;
        // With u = x / half symmetric about 0, the odd moments vanish and the normal
        // equations split into an even pair (q0, q2) and an odd pair (q1, q3).
        double s0 = 0, s2 = 0, s4 = 0, s6 = 0, y0 = 0, y1 = 0, y2 = 0, y3 = 0;
        for (int x = -half; x <= half; ++x)
        {
            const double u = (double) x / half, u2 = u * u, v = sign * y[x];
            s0 += 1.0; s2 += u2; s4 += u2 * u2; s6 += u2 * u2 * u2;
            y0 += v; y1 += u * v; y2 += u2 * v; y3 += u2 * u * v;
        }
        const double q2 = (s0 * y2 - s2 * y0) / (s0 * s4 - s2 * s2);
        double q1 = y1 / s2, q3 = 0.0;
        if (cubic)
        {
            const double det = s2 * s6 - s4 * s4;
            q1 = (y1 * s6 - y3 * s4) / det;
            q3 = (s2 * y3 - s4 * y1) / det;
        }

        // The slope q1 + 2·q2·u + 3·q3·u² is zero at the maximum, where the curvature
        // 2·q2 + 6·q3·u is negative.
        double u = 0.0;
        if (std::abs (q3) < 1.0e-9 * (std::abs (q2) + 1.0e-30))
        {
            if (! (q2 < 0.0))
                return false;
            u = -q1 / (2.0 * q2);
        }
        else
        {
            const double disc = q2 * q2 - 3.0 * q3 * q1;
            if (! (disc >= 0.0))
                return false;
            const double r1 = (-q2 + std::sqrt (disc)) / (3.0 * q3), r2 = (-q2 - std::sqrt (disc)) / (3.0 * q3);
            u = (2.0 * q2 + 6.0 * q3 * r1 < 0.0) ? r1 : r2;
        }
        offset = juce::jlimit (-1.0, 1.0, u) * half;
        return std::isfinite (offset);
    }

    /** Moves a coarse peak to the maximum of a curve fitted over the stretch from @p left
        samples before to @p right after it, a few passes each centred on the last one.
        @p fit gives that maximum's offset from the stretch's centre; where it cannot,
        the walk stops (@p keepWalkOnFailure) or the coarse peak stands. The sign comes
        from the signal at the final index. */
    template <typename Fit>
    Peak walkToFittedPeak (const std::vector<float>& h, Peak coarse, int left, int right, long long first,
                           long long last, bool keepWalkOnFailure, Fit&& fit)
    {
        const auto size = (long long) h.size();
        const float sign = coarse.value < 0.0f ? -1.0f : 1.0f;
        long long centre = coarse.index;
        double vertex = (double) centre;
        for (int pass = 0; pass < 8; ++pass)
        {
            double offset = 0.0;
            if (centre - left < 0 || centre + right >= size)
                return coarse;
            if (! fit (h.data() + centre, sign, offset))
            {
                if (keepWalkOnFailure)
                    break;
                return coarse;
            }

            // A maximum at the edge of the stretch: walk towards it and fit again.
            vertex = (double) centre + offset;
            const auto next = (long long) std::llround (vertex);
            if (next == centre)
                break;
            centre = next;
        }

        if (vertex < (double) first || vertex > (double) last)
            return coarse;

        Peak p;
        p.index = std::llround (vertex);
        p.fine = (float) vertex;
        p.value = h[(size_t) p.index] != 0.0f ? h[(size_t) p.index] : coarse.value;
        return p;
    }

    /** The coarse peak moved to the maximum of the polynomial fitted over ±half samples. */
    Peak refinedPeak (const std::vector<float>& h, Peak coarse, int half, long long first, long long last)
    {
        return walkToFittedPeak (h, coarse, half, half, first, last, true, [half] (const float* y, float sign, double& offset)
        {
            return fittedMaximum (y, half, sign, offset);
        });
    }

    /** Where the least-squares quartic through y[-left … right] (times @p sign) has its
        largest value, in samples from y[0], within that stretch. False when the fit cannot
        be made. */
    bool quarticMaximum (const float* y, int left, int right, float sign, double& offset)
    {
        constexpr int n = 5;
        const double scale = (double) std::max (left, right);
        double a[n][n] {}, b[n] {};
        for (int x = -left; x <= right; ++x)
        {
            double p[n];
            p[0] = 1.0;
            for (int j = 1; j < n; ++j)
                p[j] = p[j - 1] * (double) x / scale;
            for (int r = 0; r < n; ++r)
            {
                b[r] += p[r] * sign * y[x];
                for (int c = 0; c < n; ++c)
                    a[r][c] += p[r] * p[c];
            }
        }

        // Gauss-Jordan with partial pivoting: five unknowns.
        for (int col = 0; col < n; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < n; ++r)
                if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                    pivot = r;
            if (! (std::abs (a[pivot][col]) > 1.0e-200))
                return false;
            std::swap (a[col], a[pivot]);
            std::swap (b[col], b[pivot]);
            for (int r = 0; r < n; ++r)
            {
                if (r == col)
                    continue;
                const double f = a[r][col] / a[col][col];
                for (int c = col; c < n; ++c)
                    a[r][c] -= f * a[col][c];
                b[r] -= f * b[col];
            }
        }
        double q[n];
        for (int r = 0; r < n; ++r)
            q[r] = b[r] / a[r][r];

        // The largest value on a fine grid, then Newton's steps on the slope from there.
        const double lo = -(double) left / scale, hi = (double) right / scale;
        const auto value = [&q] (double u) { return q[0] + u * (q[1] + u * (q[2] + u * (q[3] + u * q[4]))); };
        double u = 0.0, best = value (0.0);
        constexpr int steps = 256;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = lo + (hi - lo) * i / steps;
            if (value (t) > best)
            {
                best = value (t);
                u = t;
            }
        }
        for (int i = 0; i < 16; ++i)
        {
            const double slope = q[1] + u * (2.0 * q[2] + u * (3.0 * q[3] + u * 4.0 * q[4]));
            const double curve = 2.0 * q[2] + u * (6.0 * q[3] + u * 12.0 * q[4]);
            if (! (curve < 0.0))
                break;
            u = std::clamp (u - slope / curve, lo, hi);
        }
        offset = u * scale;
        return std::isfinite (offset);
    }

    /** The coarse peak moved to the maximum of the quartic fitted over the stretch from
        @p left samples before to @p right after it. */
    Peak lobePeak (const std::vector<float>& h, Peak coarse, int left, int right, long long first, long long last)
    {
        return walkToFittedPeak (h, coarse, left, right, first, last, false,
                                 [left, right] (const float* y, float sign, double& offset)
        {
            return quarticMaximum (y, left, right, sign, offset);
        });
    }

    /** A zeroed float buffer from calloc, reused while its size stays: fresh pages arrive
        zeroed, so a first use writes nothing it does not need. */
    class WorkArea
    {
    public:
        ~WorkArea() { std::free (buffer); }

        bool prepare (size_t count)
        {
            if (count == size && buffer != nullptr)
                return true;
            std::free (buffer);
            buffer = static_cast<float*> (std::calloc (count, sizeof (float)));
            size = buffer != nullptr ? count : 0;
            adviseHugePages (buffer, size * sizeof (float));
            return buffer != nullptr;
        }

        bool holds (size_t count) const noexcept { return count == size && buffer != nullptr; }

        /** Takes a calloc'd buffer of @p count floats in place of its own. */
        void adopt (float* zeroed, size_t count) noexcept
        {
            std::free (buffer);
            buffer = zeroed;
            size = count;
        }

        float* data() noexcept { return buffer; }
        float* begin() noexcept { return buffer; }
        float& operator[] (size_t i) noexcept { return buffer[i]; }

    private:
        float* buffer = nullptr;
        size_t size = 0;
    };

    /** The inverse filter's spectrum at one transform size, as deconvolve's forward transform
        leaves it (bins 0 … M/2, interleaved). It is the same for every recording of a sweep,
        and at a long sweep's sizes it costs a transform and tens of megabytes of fresh
        memory, so the preparation while the sweep plays makes it and the deconvolution
        after the sweep takes it. The most recent one is kept. */
    struct FilterSpectrum
    {
        int order = 0;
        std::vector<float> inverse;
        std::vector<float> bins;
    };


    /** Memory for one deconvolution at one transform size, its pages already touched. A
        fresh process's first deconvolution of a long sweep otherwise spends more on page
        faults for its work area and its impulse (tens of megabytes) than on both
        transforms, so the preparation while the sweep plays touches them and the
        deconvolution after it takes them. The most recent one is kept. */
    struct SpareMemory
    {
        int order = 0;
        float* signal = nullptr;       // calloc'd, 2·M floats, the first M + 2 touched
        std::vector<float> impulse;    // M floats
    };

    /** What the preparation leaves for the deconvolution. Never destroyed: the preparation's
        thread may still be making it while the process exits, after statics are torn down. */
    struct Prepared
    {
        std::mutex filterSpectrumLock;
        std::shared_ptr<const FilterSpectrum> lastFilterSpectrum;
        std::mutex spareLock;
        SpareMemory spare;
    };

    Prepared& prepared()
    {
        static auto* instance = new Prepared();
        return *instance;
    }

    std::mutex& filterSpectrumLock = prepared().filterSpectrumLock;
    std::shared_ptr<const FilterSpectrum>& lastFilterSpectrum = prepared().lastFilterSpectrum;
    std::mutex& spareLock = prepared().spareLock;
    SpareMemory& spare = prepared().spare;

    void touchPages (float* data, size_t count) noexcept
    {
        // Written through volatile: a zero stored into calloc'd memory may otherwise be
        // left out, and the store is what brings the page in.
        auto* bytes = reinterpret_cast<volatile char*> (data);
        for (size_t i = 0; i < count * sizeof (float); i += 4096)
            bytes[i] = 0;
    }

    void makeSpareMemory (int order)
    {
        const size_t M = (size_t) 1 << order;
        {
            const std::lock_guard<std::mutex> lock (spareLock);
            if (spare.order == order && spare.signal != nullptr && spare.impulse.size() == M)
                return;
        }
        auto* signal = static_cast<float*> (std::calloc (2 * M, sizeof (float)));
        if (signal == nullptr)
            return;
        adviseHugePages (signal, 2 * M * sizeof (float));
        touchPages (signal, M + 2);
        std::vector<float> impulse;
        impulse.reserve (M);
        adviseHugePages (impulse.data(), M * sizeof (float));
        impulse.resize (M);

        const std::lock_guard<std::mutex> lock (spareLock);
        std::free (spare.signal);
        spare.order = order;
        spare.signal = signal;
        spare.impulse = std::move (impulse);
    }

    /** The spare work area of this size, or nullptr; the caller owns it. */
    float* takeSpareSignal (int order)
    {
        const std::lock_guard<std::mutex> lock (spareLock);
        if (spare.order != order)
            return nullptr;
        return std::exchange (spare.signal, nullptr);
    }

    /** The spare impulse of this size, or an empty vector. */
    std::vector<float> takeSpareImpulse (int order)
    {
        const std::lock_guard<std::mutex> lock (spareLock);
        if (spare.order != order)
            return {};
        return std::exchange (spare.impulse, {});
    }

    std::shared_ptr<const FilterSpectrum> preparedFilterSpectrum (const std::vector<float>& inverse, int order)
    {
        std::shared_ptr<const FilterSpectrum> kept;
        {
            const std::lock_guard<std::mutex> lock (filterSpectrumLock);
            kept = lastFilterSpectrum;
        }
        if (kept != nullptr && kept->order == order && kept->inverse == inverse)
            return kept;
        return nullptr;
    }

    void makeFilterSpectrum (std::vector<float> inverse, int order)
    {
        if (preparedFilterSpectrum (inverse, order) != nullptr)
            return;
        auto made = std::make_shared<FilterSpectrum>();
        const size_t M = (size_t) 1 << order;
        // Laid out as deconvolve's work area (2·M floats, zero-padded) so the transform
        // runs the same plan on the same layout and gives the same bits.
        std::vector<float> work (2 * M, 0.0f);
        std::copy (inverse.begin(), inverse.end(), work.begin());
        cachedFft (order).performRealOnlyForwardTransform (work.data(), true);
        work.resize (M + 2);
        work.shrink_to_fit();
        made->order = order;
        made->inverse = std::move (inverse);
        made->bins = std::move (work);
        const std::lock_guard<std::mutex> lock (filterSpectrumLock);
        lastFilterSpectrum = std::move (made);
    }

    /** Clips the inclusive index range [first, last] to a vector of @p size; false when nothing is left. */
    bool clipRange (long long& first, long long& last, size_t size)
    {
        first = std::max (first, 0LL);
        last = std::min (last, (long long) size - 1);
        return first <= last;
    }
}

namespace SweepDsp
{
    bool allFinite (const std::vector<float>& values) noexcept
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
    }

    int fftOrderAtLeast (long long length) noexcept
    {
        int b = 1;
        while (b < 62 && (1LL << b) < length)
            ++b;
        return b;
    }

    int fftOrderAtMost (long long length) noexcept
    {
        int b = 0;
        while (b < 62 && (1LL << (b + 1)) <= length)
            ++b;
        return b;
    }

    SweepImpulse deconvolve (const std::vector<float>& recording, const LogSweep& sweep)
    {
        SweepImpulse result;
        result.sampleRate = sweep.sampleRate;

        const auto n = (long long) recording.size(), m = (long long) sweep.inverse.size();
        if (n < (long long) sweep.sweep.size() || m == 0 || n + m - 1 > largestFft)
            return result;

        // One NaN or infinity spreads through the transforms into every impulse sample; such
        // a recording (a failing input) must fail here, not turn into a "valid" NaN impulse.
        if (! allFinite (recording) || ! allFinite (sweep.inverse))
            return result;

        const int order = fftOrderAtLeast (n + m - 1);
        const size_t M = (size_t) 1 << order;
        const auto& fft = cachedFft (order);

        // The work areas stay with the thread for its next deconvolution: fresh ones of
        // tens of megabytes cost more in page faults and zeroing than both transforms. They
        // come zeroed from the system (calloc), on huge pages, and only what the transforms
        // use is ever touched: with FFTW the upper half of JUCE's 2·M layout never is.
        thread_local WorkArea signal, filter;
        if (! signal.holds (2 * M))
            if (auto* spareSignal = takeSpareSignal (order))
                signal.adopt (spareSignal, 2 * M);
        const auto prepared = preparedFilterSpectrum (sweep.inverse, order);
        if (! signal.prepare (2 * M) || (prepared == nullptr && ! filter.prepare (2 * M)))
            return result;
        std::copy (recording.begin(), recording.end(), signal.begin());
        std::fill (signal.begin() + recording.size(), signal.begin() + M, 0.0f);
        fft.performRealOnlyForwardTransform (signal.data(), true);
        if (prepared == nullptr)
        {
            std::copy (sweep.inverse.begin(), sweep.inverse.end(), filter.begin());
            std::fill (filter.begin() + sweep.inverse.size(), filter.begin() + M, 0.0f);
            fft.performRealOnlyForwardTransform (filter.data(), true);
        }
        const float* const filterBins = prepared != nullptr ? prepared->bins.data() : filter.data();

        // Bins 0 … M/2 - 1 multiplied; the Nyquist bin of the product is zero.
        for (size_t k = 0; k < M / 2; ++k)
        {
            const float re = signal[2 * k] * filterBins[2 * k] - signal[2 * k + 1] * filterBins[2 * k + 1];
            const float im = signal[2 * k] * filterBins[2 * k + 1] + signal[2 * k + 1] * filterBins[2 * k];
            signal[2 * k] = re;
            signal[2 * k + 1] = im;
        }
        signal[M] = signal[M + 1] = 0.0f;
        fft.performRealOnlyInverseTransform (signal.data());

        result.impulse = takeSpareImpulse (order);
        if (result.impulse.capacity() < M)
        {
            result.impulse.reserve (M);
            adviseHugePages (result.impulse.data(), M * sizeof (float));
        }
        result.impulse.assign (signal.begin(), signal.begin() + M);

        // A linear arrival lies between the zero-delay index and the end of the recording;
        // the harmonics and the time-reversed noise before it must never win.
        const auto peak = largestPeak (result.impulse.data(), (long long) M, std::min (m, n) - 1, n - 1);
        result.peakIndex = (int) peak.index;
        result.peakFine = peak.fine;

        result.valid = true;
        return result;
    }

    void prepareDeconvolution (long long shortest, long long longest, const LogSweep& sweep)
    {
        const auto m = (long long) sweep.inverse.size();
        shortest = std::max (shortest, (long long) sweep.sweep.size());
        if (m == 0 || shortest > longest || longest + m - 1 > largestFft)
            return;
        for (int order = fftOrderAtLeast (shortest + m - 1); order <= fftOrderAtLeast (longest + m - 1); ++order)
            FftPreparation::prepareInBackground (order);
        // The filter's spectrum at the size the expected recording takes.
        const int order = fftOrderAtLeast (longest + m - 1);
        FftPreparation::runInBackground ([inverse = sweep.inverse, order]() mutable
                                         {
                                             makeFilterSpectrum (std::move (inverse), order);
                                             makeSpareMemory (order);
                                         });
    }

    namespace
    {
        /** The largest value of the other sign from 1 ms before @p peak to 2 ms after it, over
            the largest of the @p positive sign there; @p betweenSamples reads between the
            samples too (BetweenSamples): a measured peak falls anywhere between two, a
            minimum-phase model's on one, and a narrow peak half a sample off reads lower. */
        template <typename Sample>
        double oppositeShare (const std::vector<Sample>& h, size_t peak, bool positive, double sampleRate, bool betweenSamples)
        {
            const auto from = (size_t) std::max (0.0, (double) peak - 0.001 * sampleRate);
            const auto to = std::min (h.size(), peak + (size_t) (0.002 * sampleRate));
            double own = 0.0, other = 0.0;
            const auto take = [&] (double sample)
            {
                const double value = positive ? sample : -sample;
                own = std::max (own, value);
                other = std::max (other, -value);
            };
            if (betweenSamples)
                for (const double sample : BetweenSamples::upsampled (h, from, to))
                    take (sample);
            else
                for (size_t i = from; i < to; ++i)
                    take ((double) h[i]);
            return own > 0.0 ? other / own : (other > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
        }

        size_t largestAt (const std::vector<double>& h)
        {
            size_t peak = 0;
            for (size_t i = 1; i < h.size(); ++i)
                if (std::abs (h[i]) > std::abs (h[peak]))
                    peak = i;
            return peak;
        }
    }

    float bandOppositeLobe (double sampleRate, float bandLowHz, float bandHighHz)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 0.0f;
        const double rate = 8.0 * sampleRate;
        const double low = std::isfinite (bandLowHz) ? (double) bandLowHz : 0.0;
        const double high = std::isfinite (bandHighHz) ? (double) bandHighHz : 0.0;
        DoubleBiquad sections[2];
        int count = 0;
        if (low > 0.0)
            FilterDesign::secondOrderPass (sections[count++], FilterDesign::clampedOmega (low, rate), 0.70710678, true);
        if (high > 0.0 && high < 0.45 * sampleRate)
            FilterDesign::secondOrderPass (sections[count++], FilterDesign::clampedOmega (high, rate), 0.70710678, false);
        if (count == 0)
            return 0.0f;

        // Long enough for the slowest band's peak and the 2 ms after it.
        const double slowest = low > 0.0 ? low : high;
        std::vector<double> h ((size_t) std::ceil (rate * (0.003 + 2.0 / slowest)));
        for (size_t i = 0; i < h.size(); ++i)
        {
            double x = i == 0 ? 1.0 : 0.0;
            for (int k = 0; k < count; ++k)
                x = sections[k].process (x);
            h[i] = x;
        }
        // Already at eight times the rate: read on its samples.
        const auto peak = largestAt (h);
        return (float) oppositeShare (h, peak, h[peak] > 0.0, rate, false);
    }

    float oppositeLobe (const std::vector<double>& h, double sampleRate)
    {
        if (h.empty() || ! (sampleRate > 0.0))
            return 0.0f;
        // Against the positive sign, whichever sign its largest swing has: behind a steep
        // band-pass the filters turn that swing over, and a measured impulse is read against
        // the sign its excess carries, not against its own largest swing.
        const auto peak = largestAt (h);
        return (float) oppositeShare (h, peak, true, sampleRate, true);
    }

    double oppositeLobe (const std::vector<float>& h, int peak, bool positive, double sampleRate)
    {
        if (h.empty() || peak < 0 || peak >= (int) h.size() || ! (sampleRate > 0.0))
            return std::numeric_limits<double>::infinity();
        return oppositeShare (h, (size_t) peak, positive, sampleRate, true);
    }

    std::vector<double> crossoverImpulse (double sampleRate, float bandLowHz, float bandHighHz,
                                          const ChannelTarget::Band& crossover, double seconds)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! (seconds > 0.0) || seconds > 1.0
            || seconds * sampleRate > 1.0e6)
            return {};
        DoubleBiquad sections[2 + 2 * FilterDesign::maxCascadeSections];
        int count = 0;
        const auto usable = [sampleRate] (double hz) { return std::isfinite (hz) && hz > 0.0 && hz < 0.45 * sampleRate; };
        if (usable (bandLowHz))
            FilterDesign::secondOrderPass (sections[count++], FilterDesign::clampedOmega ((double) bandLowHz, sampleRate), 0.70710678, true);
        if (usable (bandHighHz))
            FilterDesign::secondOrderPass (sections[count++], FilterDesign::clampedOmega ((double) bandHighHz, sampleRate), 0.70710678, false);
        const auto slopeOk = [] (int slope) { return slope >= 6 && slope <= 48; };
        if (usable (crossover.hpHz) && slopeOk (crossover.hpSlope))
            count += FilterDesign::cascade (sections + count, (double) crossover.hpHz, crossover.hpSlope, crossover.hpType, true, sampleRate);
        if (usable (crossover.lpHz) && slopeOk (crossover.lpSlope))
            count += FilterDesign::cascade (sections + count, (double) crossover.lpHz, crossover.lpSlope, crossover.lpType, false, sampleRate);

        std::vector<double> h ((size_t) std::ceil (seconds * sampleRate));
        for (size_t i = 0; i < h.size(); ++i)
        {
            double x = i == 0 ? 1.0 : 0.0;
            for (int k = 0; k < count; ++k)
                x = sections[k].process (x);
            h[i] = x;
        }
        return h;
    }

    double crossoverPeakMs (double sampleRate, const ChannelTarget::Band& crossover)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 0.0;
        // At eight times the rate, so the peak does not hang on the sample grid; long enough
        // for a low-pass at 20 Hz to peak.
        const double rate = 8.0 * sampleRate;
        const auto h = crossoverImpulse (rate, 0.0f, 0.0f, crossover, 0.1);
        size_t peak = 0;
        for (size_t i = 1; i < h.size(); ++i)
            if (std::abs (h[i]) > std::abs (h[peak]))
                peak = i;
        return h.empty() ? 0.0 : (double) peak * 1000.0 / rate;
    }

    ShapePolarity polarityAgainstShape (const std::vector<float>& impulse, int arrivalIndex, double sampleRate,
                                        const std::vector<double>& model)
    {
        const auto n = (long long) impulse.size();
        auto m = (long long) model.size();
        if (m == 0 || n == 0 || arrivalIndex < 0 || arrivalIndex >= n || ! (sampleRate > 0.0))
            return {};

        // The model's tail past the last millionth of its energy changes no match.
        {
            double total = 0.0;
            for (const auto v : model)
                total += v * v;
            double tail = 0.0;
            while (m > 1 && tail + model[(size_t) (m - 1)] * model[(size_t) (m - 1)] < 1.0e-6 * total)
            {
                tail += model[(size_t) (m - 1)] * model[(size_t) (m - 1)];
                --m;
            }
        }

        long long modelPeak = 0;
        for (long long i = 1; i < m; ++i)
            if (std::abs (model[(size_t) i]) > std::abs (model[(size_t) modelPeak]))
                modelPeak = i;
        // A low band's lobes lie far apart, and the impulse may peak on the model's neighbour
        // of the other sign (a subwoofer's two largest lobes come close): the shifts reach the
        // extreme of the lobe of the other sign next to the peak on either side, and where the
        // model laid there matches clearly better, that is where it lies.
        const auto before = (long long) std::llround (0.001 * sampleRate);
        const auto after = (long long) std::llround (0.002 * sampleRate);
        const auto reach = (long long) std::llround (0.03 * sampleRate);
        const bool up = model[(size_t) modelPeak] > 0.0;
        const auto neighbour = [&] (long long step)
        {
            long long i = modelPeak + step, found = -1;
            const auto inReach = [&] (long long k) { return k >= 0 && k < m && std::abs (k - modelPeak) <= reach; };
            while (inReach (i) && (model[(size_t) i] > 0.0) == up)
                i += step;
            for (; inReach (i) && (model[(size_t) i] > 0.0) != up; i += step)
                if (found < 0 || std::abs (model[(size_t) i]) > std::abs (model[(size_t) found]))
                    found = i;
            return found;
        };
        const long long previous = neighbour (-1), next = neighbour (1);
        const auto wideBefore = next > 0 ? std::max (before, next - modelPeak + before) : before;
        const auto wideAfter = previous >= 0 ? std::max (after, modelPeak - previous + before) : after;

        // r(d): the impulse against the model shifted so that its peak sits at arrival + d;
        // own(d): the model against itself at the same shift. Both once, over the widest shifts.
        std::vector<double> r ((size_t) (wideBefore + wideAfter + 1)), own (r.size());
        for (long long d = -wideBefore; d <= wideAfter; ++d)
        {
            double sum = 0.0, self = 0.0;
            const long long start = (long long) arrivalIndex + d - modelPeak;
            for (long long i = std::max (0LL, -start); i < m && start + i < n; ++i)
                sum += (double) impulse[(size_t) (start + i)] * model[(size_t) i];
            for (long long i = std::max (0LL, -d); i < m && i + d < m; ++i)
                self += model[(size_t) (i + d)] * model[(size_t) i];
            r[(size_t) (d + wideBefore)] = sum;
            own[(size_t) (d + wideBefore)] = self;
        }
        const double bestOwn = own[(size_t) wideBefore];

        // Over shifts -from … +to: the sign of the best match, and how far the other sign's
        // best match falls short of it beyond what the model's own lobes give.
        struct Match { double best = 0.0; ShapePolarity polarity; };
        const auto matchOver = [&] (long long from, long long to)
        {
            Match match;
            for (long long d = -from; d <= to; ++d)
                if (const double v = r[(size_t) (d + wideBefore)]; std::abs (v) > std::abs (match.best))
                    match.best = v;
            if (! (std::abs (match.best) > 0.0) || ! (bestOwn > 0.0) || ! std::isfinite (match.best))
                return Match {};

            double opposite = 0.0, ownLobe = 0.0;
            for (long long d = -from; d <= to; ++d)
            {
                const auto i = (size_t) (d + wideBefore);
                if ((r[i] > 0.0) != (match.best > 0.0))
                    opposite = std::max (opposite, std::abs (r[i]));
                if (own[i] < 0.0)
                    ownLobe = std::max (ownLobe, -own[i]);
            }
            const double lobe = std::min (0.95, ownLobe / bestOwn);
            const double excess = std::max (0.0, opposite / std::abs (match.best) - lobe) / (1.0 - lobe);
            match.polarity.positive = match.best > 0.0;
            match.polarity.certainty = (float) std::clamp (1.0 - excess, 0.0, 1.0);
            return match;
        };

        const auto near = matchOver (before, after);
        if (wideBefore > before || wideAfter > after)
        {
            const auto wide = matchOver (wideBefore, wideAfter);
            if (std::abs (wide.best) > clearlyBetterMatch * std::abs (near.best) && wide.polarity.certainty >= clearMatchCertainty)
                return wide.polarity;
        }
        return near.polarity;
    }

    SweepArrival findArrival (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                              double maxDelaySec, float bandLowHz, float bandHighHz)
    {
        SweepArrival arrival;
        const auto size = (long long) impulse.size();
        if (size == 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! (maxDelaySec >= 0.0)
            || ! std::isfinite (maxDelaySec) || (long long) impulse.size() > largestFft)
            return arrival;

        long long first = zeroDelayIndex;
        long long last = first + (long long) std::llround (std::min (maxDelaySec, 3600.0) * sampleRate);
        if (! clipRange (first, last, impulse.size()) || ! allFinite (impulse))
            return arrival;

        const double low = std::isfinite (bandLowHz) ? std::max (0.0f, bandLowHz) : 0.0;
        const double high = std::isfinite (bandHighHz) ? std::max (0.0f, bandHighHz) : 0.0;

        const bool banded = low > 0.0 || (high > 0.0 && 2.0 * high < 0.5 * sampleRate);
        Peak peak;
        if (banded)
        {
            long long start = 0;
            const auto limited = bandLimited (impulse, first, last, sampleRate, low, high, start);
            peak = largestPeak (limited.data(), (long long) limited.size(), first - start, last - start);
            peak.index += start;
            peak.fine += (float) start;

            // The band-limited peak is found safely but sits a little off the driver's own
            // (the content above the band leans on it). Its position comes from a fit over a
            // stretch short against the band's top, on the impulse limited three octaves
            // above the band: the driver's own content stays, the full-band noise that would
            // move a broad peak goes. A low driver's main lobe lasts milliseconds, and a
            // stretch short against it lets the noise move the peak by a tenth of a
            // millisecond: there the fit is a quartic (it follows a steep rise and a slow
            // fall) over the lobe itself, down to 30 % of its top on either side.
            const int half = high > 0.0 ? std::max (1, (int) (sampleRate / (8.0 * high))) : 1;
            if (high > 0.0 && 8.0 * high < 0.5 * sampleRate)
            {
                long long wideStart = 0;
                const auto wide = bandLimited (impulse, first, last, sampleRate, low, 4.0 * high, wideStart);
                peak.index -= wideStart;
                peak.fine -= (float) wideStart;
                if (high <= lowDriverTopHz)
                {
                    const long long c = peak.index;
                    const float top = std::abs (wide[(size_t) c]);
                    const auto inLobe = [&] (long long i)
                    {
                        const float value = wide[(size_t) i];
                        return (value > 0.0f) == (peak.value > 0.0f) && std::abs (value) > 0.3f * top;
                    };
                    long long lobeStart = c, lobeEnd = c;
                    while (lobeStart > 0 && inLobe (lobeStart - 1))
                        --lobeStart;
                    while (lobeEnd + 1 < (long long) wide.size() && inLobe (lobeEnd + 1))
                        ++lobeEnd;
                    const int left = (int) std::max<long long> (std::max (2, half), c - lobeStart);
                    const int right = (int) std::max<long long> (std::max (2, half), lobeEnd - c);
                    peak = lobePeak (wide, peak, left, right, first - wideStart, last - wideStart);
                }
                else
                {
                    peak = refinedPeak (wide, peak, half, first - wideStart, last - wideStart);
                }
                peak.index += wideStart;
                peak.fine += (float) wideStart;
            }
            else
            {
                peak = refinedPeak (impulse, peak, half, first, last);
            }
        }
        else
        {
            peak = largestPeak (impulse.data(), size, first, last);
        }

        arrival.found = peak.value != 0.0f;
        arrival.index = (int) peak.index;
        arrival.fine = peak.fine;
        arrival.inverted = peak.value < 0.0f;
        return arrival;
    }

    std::vector<float> driverBandStretch (const std::vector<float>& impulse, long long first, long long last,
                                          double sampleRate, float bandLowHz, float bandHighHz)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || sampleRate > 1.0e9
            || (long long) impulse.size() > largestFft || ! clipRange (first, last, impulse.size()) || ! allFinite (impulse))
            return {};

        const double low = std::isfinite (bandLowHz) ? std::max (0.0f, bandLowHz) : 0.0;
        const double high = std::isfinite (bandHighHz) ? std::max (0.0f, bandHighHz) : 0.0;
        if (! (low > 0.0 || (high > 0.0 && 2.0 * high < 0.5 * sampleRate)))
            return { impulse.begin() + first, impulse.begin() + last + 1 };

        long long start = 0;
        const auto limited = bandLimited (impulse, first, last, sampleRate, low, high, start);
        return { limited.begin() + (first - start), limited.begin() + (last - start + 1) };
    }

    float arrivalClarityDb (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                            double maxDelaySec, float bandLowHz, float bandHighHz)
    {
        if (impulse.empty() || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || sampleRate > 1.0e9
            || ! (maxDelaySec >= 0.0) || ! std::isfinite (maxDelaySec) || (long long) impulse.size() > largestFft)
            return -20.0f;

        long long first = zeroDelayIndex;
        long long last = first + (long long) std::llround (std::min (maxDelaySec, 3600.0) * sampleRate);
        const long long quietFirst = (long long) zeroDelayIndex - (long long) (0.045 * sampleRate);
        const long long quietLast = (long long) zeroDelayIndex - (long long) (0.001 * sampleRate);
        if (quietFirst < 0 || quietLast - quietFirst < 16 || ! clipRange (first, last, impulse.size()) || ! allFinite (impulse))
            return -20.0f;

        const double low = std::isfinite (bandLowHz) ? std::max (0.0f, bandLowHz) : 0.0;
        const double high = std::isfinite (bandHighHz) ? std::max (0.0f, bandHighHz) : 0.0;
        const bool banded = low > 0.0 || (high > 0.0 && 2.0 * high < 0.5 * sampleRate);

        long long start = 0;
        const auto limited = banded ? bandLimited (impulse, quietFirst, last, sampleRate, low, high, start) : impulse;

        double peak = 0.0;
        for (long long k = first; k <= last; ++k)
            peak = std::max (peak, (double) std::abs (limited[(size_t) (k - start)]));

        double energy = 0.0;
        for (long long k = quietFirst; k <= quietLast; ++k)
            energy += (double) limited[(size_t) (k - start)] * limited[(size_t) (k - start)];
        const double rms = std::sqrt (energy / (double) (quietLast - quietFirst + 1));

        if (! (peak > 0.0))
            return -20.0f;
        if (rms <= peak * 1.0e-6)
            return 120.0f;
        return (float) juce::jlimit (-20.0, 120.0, 20.0 * std::log10 (peak / rms));
    }

    std::vector<float> windowedSpectrum (const std::vector<float>& impulse, int centre, int halfWidth, int fftSize)
    {
        if (fftSize <= 0 || ! juce::isPowerOfTwo (fftSize))
            return {};

        const long long start = std::max (0LL, (long long) centre - halfWidth);
        const long long end = std::min ((long long) centre + halfWidth, (long long) impulse.size());
        const long long count = end - start;
        if (count <= 8)
            return {};

        const int order = fftOrderAtMost (fftSize);
        const auto used = (size_t) std::min<long long> (count, fftSize);
        std::vector<float> windowed (used);
        const float span = (float) (count - 1);
        for (size_t i = 0; i < used; ++i)
        {
            const float w = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / span));
            windowed[i] = impulse[(size_t) start + i] * w;
        }

        const auto X = forwardSpectrum (windowed.data(), used, order);
        std::vector<float> magnitudes ((size_t) fftSize / 2 + 1);
        for (size_t k = 0; k < magnitudes.size(); ++k)
            magnitudes[k] = std::sqrt (X[2 * k] * X[2 * k] + X[2 * k + 1] * X[2 * k + 1]);
        return magnitudes;
    }

    double peakEnergy (const std::vector<float>& impulse, int index, double sampleRate)
    {
        if (impulse.empty() || ! std::isfinite (sampleRate) || std::abs (sampleRate) > 1.0e9)
            return 0.0;

        long long first = index - (long long) std::floor (0.0005 * sampleRate);
        long long last = index + (long long) std::floor (0.002 * sampleRate);
        if (! clipRange (first, last, impulse.size()))
            return 0.0;

        double sum = 0.0;
        for (auto j = first; j <= last; ++j)
            sum += (double) impulse[(size_t) j] * impulse[(size_t) j];
        return std::sqrt (sum);
    }

    double noiseRmsThroughInverse (const std::vector<float>& noise, const std::vector<float>& inverse)
    {
        const auto spectrum = noiseThroughInverse (noise, inverse);
        if (spectrum.a == 0)
            return 0.0;

        const size_t half = spectrum.a / 2;
        double total = 0.0;
        for (size_t j = 0; j <= half; ++j)
            total += (j == 0 || j == half ? 1.0 : 2.0) * spectrum.power[j];

        const double a = (double) spectrum.a;
        return std::sqrt (total / (a * a));
    }

    std::vector<double> noiseDensityThroughInverse (const std::vector<float>& noise, const std::vector<float>& inverse)
    {
        auto spectrum = noiseThroughInverse (noise, inverse);
        for (auto& p : spectrum.power)
            p /= (double) spectrum.a;
        return std::move (spectrum.power);
    }

    float impulseSnrDb (const std::vector<float>& impulse, int peakIndex, double sampleRate,
                        const std::vector<float>& noise, const std::vector<float>& inverse)
    {
        // NaN or infinity in the impulse or the noise stretch makes the figure unknown: report the worst.
        const double signal = peakEnergy (impulse, peakIndex, sampleRate);
        if (! (signal > 0.0) || ! std::isfinite (signal))
            return -20.0f;

        const double noiseRms = noiseRmsThroughInverse (noise, inverse);
        if (noiseRms <= signal * 1.0e-6)
            return 120.0f;

        const double snr = 20.0 * std::log10 (signal / noiseRms);
        return std::isnan (snr) ? -20.0f : (float) juce::jlimit (-20.0, 120.0, snr);
    }

    std::vector<float> bandSnr (const std::vector<float>& impulse, int peakIndex, double sampleRate,
                                const std::vector<float>& noise, const std::vector<float>& inverse)
    {
        std::vector<float> result (snrBandCentresHz.size(), 0.0f);
        if (impulse.empty() || noise.size() < (size_t) minimumNoiseSamples || inverse.empty()
            || ! (sampleRate > 0.0) || sampleRate > 1.0e9)
            return result;

        const long long start = std::max (0LL, peakIndex - (long long) std::floor (0.002 * sampleRate));
        const long long length = std::min ((long long) std::floor (0.05 * sampleRate), (long long) impulse.size() - start);
        if (length < 64)
            return result;

        const int signalOrder = std::max (2, fftOrderAtLeast (length));
        const double P = (double) (1LL << signalOrder);
        const auto X = forwardSpectrum (impulse.data() + start, (size_t) length, signalOrder);

        const auto noiseSpectrum = noiseThroughInverse (noise, inverse);
        const double a = (double) noiseSpectrum.a;

        for (size_t band = 0; band < snrBandCentresHz.size(); ++band)
        {
            const double lo = snrBandCentresHz[band] / std::sqrt (2.0);
            const double hi = snrBandCentresHz[band] * std::sqrt (2.0);

            double signalEnergy = 0.0;
            const auto kLast = std::min ((long long) std::floor (P * hi / sampleRate), (long long) P / 2);
            for (auto k = std::max (1LL, (long long) std::ceil (P * lo / sampleRate)); k <= kLast; ++k)
                signalEnergy += 2.0 * powerAt (X, (size_t) k);
            signalEnergy /= P;

            double noiseEnergy = 0.0;
            if (noiseSpectrum.a > 0)
            {
                const auto jLast = std::min ((long long) std::floor (a * hi / sampleRate), (long long) a / 2);
                for (auto j = std::max (1LL, (long long) std::ceil (a * lo / sampleRate)); j <= jLast; ++j)
                    noiseEnergy += 2.0 * noiseSpectrum.power[(size_t) j];
                noiseEnergy /= a * a;
            }

            // Finite inputs always give a finite ratio; NaN or infinity in the impulse or the
            // noise leaves the band at its neutral 0.
            const double value = 10.0 * std::log10 ((signalEnergy + 1.0e-30) / ((double) length * noiseEnergy + 1.0e-30));
            if (std::isfinite (value))
                result[band] = (float) juce::jlimit (-20.0, 120.0, value);
        }
        return result;
    }

    LevelAdvice levelAdvice (float peak, float snrDb)
    {
        const float level = 20.0f * std::log10 (std::max (peak, 1.0e-6f));
        if (peak > 0.891f)
            return { -1, std::min (-12.0f - level, -6.0f) };
        if (snrDb < 30.0f && level < -24.0f)
            return { +1, std::min (-12.0f - level, 20.0f) };
        return {};
    }
}
