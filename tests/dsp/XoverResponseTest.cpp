#include "dsp/XoverResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    using cd = std::complex<double>;
    constexpr double fs = 48000.0;

    double db (cd h) { return 20.0 * std::log10 (std::abs (h)); }

    /** Analogue prototypes at s = j f / fc. */
    cd secondOrder (cd s, double q, bool highPass) { return (highPass ? s * s : cd (1.0)) / (s * s + s / q + 1.0); }
    cd firstOrder (cd s, bool highPass)            { return (highPass ? s : cd (1.0)) / (s + 1.0); }

    /** A Butterworth filter of order n, from its defining magnitude 1 / (1 + x^2n). */
    double butterworthDb (double x, int n, bool highPass)
    {
        const double r = highPass ? 1.0 / x : x;
        return -10.0 * std::log10 (1.0 + std::pow (r, 2.0 * n));
    }

    /** The reverse Bessel polynomial of order n, its roots by Durand-Kerner, and the Q of
        every complex pair (|p| / (2 |Re p|)), lowest first. */
    std::vector<double> besselPoleQs (int n)
    {
        std::vector<double> c ((size_t) n + 1);  // c[k]: coefficient of s^k
        auto fact = [] (int k) { double f = 1; for (int i = 2; i <= k; ++i) f *= i; return f; };
        for (int k = 0; k <= n; ++k)
            c[(size_t) k] = fact (2 * n - k) / (std::pow (2.0, n - k) * fact (k) * fact (n - k));

        std::vector<cd> roots ((size_t) n);
        for (int i = 0; i < n; ++i)
            roots[(size_t) i] = std::pow (cd (0.4, 0.9), i);
        for (int iter = 0; iter < 500; ++iter)
            for (int i = 0; i < n; ++i)
            {
                cd p = c[(size_t) n], den = 1.0;
                for (int k = n - 1; k >= 0; --k)
                    p = p * roots[(size_t) i] + c[(size_t) k];
                for (int j = 0; j < n; ++j)
                    if (j != i)
                        den *= roots[(size_t) i] - roots[(size_t) j];
                roots[(size_t) i] -= p / (c[(size_t) n] * den);
            }

        std::vector<double> qs;
        for (const auto& r : roots)
            if (r.imag() > 1.0e-9)
                qs.push_back (std::abs (r) / (2.0 * std::abs (r.real())));
        std::sort (qs.begin(), qs.end());
        return qs;
    }

    XoverSettings highPass (float hz, int slope, int type) { XoverSettings s; s.hpfHz = hz; s.hpfSlope = slope; s.hpfType = type; return s; }
    XoverSettings lowPass (float hz, int slope, int type)  { XoverSettings s; s.lpfHz = hz; s.lpfSlope = slope; s.lpfType = type; return s; }

    /** The prediction at a frequency that lies exactly on its bin grid. */
    double predictedAt (const XoverSettings& s, double hz)
    {
        const auto values = predictXoverResponse (s, fs);
        const double bin = hz * XoverResponse::fftSize / fs;
        EXPECT_DOUBLE_EQ (bin, std::round (bin)) << hz;
        return values[(size_t) std::lround (bin)];
    }

    // Corners on the 2.9296875 Hz grid, an octave either side too.
    constexpr double corner = 1500.0;
}

// Butterworth of every slope: -3.01 dB at the corner and the defining magnitude an
// octave into either side, for both the high-pass and the low-pass.
TEST (XoverResponse, ButterworthFollowsItsDefinition)
{
    for (int slope = 6; slope <= 48; slope += 6)
        for (bool hp : { true, false })
        {
            const int n = slope / 6;
            const auto s = hp ? highPass ((float) corner, slope, 1) : lowPass ((float) corner, slope, 1);
            for (double x : { 0.5, 1.0, 2.0 })
                EXPECT_NEAR (predictedAt (s, x * corner), butterworthDb (x, n, hp), 0.01)
                    << slope << " dB/oct " << (hp ? "HP" : "LP") << " at " << x << " fc";
        }
}

// Linkwitz-Riley here is a cascade of second-order Butterworth sections (and a first-order
// one for odd orders): 24 dB/oct is the classic LR4, -6.02 dB at the corner.
TEST (XoverResponse, LinkwitzRileyIsCascadedButterworthSections)
{
    for (int slope = 6; slope <= 48; slope += 6)
        for (bool hp : { true, false })
        {
            const int n = slope / 6;
            const auto s = hp ? highPass ((float) corner, slope, 0) : lowPass ((float) corner, slope, 0);
            for (double x : { 0.5, 1.0, 2.0 })
            {
                const double truth = (n / 2) * butterworthDb (x, 2, hp) + (n % 2) * butterworthDb (x, 1, hp);
                EXPECT_NEAR (predictedAt (s, x * corner), truth, 0.01)
                    << slope << " dB/oct " << (hp ? "HP" : "LP") << " at " << x << " fc";
            }
        }

    EXPECT_NEAR (predictedAt (highPass ((float) corner, 12, 0), corner), -3.01, 0.01);
    EXPECT_NEAR (predictedAt (highPass ((float) corner, 24, 0), corner), -6.02, 0.01);
    EXPECT_NEAR (predictedAt (lowPass ((float) corner, 48, 0), corner), -12.04, 0.01);
}

// Bessel sections carry the Q of the Bessel polynomial's poles at the unscaled corner: the
// prediction equals those analogue sections multiplied out, for every slope.
TEST (XoverResponse, BesselUsesThePolesOfTheBesselPolynomial)
{
    for (int slope = 6; slope <= 48; slope += 6)
    {
        const int n = slope / 6;
        auto qs = besselPoleQs (n);
        if (n == 1)
            qs = { 1.0 / std::sqrt (3.0) };  // a single real pole: the table's first row, unused
        for (bool hp : { true, false })
        {
            const auto s = hp ? highPass ((float) corner, slope, 2) : lowPass ((float) corner, slope, 2);
            for (double x : { 0.5, 1.0, 2.0 })
            {
                const cd sj (0.0, x);
                cd h = 1.0;
                if (n >= 2)
                    for (double q : qs)
                        h *= secondOrder (sj, q, hp);
                if (n % 2 == 1)
                    h *= firstOrder (sj, hp);
                EXPECT_NEAR (predictedAt (s, x * corner), db (h), 0.02)
                    << slope << " dB/oct " << (hp ? "HP" : "LP") << " at " << x << " fc";
            }
        }
    }
}

// A peaking band is the analogue cookbook section (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1):
// its gain at the centre, the same shape elsewhere, a cut mirroring a boost, and nothing at 0 dB.
TEST (XoverResponse, PeakingBandFollowsTheCookbookPrototype)
{
    const std::vector<float> freqs = XoverResponse::binFrequencies (fs);
    for (const PeqBand band : { PeqBand { 1000.0f, 6.0f, 1.0f }, PeqBand { 250.0f, -9.5f, 4.0f }, PeqBand { 8000.0f, 3.0f, 0.5f } })
    {
        XoverSettings s;
        s.peqs = { band };
        const auto values = predictXoverResponse (s, fs);
        EXPECT_NEAR (XoverResponse::bandDb (band.hz, band, fs), band.gainDb, 1.0e-4);

        const double a = std::pow (10.0, band.gainDb / 40.0);
        for (size_t i = 1; i < values.size(); i += 97)
        {
            const cd sj (0.0, freqs[i] / band.hz);
            const cd h = (sj * sj + sj * a / (double) band.q + 1.0) / (sj * sj + sj / (a * band.q) + 1.0);
            ASSERT_NEAR (values[i], db (h), 0.01) << band.hz << " Hz band at " << freqs[i];
        }

        auto mirrored = s;
        mirrored.peqs[0].gainDb = -band.gainDb;
        const auto cut = predictXoverResponse (mirrored, fs);
        for (size_t i = 1; i < values.size(); i += 211)
            ASSERT_NEAR (cut[i], -values[i], 1.0e-3);
    }

    XoverSettings zero;
    zero.peqs = { PeqBand { 1000.0f, 0.0f, 1.0f } };
    for (float v : predictXoverResponse (zero, fs))
        ASSERT_EQ (v, 0.0f);
}

// Both filters off and no bands: 0 dB everywhere, on 8193 bins from 0 Hz to Nyquist.
TEST (XoverResponse, NothingOnIsFlatOnTheBinGrid)
{
    const auto values = predictXoverResponse ({}, 44100.0);
    ASSERT_EQ (values.size(), 8193u);
    for (float v : values)
        ASSERT_EQ (v, 0.0f);

    const auto freqs = XoverResponse::binFrequencies (44100.0);
    EXPECT_EQ (freqs.front(), 0.0f);
    EXPECT_FLOAT_EQ (freqs.back(), 22050.0f);
}

// The high-pass and the low-pass of one Linkwitz-Riley 24 dB/oct pair add up in amplitude
// to a flat line at every frequency.
TEST (XoverResponse, LinkwitzRileyPairSumsFlat)
{
    const auto hp = predictXoverResponse (highPass (2000.0f, 24, 0), fs);
    const auto lp = predictXoverResponse (lowPass (2000.0f, 24, 0), fs);
    for (size_t i = 1; i < hp.size(); ++i)
    {
        const double sum = std::pow (10.0, hp[i] / 20.0) + std::pow (10.0, lp[i] / 20.0);
        ASSERT_NEAR (20.0 * std::log10 (sum), 0.0, 0.01) << i;
    }
}

// A slope beyond the editor's steepest plays as the engine plays it (four sections), and
// stays quick, however large; a corner above the engine's limit is drawn at that limit.
TEST (XoverResponse, OutOfRangeValuesAreDrawnAsTheEnginePlaysThem)
{
    const auto steep = predictXoverResponse (highPass (1000.0f, 1 << 30, 0), fs);
    const auto eight = predictXoverResponse (highPass (1000.0f, 48, 0), fs);
    EXPECT_EQ (steep, eight);

    const auto above = predictXoverResponse (lowPass (30000.0f, 24, 1), fs);
    const auto limit = predictXoverResponse (lowPass (0.98f * 24000.0f, 24, 1), fs);
    EXPECT_EQ (above, limit);
}
