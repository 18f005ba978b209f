#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/** The power a signal truly holds in each third-octave band, from its analytic density:
    the exact bands (base-ten centres 20 Hz to 20 kHz, edges a twentieth of a decade either
    side) and the integral of the density over them. */
namespace BandTruth
{
    /** One-sided power density in power per Hz. */
    using Density = std::function<double (double hz)>;

    struct Band { double centre, lo, hi; };

    inline std::vector<Band> thirdOctaves()
    {
        std::vector<Band> bands;
        for (int n = -17; n <= 13; ++n)
        {
            const double centre = 1000.0 * std::pow (10.0, n / 10.0);
            bands.push_back ({ centre, centre * std::pow (10.0, -0.05), centre * std::pow (10.0, 0.05) });
        }
        return bands;
    }

    /** The integral of @p s from @p lo to @p hi (Simpson's rule in log frequency). */
    inline double integrate (const Density& s, double lo, double hi)
    {
        constexpr int steps = 2000;
        const double a = std::log (lo), b = std::log (hi), h = (b - a) / steps;
        double sum = 0.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double hz = std::exp (a + i * h);
            sum += (i == 0 || i == steps ? 1.0 : i % 2 == 1 ? 4.0 : 2.0) * s (hz) * hz;
        }
        return sum * h / 3.0;
    }

    /** The band's power in dB; nothing lies above half the rate (the 20 kHz band at 44.1 kHz). */
    inline double bandDb (const Density& s, const Band& band, double sampleRate)
    {
        return 10.0 * std::log10 (integrate (s, band.lo, std::min (band.hi, sampleRate / 2.0)));
    }
}
