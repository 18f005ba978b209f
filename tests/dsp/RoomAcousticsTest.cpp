#include "dsp/RoomAcoustics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// Decay constant k (1/s) of the energy envelope exp(-k t) that falls 60 dB in t60 seconds.
double energyDecayRate (double t60) { return std::log (1.0e6) / t60; }

/** Random-sign noise whose energy follows exp(-k t) exactly, plus an optional steady
    noise floor (power relative to the first sample's). Exact energy keeps the test on the
    arithmetic rather than on one draw of the noise. */
std::vector<float> decayingNoise (double t60, double seconds, double floorDb = -400.0, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::bernoulli_distribution coin;
    const double k = energyDecayRate (t60), floorAmp = std::pow (10.0, floorDb / 20.0);
    std::vector<float> x ((size_t) (seconds * fs));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double decay = std::exp (-0.5 * k * (double) i / fs);
        x[i] = (float) ((coin (rng) ? decay : -decay) + (coin (rng) ? floorAmp : -floorAmp));
    }
    return x;
}

// Sum of squares of x[a..b).
double energySum (const std::vector<float>& x, int a, int b)
{
    double sum = 0.0;
    for (int i = a; i < b; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}

// Energy of exp(-k t) between a and b seconds.
double energyBetween (double k, double a, double b) { return (std::exp (-k * a) - std::exp (-k * b)) / k; }
} // namespace

TEST (RoomAcoustics, DecayingNoiseGivesItsReverberationTime)
{
    for (double t60 : { 0.5, 0.25, 0.18 })
    {
        const auto x = decayingNoise (t60, 1.0);
        const int n = (int) x.size();
        const auto f = RoomAcoustics::decayFigures (x.data(), n, fs, n);

        ASSERT_TRUE (f.edt.valid && f.t20.valid && f.t30.valid) << t60;
        EXPECT_NEAR (f.edt.rt60Ms, t60 * 1000.0, t60 * 1000.0 * 0.02) << t60;
        EXPECT_NEAR (f.t20.rt60Ms, t60 * 1000.0, t60 * 1000.0 * 0.02) << t60;
        EXPECT_NEAR (f.t30.rt60Ms, t60 * 1000.0, t60 * 1000.0 * 0.02) << t60;
        EXPECT_GT (f.t30.r2, 0.999);
        EXPECT_TRUE (f.t20Reliable && f.t30Reliable);
    }
}

TEST (RoomAcoustics, ClarityOfDecayingNoiseMatchesTheExponential)
{
    for (double t60 : { 0.5, 0.25, 1.2 })
    {
        const double length = 2.0, k = energyDecayRate (t60);
        const auto x = decayingNoise (t60, length);
        const auto c = RoomAcoustics::clarity (x.data(), (int) x.size(), fs);

        const double total = energyBetween (k, 0.0, length);
        const double c50 = 10.0 * std::log10 (energyBetween (k, 0.0, 0.05) / energyBetween (k, 0.05, length));
        const double c80 = 10.0 * std::log10 (energyBetween (k, 0.0, 0.08) / energyBetween (k, 0.08, length));
        const double d50 = energyBetween (k, 0.0, 0.05) / total;
        // Centre time: integral of t exp(-k t) over the length, divided by the energy.
        const double ts = (1.0 / k - length * std::exp (-k * length) / (1.0 - std::exp (-k * length))) * 1000.0;

        EXPECT_NEAR (c.c50Db, c50, 0.3) << t60;
        EXPECT_NEAR (c.c80Db, c80, 0.3) << t60;
        EXPECT_NEAR (c.d50Pct / 100.0, d50, 0.02) << t60;
        EXPECT_NEAR (c.tsMs, ts, 0.1) << t60;
    }
}

TEST (RoomAcoustics, ClarityEdges)
{
    // Shorter than 50 ms: everything is early.
    std::vector<float> shortImpulse (1000, 0.1f);
    const auto c = RoomAcoustics::clarity (shortImpulse.data(), 1000, fs);
    EXPECT_NEAR (c.c50Db, 10.0 * std::log10 (10.0 / 1.0e-30), 1.0e-3);
    EXPECT_FLOAT_EQ (c.d50Pct, 100.0f);

    const auto silent = std::vector<float> (4800, 0.0f);
    const auto s = RoomAcoustics::clarity (silent.data(), 4800, fs);
    EXPECT_EQ (s.c50Db, 0.0f);
    EXPECT_EQ (s.c80Db, 0.0f);
    EXPECT_EQ (s.d50Pct, 0.0f);
    EXPECT_EQ (s.tsMs, 0.0f);

    // A late part 200 dB below the early one still counts: C50 = C80 = 200 dB, not the
    // 300 dB of a late part of nothing.
    std::vector<float> faintTail (9600, 0.0f);
    faintTail[0] = 1.0f;
    faintTail[4800] = 1.0e-10f; // 100 ms
    const auto faint = RoomAcoustics::clarity (faintTail.data(), 9600, fs);
    EXPECT_NEAR (faint.c50Db, 200.0, 1.0e-3);
    EXPECT_NEAR (faint.c80Db, 200.0, 1.0e-3);

    const auto none = RoomAcoustics::clarity (shortImpulse.data(), 1000, 0.0);
    EXPECT_EQ (none.c50Db, 0.0f);
    EXPECT_EQ (none.tsMs, 0.0f);
}

TEST (RoomAcoustics, FitOfAStraightDecay)
{
    // -60 dB per second, sampled at 48 kHz: 1000 ms exactly, a perfect line.
    std::vector<float> curve (48000);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = (float) (-60.0 * (double) i / fs);

    const auto fit = RoomAcoustics::fitDecay (curve, fs, -5.0f, -25.0f, (int) curve.size());
    ASSERT_TRUE (fit.valid);
    EXPECT_NEAR (fit.rt60Ms, 1000.0f, 0.01f);
    EXPECT_NEAR (fit.r2, 1.0, 1.0e-9);

    // The end level is never reached below maxIndex.
    EXPECT_FALSE (RoomAcoustics::fitDecay (curve, fs, -5.0f, -25.0f, 20000).valid);
    EXPECT_FALSE (RoomAcoustics::fitDecay (curve, fs, -5.0f, -99.0f, (int) curve.size()).valid);
    EXPECT_FALSE (RoomAcoustics::fitDecay (curve, fs, -5.0f, -25.0f, -1).valid);
    EXPECT_FALSE (RoomAcoustics::fitDecay (curve, 0.0, -5.0f, -25.0f, (int) curve.size()).valid);

    // Start and end four points apart is one point too few; five points are enough.
    const std::vector<float> steps { 0, -1, -2, -3, -4, -5, -6, -7, -8, -9 };
    EXPECT_FALSE (RoomAcoustics::fitDecay (steps, fs, -1.0f, -4.0f, 10).valid);
    EXPECT_TRUE (RoomAcoustics::fitDecay (steps, fs, -1.0f, -5.0f, 10).valid);
    // A start already below the end level leaves a single point.
    EXPECT_FALSE (RoomAcoustics::fitDecay (steps, fs, -8.0f, -3.0f, 10).valid);
    // Fewer than eight points considered.
    EXPECT_FALSE (RoomAcoustics::fitDecay (steps, fs, -1.0f, -5.0f, 7).valid);

    // A curve that drops to the levels but then rises: fitted slope is positive.
    const std::vector<float> rising { 0, -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20 };
    EXPECT_FALSE (RoomAcoustics::fitDecay (rising, fs, -25.0f, -30.0f, 12).valid);
    EXPECT_FALSE (RoomAcoustics::fitDecay (rising, fs, -29.0f, -29.5f, 12).valid);

    // A degenerate curve that falls to minus infinity (a silent stretch) has no slope.
    const float ninf = -std::numeric_limits<float>::infinity();
    const std::vector<float> silent { 0, -1, -2, -3, -4, -5, ninf, ninf, ninf, ninf };
    const auto degenerate = RoomAcoustics::fitDecay (silent, fs, -1.0f, -20.0f, 10);
    EXPECT_FALSE (degenerate.valid);
    EXPECT_FALSE (std::isnan (degenerate.rt60Ms));
}

TEST (RoomAcoustics, SchroederCurveEdges)
{
    const std::vector<float> zeros (100, 0.0f);
    for (float v : RoomAcoustics::schroederCurve (zeros.data(), 100))
        EXPECT_EQ (v, 0.0f);

    std::vector<float> click (10, 0.0f);
    click[0] = 0.5f;
    const auto curve = RoomAcoustics::schroederCurve (click.data(), 10, fs);
    EXPECT_FLOAT_EQ (curve[0], 0.0f);
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_FLOAT_EQ (curve[i], -300.0f);

    EXPECT_TRUE (RoomAcoustics::schroederCurve (click.data(), 0).empty());

    // Of any impulse the curve starts at exactly 0 dB and never rises, so an EDT fit
    // from 0 dB starts at the direct sound.
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u })
    {
        const auto x = decayingNoise (0.4, 0.3, -60.0, seed);
        const auto noiseCurve = RoomAcoustics::schroederCurve (x.data(), (int) x.size());
        EXPECT_EQ (noiseCurve[0], 0.0f) << seed;
        for (size_t i = 1; i < noiseCurve.size(); ++i)
            ASSERT_LE (noiseCurve[i], noiseCurve[i - 1]) << seed << ", " << i;
    }
}

TEST (RoomAcoustics, ImpulseToNoiseRatioGatesT20AndT30)
{
    // 0.25 s decay over 1 s with a steady floor: the last fifth of the fitted length is
    // floor only, the first 5 ms is decay only.
    const double t60 = 0.25, k = energyDecayRate (t60);
    const double earlyPower = energyBetween (k, 0.0, 0.005) / 0.005; // re the first sample

    const struct { double floorDb; bool t20, t30; } cases[] = {
        { -33.0, false, false }, { -43.0, true, false }, { -53.0, true, true }, { -80.0, true, true },
    };
    for (const auto& c : cases)
    {
        const auto x = decayingNoise (t60, 1.0, c.floorDb);
        const int n = (int) x.size();
        const auto f = RoomAcoustics::decayFigures (x.data(), n, fs, n);

        EXPECT_NEAR (f.inrDb, 10.0 * std::log10 (earlyPower) - c.floorDb, 0.2) << c.floorDb;
        EXPECT_TRUE (f.t20.valid && f.t30.valid) << c.floorDb;
        EXPECT_EQ (f.t20Reliable, c.t20) << c.floorDb;
        EXPECT_EQ (f.t30Reliable, c.t30) << c.floorDb;
        EXPECT_TRUE (f.edt.valid) << c.floorDb; // EDT has no gate
    }
}

// Known decays with a direct sound as strong as the whole reverberation and a steady noise
// floor below the start of the decay. Compensated for the noise, T20 and T30 keep their
// decay time wherever they are marked reliable; they are marked so only when the decay
// stays 10 dB above the noise at the end of their range. The direct sound lifts the
// curve's start 3 dB above the decay's, so -25 dB on the curve is -22 dB of the decay:
// T20 needs the noise 32 dB below the decay's start, T30 42 dB.
TEST (RoomAcoustics, NoiseCompensatedDecayAndItsReliability)
{
    for (double t60 : { 0.2, 0.5, 1.0, 2.0 })
    {
        for (double noiseDb : { 30.0, 36.0, 40.0, 45.0, 60.0 })
        {
            const double seconds = std::max (1.0, 1.5 * t60 * noiseDb / 60.0 + 0.3);
            auto x = decayingNoise (t60, seconds, -noiseDb, (unsigned) (t60 * 100 + noiseDb));
            x[0] = (float) std::sqrt (fs / energyDecayRate (t60));   // direct = reverberant energy
            const int n = (int) x.size();
            const auto f = RoomAcoustics::decayFigures (x.data(), n, fs, n);
            const auto label = std::to_string (t60) + " s, noise " + std::to_string (noiseDb) + " dB";

            EXPECT_EQ (f.t20Reliable, noiseDb >= 32.0) << label;
            EXPECT_EQ (f.t30Reliable, noiseDb >= 42.0) << label;
            if (f.t20Reliable)
            {
                EXPECT_NEAR (f.t20.rt60Ms, t60 * 1000.0, t60 * 1000.0 * 0.02) << label;
            }
            if (f.t30Reliable)
            {
                EXPECT_NEAR (f.t30.rt60Ms, t60 * 1000.0, t60 * 1000.0 * 0.03) << label;
            }
        }
    }
}

// A reverberation time is trusted only from at least 50 ms of decay: T20 from 150 ms on, T30
// from 100 ms. Shorter, one random decay (Gaussian noise under the exponential envelope, as
// a room gives) reads T20 several per cent off; from there on, and with the noise taken out
// at 45 dB INR, the trusted values are within 2 % of the decay's T60.
TEST (RoomAcoustics, ShortDecaysAreNotTrusted)
{
    struct Fit { float rt60Ms, startDb, endDb; bool longEnough; };
    for (const auto& c : { Fit { 149.9f, -5.0f, -25.0f, false }, Fit { 150.0f, -5.0f, -25.0f, true },
                           Fit { 99.9f, -5.0f, -35.0f, false }, Fit { 100.0f, -5.0f, -35.0f, true } })
    {
        RoomAcoustics::DecayFit fit;
        fit.rt60Ms = c.rt60Ms;
        fit.valid = true;
        EXPECT_EQ (RoomAcoustics::rangeLastsLongEnough (fit, c.startDb, c.endDb), c.longEnough) << c.rt60Ms;
        fit.valid = false;
        EXPECT_FALSE (RoomAcoustics::rangeLastsLongEnough (fit, c.startDb, c.endDb));
    }

    struct Case { double t60; bool t20, t30; };
    for (const auto& c : { Case { 0.05, false, false }, Case { 0.08, false, false }, Case { 0.12, false, true },
                           Case { 0.18, true, true }, Case { 0.2, true, true }, Case { 0.5, true, true } })
    {
        for (unsigned seed = 1; seed <= 4; ++seed)
        {
            for (double inrDb : { 45.0, 80.0 })
            {
                std::mt19937 rng (seed);
                std::normal_distribution<double> gauss;
                const double k = energyDecayRate (c.t60), floorAmp = std::pow (10.0, -inrDb / 20.0);
                std::vector<float> x ((size_t) (std::max (1.0, 1.5 * c.t60 * inrDb / 60.0 + 0.3) * fs));
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = (float) (std::exp (-0.5 * k * (double) i / fs) * gauss (rng) + floorAmp * gauss (rng));
                x[0] = (float) std::sqrt (fs / k);   // direct sound as strong as the reverberation
                const int n = (int) x.size();
                const auto f = RoomAcoustics::decayFigures (x.data(), n, fs, n);
                const auto label = std::to_string (c.t60) + " s, seed " + std::to_string (seed) + ", INR " + std::to_string (inrDb);

                EXPECT_EQ (f.t20Reliable, c.t20) << label;
                EXPECT_EQ (f.t30Reliable, c.t30) << label;
                if (f.t20Reliable)
                {
                    EXPECT_NEAR (f.t20.rt60Ms, c.t60 * 1000.0, c.t60 * 1000.0 * 0.03) << label;
                }

                // The same decay with its energy exactly on the envelope: no fluctuation, so
                // what remains is the noise compensation, within 2 % wherever trusted.
                const auto exact = decayingNoise (c.t60, (double) n / fs, -inrDb, seed);
                auto y = exact;
                y[0] = x[0];
                const auto g = RoomAcoustics::decayFigures (y.data(), n, fs, n);
                EXPECT_EQ (g.t20Reliable, c.t20) << label;
                if (g.t20Reliable)
                {
                    EXPECT_NEAR (g.t20.rt60Ms, c.t60 * 1000.0, c.t60 * 1000.0 * 0.02) << label;
                }
            }
        }
    }
}

// The compensated curve of a decay over noise falls like the decay alone, and the noise
// read from the tail is the floor's power.
TEST (RoomAcoustics, CompensatedCurveFollowsTheDecayBelowTheNoise)
{
    const double t60 = 0.3, k = energyDecayRate (t60);
    const auto x = decayingNoise (t60, 1.5, -40.0);
    const int n = (int) x.size();
    const auto d = RoomAcoustics::compensatedDecay (x.data(), n, n);
    EXPECT_NEAR (10.0 * std::log10 (d.noisePower), -40.0, 0.1);
    ASSERT_EQ ((int) d.curveDb.size(), n);
    for (double t : { 0.05, 0.15, 0.25 })
        EXPECT_NEAR (d.curveDb[(size_t) (t * fs)], 10.0 * std::log10 (std::exp (-k * t)), 0.5) << t;

    EXPECT_EQ (RoomAcoustics::compensatedDecay (x.data(), n, 63).noisePower, 0.0);
    const std::vector<float> silent (4800, 0.0f);
    EXPECT_EQ (RoomAcoustics::compensatedDecay (silent.data(), 4800, 4800).energy, 0.0);
    EXPECT_TRUE (RoomAcoustics::compensatedDecay (nullptr, 10, 10).curveDb.empty());
}

TEST (RoomAcoustics, ImpulseToNoiseRatioEdges)
{
    auto x = decayingNoise (0.2, 0.5);
    const int n = (int) x.size();

    // The limit decides where the noise tail is read: silence after the limit is ignored.
    std::fill (x.begin() + n / 2, x.end(), 0.0f);
    EXPECT_FLOAT_EQ (RoomAcoustics::impulseToNoiseRatio (x.data(), n, fs, 0), 120.0f);
    EXPECT_LT (RoomAcoustics::impulseToNoiseRatio (x.data(), n, fs, n / 2), 120.0f);

    // Without a usable sample rate the early window is the first sample alone.
    const double firstToTail = 10.0 * std::log10 ((double) x[0] * x[0] * (n / 2 - 4 * n / 10)
                                                  / energySum (x, 4 * n / 10, n / 2));
    EXPECT_NEAR (RoomAcoustics::impulseToNoiseRatio (x.data(), n, 0.0, n / 2), firstToTail, 1.0e-3);
    EXPECT_NEAR (RoomAcoustics::impulseToNoiseRatio (x.data(), n, std::nan (""), n / 2), firstToTail, 1.0e-3);

    EXPECT_EQ (RoomAcoustics::impulseToNoiseRatio (x.data(), 63, fs, 0), 0.0f);
    EXPECT_EQ (RoomAcoustics::impulseToNoiseRatio (x.data(), n, fs, 63), 0.0f);
    // The first 5 ms reach into the tail: nothing to compare.
    EXPECT_EQ (RoomAcoustics::impulseToNoiseRatio (x.data(), 280, fs, 0), 0.0f);

    // An all-zero impulse: 120 dB, invalid fits, neutral clarity.
    const std::vector<float> silent (4800, 0.0f);
    const auto f = RoomAcoustics::decayFigures (silent.data(), 4800, fs, 4800);
    EXPECT_FLOAT_EQ (f.inrDb, 120.0f);
    EXPECT_FALSE (f.edt.valid || f.t20.valid || f.t30.valid || f.t20Reliable || f.t30Reliable);

    // Too short a fitted length: an INR of 0, so neither gate opens.
    const auto shortFit = RoomAcoustics::decayFigures (x.data(), n, fs, 60);
    EXPECT_EQ (shortFit.inrDb, 0.0f);
    EXPECT_FALSE (shortFit.t20Reliable || shortFit.t30Reliable);
}

TEST (RoomAcoustics, FitEndKeepsTheFadedQuarterOut)
{
    // 1520 ms impulse with its peak at sample 960 and a 1500 ms post-peak window.
    EXPECT_EQ (RoomAcoustics::fitEndIndex (72960, 72000, 1500.0f, fs), 54000);
    // A short impulse: its own quarter is the smaller cut.
    EXPECT_EQ (RoomAcoustics::fitEndIndex (4000, 3000, 1500.0f, fs), 2000);
    EXPECT_EQ (RoomAcoustics::fitEndIndex (400, 50, 1500.0f, fs), 0);
    EXPECT_EQ (RoomAcoustics::fitEndIndex (72960, 72000, 0.0f, fs), 72000);
    // A window that is not a number cuts nothing, like one of 0 ms.
    EXPECT_EQ (RoomAcoustics::fitEndIndex (72960, 72000, std::numeric_limits<float>::quiet_NaN(), fs), 72000);
    EXPECT_EQ (RoomAcoustics::fitEndIndex (72960, 72000, 1500.0f, std::numeric_limits<double>::quiet_NaN()), 72000);

    // Huge lengths and infinite windows stay in range (no int overflow on the way).
    constexpr int huge = std::numeric_limits<int>::max();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (RoomAcoustics::fitEndIndex (huge, huge, -inf, fs), huge);
    EXPECT_EQ (RoomAcoustics::fitEndIndex (100, huge, inf, fs), huge - 25);
    EXPECT_EQ (RoomAcoustics::fitEndIndex (huge, 1000, inf, fs), 0);
}

TEST (RoomAcoustics, BandPassIsUnityAtItsCentre)
{
    for (double centre : { 63.0, 1000.0, 8000.0 })
    {
        // Steady-state power ratio of a sine at the centre, after the section settles.
        auto s = RoomAcoustics::bandPass (centre, fs, 1.4142);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const double x = std::sin (2.0 * 3.14159265358979323846 * centre * i / fs);
            const double y = s.process (x);
            if (i >= 48000)
            {
                in += x * x;
                out += y * y;
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (out / in), 0.0, 0.01) << centre;
    }

    DoubleBiquad identity;
    EXPECT_EQ (identity.process (0.75), 0.75);
    EXPECT_EQ (identity.process (-2.0), -2.0);
}

TEST (RoomAcoustics, OctaveBandDecay)
{
    // One decaying tone per octave centre, each with its own decay time: every band must
    // find its own tone's decay.
    const double t60[] = { 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.45, 0.4 };
    std::vector<float> x (96000, 0.0f);
    for (size_t b = 0; b < 8; ++b)
    {
        const double k = energyDecayRate (t60[b]), w = 2.0 * 3.14159265358979323846 * RoomAcoustics::decayBandCentres[b] / fs;
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (std::exp (-0.5 * k * (double) i / fs) * std::sin (w * (double) i + (double) b));
    }

    const int n = (int) x.size();
    const auto bands = RoomAcoustics::bandDecay (x.data(), n, fs, n);
    ASSERT_EQ (bands.size(), 8u);
    for (size_t b = 0; b < bands.size(); ++b)
    {
        EXPECT_EQ (bands[b].centreHz, RoomAcoustics::decayBandCentres[b]);
        EXPECT_TRUE (bands[b].t20Valid && bands[b].t30Valid) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t20Ms, t60[b] * 1000.0, t60[b] * 1000.0 * 0.02) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t30Ms, t60[b] * 1000.0, t60[b] * 1000.0 * 0.02) << bands[b].centreHz;
    }

    // The fit limit reaches the bands: cut before -25 dB, no T20.
    for (const auto& band : RoomAcoustics::bandDecay (x.data(), n, fs, 4800))
        EXPECT_FALSE (band.t20Valid) << band.centreHz;

    EXPECT_EQ (RoomAcoustics::bandDecay (x.data(), n, 44100.0, n).size(), 8u);
    const auto at16k = RoomAcoustics::bandDecay (x.data(), n, 16000.0, n);
    ASSERT_EQ (at16k.size(), 7u);
    EXPECT_EQ (at16k.back().centreHz, 4000.0f);
    EXPECT_TRUE (RoomAcoustics::bandDecay (x.data(), 31, fs, 31).empty());
    EXPECT_TRUE (RoomAcoustics::bandDecay (x.data(), n, 0.0, n).empty());
    EXPECT_TRUE (RoomAcoustics::bandDecay (nullptr, n, fs, n).empty());
    EXPECT_EQ (RoomAcoustics::bandDecay (x.data(), 32, fs, 32).size(), 8u);
}

TEST (RoomAcoustics, GoertzelIsTheDftMagnitude)
{
    std::vector<double> v (1000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.3 + std::cos (2.0 * 3.14159265358979323846 * 50.0 * (double) i / 1000.0);

    EXPECT_NEAR (RoomAcoustics::goertzel (v, 1000, 50.0, 1000.0), 500.0, 1.0e-6);
    EXPECT_NEAR (RoomAcoustics::goertzel (v, 1000, 0.0, 1000.0), 300.0, 1.0e-6);
    EXPECT_NEAR (RoomAcoustics::goertzel (v, 1000, 120.0, 1000.0), 0.0, 1.0e-6);
    EXPECT_EQ (RoomAcoustics::goertzel (v, 0, 50.0, 1000.0), 0.0);
}

TEST (RoomAcoustics, StiGradesTakeTheHigherGradeAtTheirBoundaries)
{
    const struct { float sti; const char* grade; } cases[] = {
        { 1.0f, "Excellent" }, { 0.75f, "Excellent" }, { 0.7499f, "Good" }, { 0.6f, "Good" },
        { 0.5999f, "Fair" }, { 0.45f, "Fair" }, { 0.4499f, "Poor" }, { 0.3f, "Poor" },
        { 0.2999f, "Bad" }, { 0.0f, "Bad" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (std::string (RoomAcoustics::stiGrade (c.sti)), c.grade) << c.sti;
}

TEST (RoomAcoustics, SpeechTransmissionIndex)
{
    // A dry click transmits almost every modulation; only the ringing of the narrow low
    // octaves costs a little at the fastest rates.
    std::vector<float> click (4800, 0.0f);
    click[0] = 1.0f;
    const auto dry = RoomAcoustics::speechTransmissionIndex (click.data(), (int) click.size(), fs);
    EXPECT_GT (dry.sti, 0.98f);
    EXPECT_LE (dry.sti, 1.0f);
    EXPECT_EQ (std::string (dry.grade), "Excellent");

    // Exponential decay: modulation transfer m(F) = 1 / sqrt(1 + (2 pi F T60 / ln 1e6)^2).
    for (double t60 : { 0.3, 0.8, 1.6 })
    {
        double snrSum = 0.0;
        for (double fm : RoomAcoustics::modulationFrequencies)
        {
            const double x = 2.0 * 3.14159265358979323846 * fm * t60 / std::log (1.0e6);
            const double m = 1.0 / std::sqrt (1.0 + x * x);
            snrSum += std::clamp (10.0 * std::log10 (m / (1.0 - m)), -15.0, 15.0);
        }
        const double expected = std::clamp ((snrSum / 14.0 + 15.0) / 30.0, 0.0, 1.0);

        const auto x = decayingNoise (t60, std::max (1.0, 2.0 * t60), -400.0, 11);
        const auto r = RoomAcoustics::speechTransmissionIndex (x.data(), (int) x.size(), fs);
        EXPECT_NEAR (r.sti, expected, 0.04) << t60;
        EXPECT_STREQ (r.grade, RoomAcoustics::stiGrade (r.sti));
    }

    const auto tooShort = RoomAcoustics::speechTransmissionIndex (click.data(), 63, fs);
    EXPECT_EQ (tooShort.sti, 0.0f);
    EXPECT_EQ (std::string (tooShort.grade), "N/A");
    EXPECT_EQ (std::string (RoomAcoustics::speechTransmissionIndex (click.data(), 4800, 0.0).grade), "N/A");
    const std::vector<float> silent (4800, 0.0f);
    EXPECT_EQ (std::string (RoomAcoustics::speechTransmissionIndex (silent.data(), 4800, fs).grade), "N/A");

    // A sample that is not a number leaves nothing to grade, rather than a "Bad" of NaN.
    auto damaged = click;
    damaged[100] = std::numeric_limits<float>::quiet_NaN();
    const auto broken = RoomAcoustics::speechTransmissionIndex (damaged.data(), (int) damaged.size(), fs);
    EXPECT_EQ (broken.sti, 0.0f);
    EXPECT_STREQ (broken.grade, "N/A");
}
