/*
 * Computes second-order filter coefficients from a frequency and gain, then either evaluates the
 * response they give or runs samples through them. The design functions divide by a0 up front, so
 * a Section stores five coefficients and keeps no signal state between runs.
 */
#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Audio-EQ-cookbook sections designed here in double, so tests do not lean on product code.
namespace RbjCookbook
{
constexpr double pi = 3.14159265358979323846;

struct Section
{
    // With a0 normalised to 1, these defaults pass the signal unchanged.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    std::complex<double> at (double hz, double fs) const
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * hz / fs);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }

    // A zero response gives minus infinity, as for the high-pass at 0 Hz.
    double db (double hz, double fs) const { return 20.0 * std::log10 (std::abs (at (hz, fs))); }

    /** Filters @p x in place, in double (direct form I, from rest). */
    template <typename Sample>
    void run (std::vector<Sample>& x) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : x)
        {
            const double y = b0 * (double) v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // Shift the older sample first, and save the input before v is overwritten. Feedback
            // keeps the unrounded y.
            x2 = x1;
            x1 = (double) v;
            y2 = y1;
            y1 = y;
            v = (Sample) y;
        }
    }
};

inline Section peaking (double hz, double gainDb, double q, double fs)
{
    // Dividing by 40 makes a the square root of the linear gain: the centre response is a * a, so
    // 6 dB gives 1.413 squared, about 1.995.
    const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / fs, alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    return { (1.0 + alpha * a) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos (w) / a0,
             (1.0 - alpha / a) / a0 };
}

inline Section lowShelf (double hz, double gainDb, double fs)
{
    const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * hz / fs, c = std::cos (w);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0), sa = 2.0 * std::sqrt (a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * c + sa;
    return { a * ((a + 1.0) - (a - 1.0) * c + sa) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0,
             a * ((a + 1.0) - (a - 1.0) * c - sa) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0,
             ((a + 1.0) + (a - 1.0) * c - sa) / a0 };
}
inline Section butterworth (double hz, bool highPass, double fs)
{
    const double w = 2.0 * pi * hz / fs, c = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
    // Already divided by a0, so b1 below needs only the factor of 2.
    const double b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0 / a0;
    return { b0, (highPass ? -2.0 : 2.0) * b0, b0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}
} // namespace RbjCookbook
