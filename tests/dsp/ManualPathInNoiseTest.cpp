#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"
#include "support/DefaultCatalogue.h"
#include "support/NoisyDriver.h"

#include <gtest/gtest.h>

#include <cstdio>

// The manual path: the crossovers are only in the car's DSP, nothing is typed on the
// crossover screen, so the channel target and the EQ recommendation read each band from the
// measurement. In noise that reading must be sound or say it is unknown, and a driver on the
// target gets no advice, as it gets none where its crossover is typed.
namespace
{
    using namespace NoisyDriver;

    struct Case
    {
        const char* key;     // a catalogue channel of the driver's type
        Driver driver;
    };

    const Case cases[] = { { "sub_c", { "subwoofer 23-91", 23.0f, 91.0f } },     { "sub_c", { "subwoofer 25-80", 25.0f, 80.0f } },
                           { "fl_tw", { "tweeter 2.5k", 2500.0f, 0.0f } },        { "fl_mr", { "midrange 300-5k", 300.0f, 5000.0f } },
                           { "fl_mw", { "midwoofer 80-3k", 80.0f, 3000.0f } },    { "fl_wf", { "woofer 50-2k", 50.0f, 2000.0f } } };

    const Noise noises[] = { Noise::car, Noise::white, Noise::engine };

    ChannelTargetScoring::State manualState (const char* key, const ChannelMeasurement& m, const std::vector<float>& tHz,
                                             const std::vector<float>& tDb)
    {
        ChannelTargetScoring::State state;
        state.rows = { { key, key } };
        state.selection = { key };
        state.measured = { { key, key, 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb } };
        state.targetFreqs = tHz;
        state.targetDb = tDb;
        state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band&) { return false; };
        return state;
    }

    EqRecommend::Fitted eqFor (const char* key, const ChannelMeasurement& m, const std::vector<float>& tHz, const std::vector<float>& tDb,
                               const EqRecommend::CrossoverBand& crossover)
    {
        const std::vector<EqRecommend::Measured> measured { { key, key, m.magDb, m.sampleRate, false, false, m.noiseDoubtDb } };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        options.lowHz = 40.0f;   // as the screen asks
        options.highHz = 16000.0f;
        return EqRecommend::fitSource (measured, { key, juce::StringArray (key) }, crossover, tHz, tDb, options, nullptr);
    }

    /** Where a Linkwitz-Riley 24 dB/oct corner at @p hz is 3 dB down. */
    float threeDbPoint (float hz, bool highPass) { return highPass ? hz * 1.2465f : hz / 1.2465f; }
}

// A band read from a measurement in noise never runs into the noise: a driver with both
// filters is never read without corners, and a side the noise hides is declared unknown (the
// catalogue's side is used). Where read, a corner lies within half an octave of the driver's
// -3 dB point in 98 readings of 100 or more (a third of an octave in most).
TEST_F (WithDefaultCatalogue, ManualPathBandReadInNoiseIsSoundOrUnknown)
{
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    int wrong = 0, unknown = 0, total = 0;
    for (const auto kind : noises)
        for (const double snr : { 35.0, 40.0, 50.0, 60.0 })
            for (const auto& c : cases)
                for (int seed = 1; seed <= 4; ++seed)
                {
                    const auto m = measure (onInCarTarget (c.driver), seed, snr, kind, 500);
                    auto state = manualState (c.key, m, tHz, tDb);
                    int source = -1;
                    const auto band = ChannelTargetScoring::bandForChannel (state, c.key, nullptr, m.sampleRate, source);
                    ++total;
                    if (source != 1)
                    {
                        ++unknown;
                        continue;
                    }
                    const auto near = [] (float read, float truth) { return read > 0.0f && std::abs (std::log2 (read / truth)) <= 0.5f; };
                    if (c.driver.hpHz > 0.0f && c.driver.lpHz > 0.0f)
                    {
                        EXPECT_TRUE (band.hpHz > 0.0f || band.lpHz > 0.0f) << c.driver.name << ", " << noiseName (kind) << " noise at "
                                                                           << snr << " dB, seed " << seed << ": read without corners";
                    }
                    // A side the noise hid takes the catalogue's: declared unknown, not read.
                    const auto fallback = ChannelTarget::defaultBand (c.key);
                    if ((fallback.hpHz > 0.0f && band.hpHz == fallback.hpHz) || (fallback.lpHz > 0.0f && band.lpHz == fallback.lpHz))
                    {
                        ++unknown;
                        continue;
                    }
                    const bool hpOk = c.driver.hpHz > 0.0f ? near (band.hpHz, threeDbPoint (c.driver.hpHz, true)) || band.hpHz <= 0.0f
                                                           : ! (band.hpHz > 0.0f);
                    // A top left open is read where the driver's own top lies beyond the sweep's.
                    const bool lpOk = c.driver.lpHz > 0.0f ? near (band.lpHz, threeDbPoint (c.driver.lpHz, false))
                                                           : ! (band.lpHz > 0.0f) || band.lpHz > 14000.0f;
                    // A bottom read open is sound only where the driver's own filter lies below the sweep's reach.
                    const bool bottomOpenOk = ! (c.driver.hpHz > 0.0f && band.hpHz <= 0.0f) || c.driver.hpHz < 30.0f;
                    if (! (hpOk && lpOk && bottomOpenOk))
                    {
                        ++wrong;
                        std::printf ("MANUAL BAND OFF %s, %s noise at %.0f dB, seed %d: read %.0f - %.0f Hz\n", c.driver.name,
                                     noiseName (kind), snr, seed, band.hpHz, band.lpHz);
                    }
                }
    std::printf ("MANUAL BAND IN NOISE: %d readings, %d wrong, %d declared unknown\n", total, wrong, unknown);
    EXPECT_LE (wrong * 50, total);
}

// Every driver type exactly on the target (a fall like the in-car one), nothing typed, under
// the car's own, white and an engine's noise from 35 to 60 dB impulse SNR: neither the
// channel-target card nor the EQ recommendation advises anything, as on the typed path.
TEST_F (WithDefaultCatalogue, ManualPathOnTargetGetsNoAdviceFromNoise)
{
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    const EqRecommend::CrossoverBand none = [] (const juce::String&, ChannelTarget::Band&) { return false; };
    for (const auto kind : noises)
        for (const double snr : { 35.0, 40.0, 50.0, 60.0 })
        {
            int card = 0, eq = 0, sweeps = 0;
            for (const auto& c : cases)
                for (int seed = 1; seed <= 4; ++seed)
                {
                    const auto m = measure (onInCarTarget (c.driver), seed, snr, kind, 500);
                    auto state = manualState (c.key, m, tHz, tDb);
                    const auto outcome = ChannelTargetScoring::evaluate (state);
                    const auto fitted = eqFor (c.key, m, tHz, tDb, none);
                    ++sweeps;
                    const auto where = [&] { return juce::String (c.driver.name) + ", " + noiseName (kind) + " noise at " + juce::String (snr)
                                                    + " dB, seed " + juce::String (seed) + " (band read " + juce::String (outcome.band.hpHz)
                                                    + " - " + juce::String (outcome.band.lpHz) + " Hz)"; };
                    const bool carded = ! outcome.score.corrections.empty() || ! outcome.score.shortfalls.empty()
                                     || outcome.score.driverHighPassHz > 0.0f || outcome.score.driverLowPassHz > 0.0f;
                    if (outcome.score.driverHighPassHz > 0.0f || outcome.score.driverLowPassHz > 0.0f)
                        ADD_FAILURE() << where() << ": card asks for a crossover at " << outcome.score.driverHighPassHz << " / "
                                      << outcome.score.driverLowPassHz << " Hz";
                    card += carded ? 1 : 0;
                    for (const auto& x : outcome.score.corrections)
                        ADD_FAILURE() << where() << ": card advises " << x.gainDb << " dB at " << x.hz << " Hz";
                    for (const auto& x : outcome.score.shortfalls)
                        ADD_FAILURE() << where() << ": card names " << x.hz << " Hz short";
                    bool advised = false;
                    for (int b = 0; b < EqFit::numBands; ++b)
                        if (std::abs (fitted.result.gains[b]) >= 1.0f)
                        {
                            advised = true;
                            ADD_FAILURE() << where() << ": EQ advises " << fitted.result.gains[b] << " dB at "
                                          << isoThirdOctaveCentres()[(size_t) b] << " Hz";
                        }
                    eq += advised ? 1 : 0;
                }
            std::printf ("MANUAL ON TARGET %-6s %2.0f dB: card advised on %d of %d sweeps, EQ on %d\n", noiseName (kind), snr, card, sweeps, eq);
        }
}
