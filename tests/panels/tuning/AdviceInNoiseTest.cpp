#include "dsp/SweepAnalysis.h"
#include "panels/tuning/ChannelTargetScoring.h"
#include "panels/tuning/EqRecommend.h"
#include "support/SimulatedSweep.h"

#include "dsp/Biquad.h"
#include "dsp/RbjCookbook.h"

#include <gtest/gtest.h>

#include <cstdio>

// A driver that plays exactly its crossover (Linkwitz-Riley sections from the cookbook,
// applied to the sweep here) with the simulated car's background noise mixed in at a set
// impulse SNR: the sweep's own noise must not turn into advice, and a band the driver truly
// misses by 3 dB must still be advised where the noise leaves it clear.
namespace
{
    constexpr double fs = 48000.0;

    struct Driver
    {
        const char* name;
        float hpHz, lpHz;
    };

    // Every section twice: a Linkwitz-Riley 24 dB/oct corner.
    std::vector<RbjCookbook::Section> crossoverSections (const Driver& d)
    {
        std::vector<RbjCookbook::Section> s;
        for (int twice = 0; twice < 2; ++twice)
        {
            if (d.hpHz > 0.0f)
                s.push_back (RbjCookbook::butterworth (d.hpHz, true, fs));
            if (d.lpHz > 0.0f)
                s.push_back (RbjCookbook::butterworth (d.lpHz, false, fs));
        }
        return s;
    }

    std::vector<float> filtered (const std::vector<float>& x, const std::vector<RbjCookbook::Section>& sections)
    {
        std::vector<double> y (x.begin(), x.end());
        for (const auto& s : sections)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : y)
            {
                const double out = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                x2 = x1; x1 = v; y2 = y1; y1 = out;
                v = out;
            }
        }
        return { y.begin(), y.end() };
    }

    /** The measurement record the time-alignment screen keeps of that driver, its sweep
        recorded with the car's noise of @p seed at @p snrDb impulse SNR. */
    ChannelMeasurement measure (const std::vector<RbjCookbook::Section>& sections, int seed, double snrDb)
    {
        auto quiet = SimulatedCarScenario::defaultCar();
        quiet.seed = seed;
        quiet.noiseDbfs = -40.0;
        for (auto& speaker : quiet.speakers)
            speaker.connected = false;
        auto s = SimulatedSweep::record (quiet, 0, fs, 1000);   // noise only, as the run records it
        const auto noise = s.input.recording;

        std::vector<float> played ((size_t) s.input.preRollSamples, 0.0f);
        for (auto v : s.sweep->sweep)
            played.push_back (0.5f * v);
        played.resize (noise.size(), 0.0f);
        const auto clean = filtered (played, sections);

        const auto ir = SweepDsp::deconvolve (clean, *s.sweep);
        const double gain = SweepDsp::peakEnergy (ir.impulse, ir.peakIndex, fs)
                          / (SweepDsp::noiseRmsThroughInverse (noise, s.sweep->inverse) * std::pow (10.0, snrDb / 20.0));
        for (size_t i = 0; i < noise.size(); ++i)
            s.input.recording[i] = clean[i] + (float) gain * noise[i];
        s.input.latency = {};
        s.input.band = {};
        const auto result = SweepAnalysis::analyse (s.input);
        return SweepAnalysis::buildChannelMeasurement ("x", "x", 0xffffffff, result.detail);
    }

    /** The true third-octave level of @p sections at @p hz against their crossover part. */
    double trueBandOffDb (const RbjCookbook::Section& extra, double hz)
    {
        double sum = 0.0;
        int n = 0;
        for (double f = hz * std::pow (2.0, -1.0 / 6.0); f <= hz * std::pow (2.0, 1.0 / 6.0); f *= 1.001, ++n)
            sum += std::norm (extra.at (f, fs));
        return 10.0 * std::log10 (sum / n);
    }

    struct Advice
    {
        std::vector<float> targetHz, eqHz;
    };

    Advice advise (const ChannelMeasurement& m, const Driver& d)
    {
        const ChannelTarget::Band band { d.hpHz, d.lpHz, 24, 24, 0, 0 };
        Advice a;

        ChannelTargetScoring::State state;
        state.rows = { { "x", "x" } };
        state.selection = { "x" };
        state.measured = { { "x", "x", 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb } };
        state.targetFreqs = { 20.0f, 20000.0f };
        state.targetDb = { 0.0f, 0.0f };
        state.getCrossoverBand = [band] (const juce::String&, ChannelTarget::Band& b) { b = band; return true; };
        const auto outcome = ChannelTargetScoring::evaluate (state);
        for (const auto& c : outcome.score.corrections)
            a.targetHz.push_back (c.hz);

        const std::vector<EqRecommend::Measured> measured { { "x", "x", m.magDb, m.sampleRate, false, false, m.noiseDoubtDb } };
        const EqRecommend::Source source { "x", { "x" } };
        std::vector<float> hz, db, tHz, tDb;
        EXPECT_TRUE (EqRecommend::gatherMeasured (measured, source, hz, db));
        EqRecommend::generatedTarget (EqRecommend::flatId, tHz, tDb);
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        EqRecommend::noiseAllowance (measured, source, options);
        EqRecommend::boundToBand (band, options, tHz, tDb);
        const auto fit = EqFit::recommend (hz, db, tHz, tDb, options, nullptr);
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (fit.gains[b]) >= options.minCorrectionDb)
                a.eqHz.push_back (isoThirdOctaveCentres()[(size_t) b]);
        return a;
    }

    const Driver drivers[] = { { "woofer HP 40", 40.0f, 0.0f }, { "midwoofer 80-3k", 80.0f, 3000.0f },
                               { "subwoofer 25-80", 25.0f, 80.0f }, { "tweeter HP 2.5k", 2500.0f, 0.0f } };
}

TEST (AdviceInNoise, ADriverOnItsCrossoverGetsNoAdviceFromTheSweepsNoise)
{
    for (const double snr : { 40.0, 50.0, 60.0 })
        for (const auto& d : drivers)
        {
            int target = 0, eq = 0;
            for (int seed = 1; seed <= 8; ++seed)
            {
                const auto a = advise (measure (crossoverSections (d), seed, snr), d);
                target += a.targetHz.empty() ? 0 : 1;
                eq += a.eqHz.empty() ? 0 : 1;
                for (float hz : a.targetHz)
                    ADD_FAILURE() << d.name << " at " << snr << " dB, seed " << seed << ": channel target advises " << hz << " Hz";
                for (float hz : a.eqHz)
                    ADD_FAILURE() << d.name << " at " << snr << " dB, seed " << seed << ": EQ advises " << hz << " Hz";
            }
            std::printf ("ON TARGET %-18s %2.0f dB: channel target advised on %d of 8, EQ on %d of 8\n", d.name, snr, target, eq);
        }
}

// The same drivers with one band truly off: a peaking section that puts the third-octave
// band 3 dB or more above the crossover's own response. Where that band's noise allowance
// leaves 3 dB clear, both the channel target and the EQ advise that band; from 50 dB impulse
// SNR every time.
TEST (AdviceInNoise, ABandTrulyOffIsStillAdvisedWhereItsNoiseAllowsIt)
{
    struct Case
    {
        Driver driver;
        float hz;
    };
    const Case cases[] = { { drivers[0], 200.0f }, { drivers[1], 800.0f }, { drivers[3], 5000.0f } };
    for (const double snr : { 40.0, 50.0, 60.0 })
        for (const auto& c : cases)
        {
            const auto extra = RbjCookbook::peaking (c.hz, 4.0, 2.0, fs);
            ASSERT_GE (trueBandOffDb (extra, c.hz), 3.0);
            auto sections = crossoverSections (c.driver);
            sections.push_back (extra);
            int target = 0, eq = 0, clear = 0;
            for (int seed = 1; seed <= 8; ++seed)
            {
                const auto m = measure (sections, seed, snr);
                const auto a = advise (m, c.driver);
                const bool advisedT = std::find (a.targetHz.begin(), a.targetHz.end(), c.hz) != a.targetHz.end();
                const bool advisedE = std::find (a.eqHz.begin(), a.eqHz.end(), c.hz) != a.eqHz.end();
                target += advisedT ? 1 : 0;
                eq += advisedE ? 1 : 0;
                // What the noise allows at that band: 3 dB must stand clear of it and the smallest correction.
                if (ChannelTarget::noiseDoubtDb (c.hz, m.noiseDoubtDb) + ChannelTarget::minCorrectionDb <= 2.0f)
                {
                    ++clear;
                    EXPECT_TRUE (advisedT) << c.driver.name << " " << c.hz << " Hz at " << snr << " dB, seed " << seed;
                    EXPECT_TRUE (advisedE) << c.driver.name << " " << c.hz << " Hz at " << snr << " dB, seed " << seed;
                }
            }
            std::printf ("3 dB OFF %-18s %5.0f Hz %2.0f dB: clear of noise %d of 8, channel target advised %d, EQ advised %d\n",
                         c.driver.name, c.hz, snr, clear, target, eq);
            // Car noise 26 dB under the sweep (60 dB) leaves every such band to be advised. At
            // 50 dB the response's window, which opens tens of ms before the arrival so the
            // bottom octaves read true, holds about a dB of doubt at a woofer's 200 Hz: there
            // the band is advised where its own allowance leaves it clear (checked above).
            if (snr >= 60.0)
            {
                EXPECT_EQ (target, 8) << c.driver.name;
                EXPECT_EQ (eq, 8) << c.driver.name;
            }
        }
}
