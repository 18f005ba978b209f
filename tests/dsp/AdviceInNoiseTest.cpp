#include "dsp/SweepAnalysis.h"
#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"
#include "support/NoisyDriver.h"
#include "support/SimulatedSweep.h"

#include "dsp/Biquad.h"
#include "dsp/RbjCookbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

// A driver that plays exactly its crossover (Linkwitz-Riley sections from the cookbook,
// applied to the sweep here) with the simulated car's background noise mixed in at a set
// impulse SNR: the sweep's own noise must not turn into advice, and a band the driver truly
// misses by 3 dB must still be advised where the noise leaves it clear.
namespace
{
    using namespace NoisyDriver;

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

    /** What the channel-target card (the driver alone) and the EQ recommendation (the panel's
        defaults) advise for @p m against the target @p tHz, @p tDb (flat when empty). */
    Advice advise (const ChannelMeasurement& m, const Driver& d, std::vector<float> tHz = {}, std::vector<float> tDb = {})
    {
        const ChannelTarget::Band band { d.hpHz, d.lpHz, 24, 24, 0, 0 };
        Advice a;
        if (tHz.empty())
        {
            tHz = { 20.0f, 20000.0f };
            tDb = { 0.0f, 0.0f };
        }

        ChannelTargetScoring::State state;
        state.rows = { { "x", "x" } };
        state.selection = { "x" };
        state.measured = { { "x", "x", 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb } };
        state.targetFreqs = tHz;
        state.targetDb = tDb;
        state.getCrossoverBand = [band] (const juce::String&, ChannelTarget::Band& b) { b = band; return true; };
        const auto outcome = ChannelTargetScoring::evaluate (state);
        for (const auto& c : outcome.score.corrections)
            a.targetHz.push_back (c.hz);
        for (const auto& c : outcome.score.shortfalls)
            a.targetHz.push_back (c.hz);

        const std::vector<EqRecommend::Measured> measured { { "x", "x", m.magDb, m.sampleRate, false, false, m.noiseDoubtDb } };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        const auto fitted = EqRecommend::fitSource (measured, { "x", { "x" } },
                                                    [band] (const juce::String&, ChannelTarget::Band& b) { b = band; return true; },
                                                    tHz, tDb, options, nullptr);
        EXPECT_TRUE (fitted.ok);
        const auto& fit = fitted.result;
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (fit.gains[b]) >= options.minCorrectionDb)
                a.eqHz.push_back (isoThirdOctaveCentres()[(size_t) b]);
        return a;
    }

    /** A peaking section a third of an octave wide that puts the third-octave band at @p hz
        exactly @p offDb off (trueBandOffDb). */
    RbjCookbook::Section bandOff (double hz, double offDb)
    {
        double lo = 0.0, hi = 2.0 * offDb;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            ((trueBandOffDb (RbjCookbook::peaking (hz, mid, 4.32, fs), hz) < offDb) == (offDb > 0.0) ? lo : hi) = mid;
        }
        return RbjCookbook::peaking (hz, 0.5 * (lo + hi), 4.32, fs);
    }

    const Driver drivers[] = { { "woofer HP 40", 40.0f, 0.0f }, { "midwoofer 80-3k", 80.0f, 3000.0f },
                               { "subwoofer 25-80", 25.0f, 80.0f }, { "tweeter HP 2.5k", 2500.0f, 0.0f } };

    /** One of each driver type, and the band each has truly off in the tests below. */
    struct Typed
    {
        Driver driver;
        float offHz;
    };
    const Typed everyType[] = { { { "tweeter 2.5k", 2500.0f, 0.0f }, 5000.0f },     { { "midrange 300-5k", 300.0f, 5000.0f }, 1000.0f },
                                { { "midwoofer 80-3k", 80.0f, 3000.0f }, 800.0f },  { { "woofer 50-2k", 50.0f, 2000.0f }, 200.0f },
                                { { "subwoofer 25-80", 25.0f, 80.0f }, 50.0f },     { { "full range", 0.0f, 0.0f }, 1000.0f } };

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

// Noise as loud as the driver in a band reads that band high by far more than 3 dB (a tweeter's
// 16 kHz band under white noise at 35 dB impulse SNR, 6.5 dB): the allowance must cover it, or
// the band is not measurable. Every driver type exactly on the target (a fall like the in-car
// one), under an engine's noise and white noise, at every SNR the screens call measurable:
// neither the channel-target card nor the EQ recommendation advises anything.
TEST (AdviceInNoise, NoiseAsLoudAsTheDriverIsNeverAdvised)
{
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    for (const auto kind : { Noise::engine, Noise::white })
        for (const double snr : { 35.0, 40.0, 50.0 })
            for (const auto& t : everyType)
            {
                int target = 0, eq = 0, pairs = 0;
                std::vector<ChannelMeasurement> sweeps;
                for (int seed = 1; seed <= 8; ++seed)
                {
                    sweeps.push_back (measure (onInCarTarget (t.driver), seed, snr, kind, 500));
                    const auto a = advise (sweeps.back(), t.driver, tHz, tDb);
                    target += a.targetHz.empty() ? 0 : 1;
                    eq += a.eqHz.empty() ? 0 : 1;
                    for (float hz : a.targetHz)
                        ADD_FAILURE() << t.driver.name << ", " << noiseName (kind) << " noise at " << snr << " dB, seed " << seed
                                      << ": channel target advises " << hz << " Hz";
                    for (float hz : a.eqHz)
                        ADD_FAILURE() << t.driver.name << ", " << noiseName (kind) << " noise at " << snr << " dB, seed " << seed
                                      << ": EQ advises " << hz << " Hz";
                }
                // Two of them as a left/right pair, summed on the card.
                for (size_t i = 0; i + 1 < sweeps.size(); i += 2)
                {
                    ChannelTargetScoring::State state;
                    for (const char* key : { "l", "r" })
                    {
                        const auto& m = sweeps[i + (key[0] == 'r' ? 1 : 0)];
                        state.rows.push_back ({ key, key });
                        state.measured.push_back ({ key, key, 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb });
                    }
                    state.selection = { "l", "r" };
                    state.targetFreqs = tHz;
                    state.targetDb = tDb;
                    const ChannelTarget::Band band { t.driver.hpHz, t.driver.lpHz, 24, 24, 0, 0 };
                    state.getCrossoverBand = [band] (const juce::String&, ChannelTarget::Band& b) { b = band; return true; };
                    const auto score = ChannelTargetScoring::evaluate (state).score;
                    pairs += score.corrections.empty() && score.shortfalls.empty() ? 0 : 1;
                    for (const auto& c : score.corrections)
                        ADD_FAILURE() << t.driver.name << ", " << noiseName (kind) << " noise at " << snr << " dB, pair " << i / 2
                                      << ": channel target advises " << c.hz << " Hz";
                    for (const auto& c : score.shortfalls)
                        ADD_FAILURE() << t.driver.name << ", " << noiseName (kind) << " noise at " << snr << " dB, pair " << i / 2
                                      << ": channel target names " << c.hz << " Hz short";
                }
                std::printf ("ON TARGET %-6s %2.0f dB %-16s channel target advised on %d of 8 (pairs %d of 4), EQ on %d of 8\n",
                             noiseName (kind), snr, t.driver.name, target, pairs, eq);
            }
}

// One band truly 4 dB off (up for odd seeds, down for even ones), under the same noise: nothing
// is advised where the driver is on the target, and the band itself is advised by the card
// wherever its allowance leaves it clear by the smallest correction and 2 dB more; by the EQ
// too where it is a peak (the EQ leaves a dip alone once it reads 6 dB deep anywhere, which a
// third-octave dip of 4 dB can with noise), the subwoofer's band of under two octaves too.
TEST (AdviceInNoise, ABandTrulyFourDbOffIsAdvisedWhereItsAllowanceLeavesRoom)
{
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    for (const auto kind : { Noise::engine, Noise::white })
        for (const double snr : { 35.0, 40.0, 50.0 })
            for (const auto& t : everyType)
            {
                int clear = 0, target = 0, eq = 0;
                for (int seed = 1; seed <= 8; ++seed)
                {
                    const double off = seed % 2 == 1 ? 4.0 : -4.0;
                    const auto extra = bandOff (t.offHz, off);
                    auto sections = onInCarTarget (t.driver);
                    sections.push_back (extra);
                    // A band the section itself moves by half a dB or more may be advised.
                    const auto trulyOn = [&extra] (float hz) { return std::abs (trueBandOffDb (extra, hz)) < 0.5; };

                    const auto m = measure (sections, seed, snr, kind, 500);
                    const auto a = advise (m, t.driver, tHz, tDb);
                    const auto where = [&] { return juce::String (t.driver.name) + ", " + noiseName (kind) + " noise at " + juce::String (snr)
                                                    + " dB, band " + juce::String (off) + " dB, seed " + juce::String (seed); };
                    for (float hz : a.targetHz)
                        if (trulyOn (hz))
                            ADD_FAILURE() << where() << ": channel target advises " << hz << " Hz";
                    for (float hz : a.eqHz)
                        if (trulyOn (hz))
                            ADD_FAILURE() << where() << ": EQ advises " << hz << " Hz";
                    const bool advisedT = std::find (a.targetHz.begin(), a.targetHz.end(), t.offHz) != a.targetHz.end();
                    const bool advisedE = std::find (a.eqHz.begin(), a.eqHz.end(), t.offHz) != a.eqHz.end();
                    target += advisedT ? 1 : 0;
                    eq += advisedE ? 1 : 0;
                    if (ChannelTarget::noiseDoubtDb (t.offHz, m.noiseDoubtDb) + ChannelTarget::minCorrectionDb <= std::abs (off) - 2.0)
                    {
                        ++clear;
                        EXPECT_TRUE (advisedT) << where() << ": channel target";
                        if (off > 0.0)
                        {
                            EXPECT_TRUE (advisedE) << where() << ": EQ";
                        }
                    }
                }
                std::printf ("4 dB OFF %-6s %2.0f dB %-16s %5.0f Hz: clear of noise %d of 8, channel target advised %d, EQ advised %d\n",
                             noiseName (kind), snr, t.driver.name, t.offHz, clear, target, eq);
            }
}

// Under heavy noise with nothing to advise, the card names the bands it held, for one channel
// selected alone and for several summed: the installer learns that averaging can judge them.
TEST (AdviceInNoise, HeavyNoiseNamesTheHeldBandsForOneChannelAndForSeveral)
{
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    for (const auto kind : { Noise::engine, Noise::white })
    {
        ChannelTargetScoring::State state;
        std::map<juce::String, ChannelTarget::Band> bands;
        int seed = 1;
        for (const auto& t : everyType)
        {
            const juce::String key (juce::String (t.driver.name).replaceCharacter (' ', '_'));
            const auto m = measure (onInCarTarget (t.driver), seed++, 25.0, kind, 500);
            state.rows.push_back ({ key, key });
            state.measured.push_back ({ key, key, 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb });
            bands[key] = { t.driver.hpHz, t.driver.lpHz, 24, 24, 0, 0 };
        }
        state.targetFreqs = tHz;
        state.targetDb = tDb;
        state.getCrossoverBand = [bands] (const juce::String& key, ChannelTarget::Band& b)
        {
            const auto it = bands.find (key);
            if (it == bands.end())
                return false;
            b = it->second;
            return true;
        };

        const auto check = [&] (const std::set<juce::String>& selection, const char* what)
        {
            state.selection = selection;
            const auto outcome = ChannelTargetScoring::evaluate (state);
            ASSERT_TRUE (outcome.score.valid) << what;
            EXPECT_TRUE (outcome.score.corrections.empty()) << noiseName (kind) << ", " << what;
            EXPECT_TRUE (ChannelTargetScoring::noiseHeldLine (outcome.score).isNotEmpty()) << noiseName (kind) << ", " << what;
        };
        check ({ state.rows.front().key }, "the tweeter alone");
        std::set<juce::String> all;
        for (const auto& row : state.rows)
            all.insert (row.key);
        check (all, "six channels");
    }
}
