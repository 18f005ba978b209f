#include "dsp/SpectrumSmoothing.h"
#include "dsp/SmoothingWidth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    // 10^(dB/10) and 10·log10(p) without a libm call per bin: the loops below vectorise.
    // Both agree with pow and log10 to a few parts in 1e9, far below a float's step.
    inline double powerFromDb (double db) noexcept
    {
        // 2^y with y = dB·log2(10)/10, split into an integer and a fraction in [-0.5, 0.5].
        // Adding 1.5·2^52 rounds y to an integer held in the low bits of the sum.
        constexpr double roundingShift = 6755399441055744.0;
        // Callers pass |dB| <= 3000 only, so 2^y stays a normal double.
        const double y = db * 0.33219280948873623;
        const double shifted = y + roundingShift;
        const double f = (y - (shifted - roundingShift)) * 0.6931471805599453;  // as a natural exponent

        // exp(f) for |f| <= 0.347: Taylor to the 8th power, relative error below 4e-10.
        double p = 1.0 / 40320.0;
        p = p * f + 1.0 / 5040.0;
        p = p * f + 1.0 / 720.0;
        p = p * f + 1.0 / 120.0;
        p = p * f + 1.0 / 24.0;
        p = p * f + 1.0 / 6.0;
        p = p * f + 0.5;
        p = p * f + 1.0;
        p = p * f + 1.0;

        std::uint64_t bits;
        std::memcpy (&bits, &shifted, sizeof bits);
        bits = (bits + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof scale);
        return p * scale;
    }

    inline double dbFromPower (double power) noexcept
    {
        // power = m·2^e with m in [1, 2); ln m = ln sqrt(2) + 2·atanh(s) with
        // s = (m - sqrt(2)) / (m + sqrt(2)), |s| <= 0.1716. Positive normal numbers only.
        std::uint64_t bits;
        std::memcpy (&bits, &power, sizeof bits);

        // The exponent as a double: its bits placed in the mantissa of 2^52.
        const std::uint64_t eBits = (bits >> 52) | 0x4330000000000000ULL;
        double e;
        std::memcpy (&e, &eBits, sizeof e);
        e -= 4503599627370496.0 + 1023.0;

        bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
        double m;
        std::memcpy (&m, &bits, sizeof m);

        const double s = (m - 1.4142135623730951) / (m + 1.4142135623730951), s2 = s * s;
        // The series to s^11 leaves an error below 1e-10.
        double t = 2.0 / 11.0;
        t = t * s2 + 2.0 / 9.0;
        t = t * s2 + 2.0 / 7.0;
        t = t * s2 + 2.0 / 5.0;
        t = t * s2 + 2.0 / 3.0;
        t = t * s2 + 2.0;
        const double naturalLog = t * s + (e + 0.5) * 0.6931471805599453;
        return naturalLog * 4.3429448190325175;  // 10 / ln 10
    }

    // The definition, bin by bin, for input beyond ±3000 dB, infinities or NaN (the fast
    // forms above assume normal numbers).
    void smoothWithLibm (std::vector<float>& x, float widthOctaves)
    {
        const int n = (int) x.size();
        std::vector<double> prefix ((size_t) n + 1, 0.0);
        for (int k = 0; k < n; ++k)
            prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, x[(size_t) k] / 10.0);

        const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
        const auto clampedBin = [n] (double k) { return (int) std::clamp (k, 1.0, (double) (n - 1)); };

        for (int i = 1; i < n; ++i)
        {
            const int lo = clampedBin (a * i), hi = clampedBin (b * i);
            if (hi > lo)
                x[(size_t) i] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
        }
    }
}

namespace
{
    /** Where the bands lie for one spectrum size and width: bin first + j becomes the mean
        power of bins lo[j] … end[j] − 1. Bins 1 … first − 1 whose band holds more than
        themselves are listed apart (with a < 1 < b none are, but rounding is not argued
        with). Worked out once per size and width and kept, so a call does no pow, no
        rounding and no division per bin. */
    struct Bands
    {
        int size = 0;
        float width = 0.0f;
        int first = 1;
        std::vector<int> lo, end;
        std::vector<double> inverseCount;
        std::vector<int> belowFirst;  // such bins below first, for the slow path
    };

    Bands makeBands (int n, float widthOctaves)
    {
        Bands bands;
        bands.size = n;
        bands.width = widthOctaves;
        const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
        const double top = (double) (n - 1);
        const auto lowBin = [&] (int i) { return (int) std::clamp (a * i, 1.0, top); };
        const auto highBin = [&] (int i) { return (int) std::clamp (b * i, 1.0, top); };

        // A bin whose band holds that bin alone keeps its value; such bins lie at the bottom.
        int lastKept = 0;
        for (int i = 1; i < n; ++i)
            if (highBin (i) <= lowBin (i))
                lastKept = i;
        for (int i = 1; i < lastKept; ++i)
            if (highBin (i) > lowBin (i))
                bands.belowFirst.push_back (i);

        bands.first = lastKept + 1;
        const auto count = (size_t) (n - bands.first);
        bands.lo.resize (count);
        bands.end.resize (count);
        bands.inverseCount.resize (count);
        for (int i = bands.first; i < n; ++i)
        {
            const int lo = lowBin (i), hi = highBin (i);
            const auto j = (size_t) (i - bands.first);
            bands.lo[j] = lo;
            bands.end[j] = hi + 1;
            bands.inverseCount[j] = 1.0 / (double) (hi - lo + 1);
        }
        return bands;
    }

    /** The bands of this size and width. The last few are kept per thread: a panel smooths
        one or two sizes at one width again and again, and another size or width is a new
        entry, never a reused one. */
    const Bands& bandsFor (int n, float widthOctaves)
    {
        constexpr size_t kept = 4;
        thread_local std::vector<Bands> recent;
        for (size_t k = 0; k < recent.size(); ++k)
            if (recent[k].size == n && recent[k].width == widthOctaves)
            {
                std::rotate (recent.begin(), recent.begin() + (std::ptrdiff_t) k, recent.begin() + (std::ptrdiff_t) k + 1);
                return recent.front();
            }
        if (recent.size() == kept)
            recent.pop_back();
        recent.insert (recent.begin(), makeBands (n, widthOctaves));
        return recent.front();
    }

    // The two loops over every bin. Written once, compiled for any x86-64 and for processors
    // with AVX2 and FMA (four doubles a step); the faster form is picked once at start-up.
   #if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
    #define SORVEX_SMOOTHING_AVX2 1
    #define SORVEX_ALWAYS_INLINE inline __attribute__ ((always_inline))
   #else
    #define SORVEX_SMOOTHING_AVX2 0
    #define SORVEX_ALWAYS_INLINE inline
   #endif

    /** prefix[k] = the sum of the powers of x[0 … k − 1]. */
    SORVEX_ALWAYS_INLINE void powerSums (const float* x, double* prefix, int n)
    {
        // Powers first (a loop that vectorises), then their running sum.
        prefix[0] = 0.0;
        for (int k = 0; k < n; ++k)
            prefix[k + 1] = powerFromDb ((double) x[k]);
        // Four at a time: their partial sums do not wait for the running total, so the chain
        // of dependent additions is a quarter as long.
        double total = 0.0;
        int k = 1;
        for (; k + 3 <= n; k += 4)
        {
            const double s1 = prefix[k], s2 = s1 + prefix[k + 1], s3 = s2 + prefix[k + 2], s4 = s3 + prefix[k + 3];
            prefix[k] = total + s1;
            prefix[k + 1] = total + s2;
            prefix[k + 2] = total + s3;
            prefix[k + 3] = total + s4;
            total += s4;
        }
        for (; k <= n; ++k)
            prefix[k] = total += prefix[k];
    }

    /** out[j] = the band's mean power in dB, for every band from the table. */
    SORVEX_ALWAYS_INLINE void bandMeansInDb (const double* prefix, const Bands& bands, float* out)
    {
        const int* lo = bands.lo.data();
        const int* end = bands.end.data();
        const double* inverseCount = bands.inverseCount.data();
        const int count = (int) bands.lo.size();
        for (int j = 0; j < count; ++j)
            out[j] = (float) dbFromPower ((prefix[end[j]] - prefix[lo[j]]) * inverseCount[j] + 1e-20);
    }

    void powerSumsPlain (const float* x, double* prefix, int n) { powerSums (x, prefix, n); }
    void bandMeansPlain (const double* prefix, const Bands& bands, float* out) { bandMeansInDb (prefix, bands, out); }

   #if SORVEX_SMOOTHING_AVX2
    __attribute__ ((target ("avx2,fma"))) void powerSumsAvx2 (const float* x, double* prefix, int n) { powerSums (x, prefix, n); }
    __attribute__ ((target ("avx2,fma"))) void bandMeansAvx2 (const double* prefix, const Bands& bands, float* out)
    {
        bandMeansInDb (prefix, bands, out);
    }
    const bool useAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #endif
}

void smoothSpectrum (std::vector<float>& x, float widthOctaves)
{
    if (! isSmoothingWidth (widthOctaves))
        return;
    const int n = (int) x.size();
    if (n < 4)
        return;

    // Compared as bit patterns of the magnitude, so infinities and NaN count as too large
    // and the loop vectorises.
    constexpr std::uint32_t limitBits = 0x453b8000u;  // 3000.0f
    std::uint32_t outOfRange = 0;
    for (int k = 0; k < n; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x[(size_t) k], sizeof bits);
        outOfRange |= (bits & 0x7fffffffu) > limitBits ? 1u : 0u;
    }
    if (outOfRange != 0)
    {
        smoothWithLibm (x, widthOctaves);
        return;
    }

    const auto& bands = bandsFor (n, widthOctaves);

    // Scratch kept per thread: a fresh buffer of this size costs more in page faults than
    // the smoothing itself.
    thread_local std::vector<double> prefix;
    if (prefix.size() < (size_t) n + 1)
        prefix.resize ((size_t) n + 1);

   #if SORVEX_SMOOTHING_AVX2
    (useAvx2 ? powerSumsAvx2 : powerSumsPlain) (x.data(), prefix.data(), n);
   #else
    powerSumsPlain (x.data(), prefix.data(), n);
   #endif

    // The few bins below the table (none in practice), before the table's results land.
    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    for (const int i : bands.belowFirst)
    {
        const int lo = (int) std::clamp (a * i, 1.0, (double) (n - 1)), hi = (int) std::clamp (b * i, 1.0, (double) (n - 1));
        x[(size_t) i] = (float) dbFromPower ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20);
    }

   #if SORVEX_SMOOTHING_AVX2
    (useAvx2 ? bandMeansAvx2 : bandMeansPlain) (prefix.data(), bands, x.data() + bands.first);
   #else
    bandMeansPlain (prefix.data(), bands, x.data() + bands.first);
   #endif
}
