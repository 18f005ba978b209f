#include "dsp/WeightingFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    // Pole frequencies of the A and C weighting curves.
    constexpr double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
}

void WeightingFilter::design (int newType, double sampleRate)
{
    type = newType;
    for (auto& s : sections)
        s.resetState();

    count = 0;
    if ((newType != A && newType != C) || ! (sampleRate > 0.0))
        return;

    const double pi = 3.14159265358979323846;
    const double K = 2.0 * sampleRate;
    // The bilinear transform squeezes the top octaves. Prewarping every pole to its own
    // frequency leaves the curve 0.3 to 0.5 dB high at 4 to 5 kHz; the low poles are
    // taken as they are and the 12.2 kHz pair is warped to match at 4 kHz, which holds
    // the curve within 0.06 dB of the standard from 10 Hz to 5 kHz at 44.1 kHz and up.
    const double twoPi = 2.0 * pi;
    const double matchHz = std::min (4000.0, 0.2 * sampleRate);
    const double topWarp = std::tan (pi * matchHz / sampleRate) / (pi * matchHz / sampleRate);
    const double w1 = twoPi * f1, w2 = twoPi * f2, w3 = twoPi * f3, w4 = twoPi * f4 * topWarp;

    // s^2 / (s + w)^2: the double high-pass pole pair at w.
    auto addHighPassPair = [&] (double w)
    {
        addSection (K * K, -2.0 * K * K, K * K, (K + w) * (K + w), 2.0 * (K + w) * (w - K), (w - K) * (w - K));
    };

    addHighPassPair (w1);

    if (newType == A)
    {
        addHighPassPair (w4);
        addSection (1.0, 2.0, 1.0, (K + w3) * (K + w2), (w3 - K) * (K + w2) + (K + w3) * (w2 - K), (w3 - K) * (w2 - K));
    }
    else
    {
        addSection (1.0, 2.0, 1.0, (K + w4) * (K + w4), 2.0 * (w4 - K) * (K + w4), (w4 - K) * (w4 - K));
    }

    // The bilinear sections carry arbitrary gain: bring 1 kHz to 0 dB.
    const double m = magnitudeAt (1000.0, sampleRate);
    if (m > 1.0e-12)
    {
        auto& first = sections[0];
        first.b0 = (float) (first.b0 / m);
        first.b1 = (float) (first.b1 / m);
        first.b2 = (float) (first.b2 / m);
    }
}

void WeightingFilter::addSection (double b0, double b1, double b2, double a0, double a1, double a2)
{
    if (count >= maxSections || std::abs (a0) < 1.0e-30)
        return;

    auto& s = sections[count++];
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b2 / a0);
    s.a1 = (float) (a1 / a0);
    s.a2 = (float) (a2 / a0);
}

double WeightingFilter::magnitudeAt (double frequencyHz, double sampleRate) const
{
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    const std::complex<double> z1 (std::cos (w), -std::sin (w));
    const auto z2 = z1 * z1;

    std::complex<double> h (1.0, 0.0);
    for (int i = 0; i < count; ++i)
    {
        const auto& s = sections[i];
        h *= ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2)
           / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z2);
    }
    return std::abs (h);
}

double WeightingFilter::magnitudeDb (double frequencyHz, double sampleRate) const
{
    if (count == 0 || ! (sampleRate > 0.0))
        return 0.0;
    return 20.0 * std::log10 (magnitudeAt (frequencyHz, sampleRate) + 1.0e-30);
}
