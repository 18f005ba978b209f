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

    // Scratch kept per thread: fresh buffers of this size cost more in page faults than
    // the smoothing itself.
    thread_local std::vector<double> prefix, mean;
    if (prefix.size() < (size_t) n + 1)
    {
        prefix.resize ((size_t) n + 1);
        mean.resize ((size_t) n + 1);
    }

    // Powers first (a loop the compiler vectorises), then their running sum.
    prefix[0] = 0.0;
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = powerFromDb ((double) x[(size_t) k]);
    // Four at a time: their partial sums do not wait for the running total, so the chain
    // of dependent additions is a quarter as long.
    {
        double* q = prefix.data();
        double total = 0.0;
        int k = 1;
        for (; k + 3 <= n; k += 4)
        {
            const double s1 = q[k], s2 = s1 + q[k + 1], s3 = s2 + q[k + 2], s4 = s3 + q[k + 3];
            q[k] = total + s1;
            q[k + 1] = total + s2;
            q[k + 2] = total + s3;
            q[k + 3] = total + s4;
            total += s4;
        }
        for (; k <= n; ++k)
            q[k] = total += q[k];
    }

    const double a = std::pow (2.0, -widthOctaves / 2.0), b = std::pow (2.0, widthOctaves / 2.0);
    const double top = (double) (n - 1);

    // The band's mean power of every bin; a bin whose band holds that bin alone keeps its
    // value. Such bins lie at the bottom, up to lastKept.
    int lastKept = 0;
    for (int i = 1; i < n; ++i)
    {
        const int lo = (int) std::min (std::max (a * i, 1.0), top), hi = (int) std::min (std::max (b * i, 1.0), top);
        if (hi > lo)
            mean[(size_t) i] = (prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20;
        else
            lastKept = i;
    }

    for (int i = 1; i <= lastKept; ++i)
    {
        const int lo = (int) std::clamp (a * i, 1.0, top), hi = (int) std::clamp (b * i, 1.0, top);
        if (hi > lo)
            x[(size_t) i] = (float) dbFromPower (mean[(size_t) i]);
    }

    // The logarithms of all the others in one pass the compiler vectorises.
    float* out = x.data();
    const double* means = mean.data();
    for (int i = lastKept + 1; i < n; ++i)
        out[i] = (float) dbFromPower (means[i]);
}
