#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"
#include "dsp/TargetCurves.h"
#include "support/CarCrossovers.h"
#include "support/DefaultCatalogue.h"
#include "support/NoisyDriver.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>

// Where the EQ recommendation works in a channel's band and where it must keep off its edges,
// against drivers whose true response is known (Linkwitz-Riley crossovers, peaking sections
// from the cookbook) and measured in noise. Advice is followed (the bands entered as the
// live EQ's peaking sections) and measured again.
namespace
{
    using namespace NoisyDriver;

    /** A measurement of a driver that plays @p shape's target exactly through its crossover:
        the shape laid on the driver and the noise alike, as a filter before the microphone
        would, so the noise allowance holds as measured. */
    ChannelMeasurement onShape (ChannelMeasurement m, int shape)
    {
        const double df = m.sampleRate / 2.0 / (double) (m.magDb.size() - 1);
        for (size_t k = 1; k < m.magDb.size(); ++k)
            m.magDb[k] += TargetCurves::shapeDb (shape, (float) std::clamp (k * df, 20.0, 20000.0), {});
        return m;
    }

    void shapeTarget (int shape, std::vector<float>& hz, std::vector<float>& db)
    {
        hz = TargetCurves::grid();
        db = TargetCurves::target (shape, 0.0f, {}, hz);
    }

    EqRecommend::Fitted eqFor (const ChannelMeasurement& m, const std::vector<float>& tHz, const std::vector<float>& tDb,
                               const ChannelTarget::Band* typed)
    {
        const std::vector<EqRecommend::Measured> measured { { "sub_c", "sub_c", m.magDb, m.sampleRate, false, false, m.noiseDoubtDb } };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        options.lowHz = 40.0f;   // the screen's
        options.highHz = 16000.0f;
        const EqRecommend::CrossoverBand crossover = [typed] (const juce::String&, ChannelTarget::Band& b)
        {
            if (typed != nullptr)
                b = *typed;
            return typed != nullptr;
        };
        return EqRecommend::fitSource (measured, { "sub_c", juce::StringArray ("sub_c") }, crossover, tHz, tDb, options, nullptr);
    }

    /** The EQ's gains as the live EQ plays them: peaking sections at the third-octave centres. */
    std::vector<RbjCookbook::Section> followed (const EqFit::Result& r)
    {
        std::vector<RbjCookbook::Section> s;
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (r.gains[b]) >= 0.05f)
                s.push_back (RbjCookbook::peaking (isoThirdOctaveCentres()[(size_t) b], r.gains[b], EqFit::defaultQ(), fs));
        return s;
    }

    double responseDb (const std::vector<RbjCookbook::Section>& sections, double hz)
    {
        double db = 0.0;
        for (const auto& s : sections)
            db += s.db (hz, fs);
        return db;
    }

    const int everyShape[] = { TargetCurves::harmanInCar, TargetCurves::harman2018, TargetCurves::flat, TargetCurves::bassBoost,
                               TargetCurves::bruelKjaer, TargetCurves::diffuseField, TargetCurves::xCurve, TargetCurves::harman2015,
                               TargetCurves::houseCurve, TargetCurves::smile };
}

// A subwoofer crossed at 25 and 80 Hz, its band under two octaves, with a true mode of +6 dB
// (Q 2) at 45 Hz: the EQ recommendation cuts it, typed or read from the measurement, under
// every target, and boosts nothing. Followed (its bands entered as the live EQ's peaking
// sections), the mode's peak is left within 1 dB of the target (from 6; the live EQ's
// third-octave bands at Q 1.41, at 40 and 50 Hz, are wider than the mode, and the least any
// cuts of theirs leave between 35 and 60 Hz is 0.9 dB) and, from 50 dB SNR, no point between
// 35 and 60 Hz further off; measured again, the channel is nearer the target than before.
// Read from the measurement (the mode read beside the flanks, the target through the flanks
// as read), the same from 50 dB; at 35 dB the mode is named as held for the noise and nothing
// is advised. On the target with no mode nothing is advised.
TEST_F (WithDefaultCatalogue, EqRecommendationCutsASubwoofersModeInsideItsNarrowBand)
{
    const Driver sub { "subwoofer 25-80", 25.0f, 80.0f };
    const ChannelTarget::Band typed { 25.0f, 80.0f, 24, 24, 0, 0 };
    const auto mode = RbjCookbook::peaking (45.0, 6.0, 2.0, fs);
    for (const int shape : everyShape)
        for (const bool typedPath : { true, false })
            for (const double snr : { 35.0, 50.0, 70.0 })
                for (int seed = 1; seed <= 2; ++seed)
                {
                    std::vector<float> tHz, tDb;
                    shapeTarget (shape, tHz, tDb);
                    auto sections = crossoverSections (sub);
                    const auto onTarget = eqFor (onShape (measure (sections, seed, snr), shape), tHz, tDb, typedPath ? &typed : nullptr);
                    sections.push_back (mode);
                    const auto fitted = eqFor (onShape (measure (sections, seed, snr), shape), tHz, tDb, typedPath ? &typed : nullptr);
                    const auto where = [&] { return "target " + juce::String (shape) + (typedPath ? ", typed" : ", manual") + ", "
                                                    + juce::String (snr) + " dB, seed " + juce::String (seed); };
                    ASSERT_TRUE (fitted.ok && onTarget.ok) << where();
                    for (int b = 0; b < EqFit::numBands; ++b)
                        EXPECT_LT (std::abs (onTarget.result.gains[b]), 1.0f)
                            << where() << ": on target, " << onTarget.result.gains[b] << " dB at " << isoThirdOctaveCentres()[(size_t) b];

                    for (int b = 0; b < EqFit::numBands; ++b)
                        EXPECT_LE (fitted.result.gains[b], 0.0f) << where() << ": boosts " << isoThirdOctaveCentres()[(size_t) b];
                    // Followed: the mode and the cut together, against the crossover alone.
                    const auto eq = followed (fitted.result);
                    const double atMode = mode.db (45.0, fs) + responseDb (eq, 45.0);
                    double worst = 0.0, worstHz = 0.0;
                    for (double hz = 35.0; hz <= 60.0; hz *= 1.02)
                        if (const double off = std::abs (mode.db (hz, fs) + responseDb (eq, hz)); off > worst)
                        {
                            worst = off;
                            worstHz = hz;
                        }
                    juce::String held;
                    for (const float hz : fitted.result.heldForNoiseHz)
                        held << juce::String (hz, 1) << " ";
                    std::printf ("SUB MODE target %2d %-6s %2.0f dB seed %d: EQ at 45 Hz %+.1f dB, left %+.2f dB there, worst %.2f dB at %.0f Hz, held %s\n",
                                 shape, typedPath ? "typed" : "manual", snr, seed, responseDb (eq, 45.0), atMode, worst, worstHz, held.toRawUTF8());
                    // At 35 dB the noise moves the thirds of an octave the mode is read beside
                    // by more than the smallest correction (in a car's cabin a sub with no mode
                    // read one of 4-6 dB there, and a 6 dB one 9 dB): the mode is not cut but
                    // named as held for the noise, beside 40 or 50 Hz.
                    if (snr < 50.0)
                    {
                        const auto& heldHz = fitted.result.heldForNoiseHz;
                        EXPECT_TRUE (std::find (heldHz.begin(), heldHz.end(), 40.0f) != heldHz.end()
                                     || std::find (heldHz.begin(), heldHz.end(), 50.0f) != heldHz.end())
                            << where() << ": the mode is not named as held";
                        for (int b = 0; b < EqFit::numBands; ++b)
                            EXPECT_LT (std::abs (fitted.result.gains[b]), 0.05f) << where() << ": advised in the noise at "
                                                                                  << isoThirdOctaveCentres()[(size_t) b];
                        continue;
                    }
                    // Within 1 dB and the 0.1 dB the gains are rounded to.
                    EXPECT_LE (std::abs (atMode), 1.05) << where() << ": " << atMode << " dB left at the mode";
                    EXPECT_LE (worst, typedPath ? 1.05 : 1.2) << where() << ": " << worst << " dB off at " << worstHz << " Hz after the EQ";
                    // Measured again, the EQ recommendation has nothing left to say.
                    auto again = sections;
                    again.insert (again.end(), eq.begin(), eq.end());
                    const auto after = eqFor (onShape (measure (again, seed, snr), shape), tHz, tDb, typedPath ? &typed : nullptr);
                    EXPECT_LT (after.result.rmsBeforeDb, 0.5f * fitted.result.rmsBeforeDb) << where() << ": measured again";
                    for (int b = 0; b < EqFit::numBands; ++b)
                        EXPECT_LE (after.result.gains[b], 0.0f) << where() << ": after the EQ, boosts " << isoThirdOctaveCentres()[(size_t) b];
                }
}

namespace
{
    /** The analytic -3 dB points of a Linkwitz-Riley 24 dB/octave band-pass, against its own top. */
    void linkwitzRileyMinus3 (double hp, double lp, double& lowHz, double& highHz)
    {
        const auto db = [=] (double f) { return -20.0 * std::log10 (1.0 + std::pow (hp / f, 4.0)) - 20.0 * std::log10 (1.0 + std::pow (f / lp, 4.0)); };
        double top = -1e9, topHz = 0.0;
        for (double f = 10.0; f < 1000.0; f *= 1.0005)
            if (db (f) > top)
            {
                top = db (f);
                topHz = f;
            }
        const auto edge = [&] (double outside)
        {
            double inside = topHz;
            for (int i = 0; i < 60; ++i)
            {
                const double mid = std::sqrt (inside * outside);
                (db (mid) > top - 3.0 ? inside : outside) = mid;
            }
            return inside;
        };
        lowHz = edge (1.0);
        highHz = edge (10000.0);
    }
}

// Read from the measurement, a subwoofer's band with a +6 dB (Q 2) mode at 45 Hz between its
// 25 and 80 Hz crossovers has the corners it has without the mode (the flanks fitted alone
// closed in on the mode: 27.5 / 72.6 Hz read as about 32 / 62 Hz), near the filters' analytic
// -3 dB points, under targets with and without a bass rise.
TEST_F (WithDefaultCatalogue, AModeInsideANarrowBandMovesNoCorner)
{
    const Driver sub { "subwoofer 25-80", 25.0f, 80.0f };
    double trueLow = 0.0, trueHigh = 0.0;
    linkwitzRileyMinus3 (25.0, 80.0, trueLow, trueHigh);
    const auto octavesOff = [] (double read, double truth) { return std::abs (std::log2 (read / truth)); };
    for (const int shape : { TargetCurves::harmanInCar, TargetCurves::flat, TargetCurves::bassBoost, TargetCurves::smile })
        for (const double snr : { 50.0, 70.0 })
            for (int seed = 1; seed <= 2; ++seed)
            {
                std::vector<float> tHz, tDb;
                shapeTarget (shape, tHz, tDb);
                auto sections = crossoverSections (sub);
                const auto plain = onShape (measure (sections, seed, snr), shape);
                sections.push_back (RbjCookbook::peaking (45.0, 6.0, 2.0, fs));
                const auto moded = onShape (measure (sections, seed, snr), shape);
                ChannelTarget::Band without, with;
                ASSERT_TRUE (ChannelTarget::detectPassband (plain.magDb, fs, without, tHz, tDb, plain.noiseDoubtDb));
                ASSERT_TRUE (ChannelTarget::detectPassband (moded.magDb, fs, with, tHz, tDb, moded.noiseDoubtDb));
                SCOPED_TRACE ("target " + juce::String (shape) + ", " + juce::String (snr) + " dB, seed " + juce::String (seed) + ": read "
                              + juce::String (with.hpHz, 1) + " / " + juce::String (with.lpHz, 1) + " Hz, without the mode "
                              + juce::String (without.hpHz, 1) + " / " + juce::String (without.lpHz, 1));
                EXPECT_LE (octavesOff (with.hpHz, without.hpHz), 1.0 / 12.0);
                EXPECT_LE (octavesOff (with.lpHz, without.lpHz), 1.0 / 12.0);
                EXPECT_LE (octavesOff (with.hpHz, trueLow), 1.0 / 6.0);
                EXPECT_LE (octavesOff (with.lpHz, trueHigh), 1.0 / 6.0);
            }
}

// A tweeter with only a high-pass and a real bump of +4 dB (Q 2) near the top of its band: the
// bump's far side is no low-pass, so the band stays open and its top is scored, and the
// bump is what the EQ cuts.
TEST_F (WithDefaultCatalogue, ABumpNearTheTopOfAnOpenBandIsNoLowPass)
{
    const Driver tweeter { "tweeter 2.5k", 2500.0f, 0.0f };
    std::vector<float> tHz, tDb;
    inCarTable (tHz, tDb);
    for (const double bumpHz : { 6000.0, 10000.0 })
        for (const auto kind : { Noise::car, Noise::white })
            for (const double snr : { 40.0, 60.0, 80.0 })
                for (int seed = 1; seed <= 3; ++seed)
                {
                    auto sections = onInCarTarget (tweeter);
                    sections.push_back (RbjCookbook::peaking (bumpHz, 4.0, 2.0, fs));
                    const auto m = measure (sections, seed, snr, kind, 500);
                    ChannelTargetScoring::State state;
                    state.rows = { { "fl_tw", "fl_tw" } };
                    state.selection = { "fl_tw" };
                    state.measured = { { "fl_tw", "fl_tw", 0xffffffff, m.magDb, m.sampleRate, m.snrDb, 0, m.noiseDoubtDb, m.levelDb } };
                    state.targetFreqs = tHz;
                    state.targetDb = tDb;
                    state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band&) { return false; };
                    const auto outcome = ChannelTargetScoring::evaluate (state);
                    EXPECT_EQ (outcome.band.lpHz, 0.0f) << bumpHz << " Hz bump, " << noiseName (kind) << " noise at " << snr
                                                       << " dB, seed " << seed << ": read as a low-pass";
                    EXPECT_GE (outcome.score.hiHz, 16000.0f) << bumpHz << " Hz bump, " << noiseName (kind) << " noise at " << snr << " dB";
                }
}

namespace
{
    EqRecommend::Measured measureOnCar (const SimulatedCarScenario& car, int output)
    {
        const auto run = SimulatedSweep::record (car, output);
        const auto result = SweepAnalysis::analyse (run.input);
        const auto m = SweepAnalysis::buildChannelMeasurement (car.speakers[(size_t) output].channel, {}, 0xffffffff, result.detail);
        return { m.id, m.id, m.magDb, m.sampleRate, false, false, m.noiseDoubtDb, m.levelDb };
    }
}

// The manual path on the simulated car, crossovers only in its DSP: where the channel-target
// card names the end of a channel's band (a shortfall it will not fill), neither that
// channel's EQ recommendation nor the common EQ of every channel ("전체 채널 평균") boosts,
// after the first sweep and after the EQ recommendation was entered and every speaker swept
// again.
TEST_F (WithDefaultCatalogue, TheCardAndBothEqsAgreeAtEveryBandEdge)
{
    const CarCrossovers::Entry crossovers[] = { { "fl_mw", 80.0, 2500.0 }, { "fr_mw", 80.0, 2500.0 }, { "rl_wf", 80.0, 0.0 },
                                                { "rr_wf", 80.0, 0.0 },    { "sub_c", 25.0, 80.0 },   { "ce_wf", 300.0, 5000.0 },
                                                { "fl_tw", 3000.0, 0.0 },  { "fr_tw", 3000.0, 0.0 } };
    auto car = CarCrossovers::defaultCarWith (crossovers);
    std::vector<float> targetHz, targetDb;
    EqRecommend::generatedTarget (EqRecommend::harmanId, targetHz, targetDb);
    const EqRecommend::CrossoverBand none = [] (const juce::String&, ChannelTarget::Band&) { return false; };
    EqFit::Options options;
    options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);

    for (int round = 1; round <= 2; ++round)
    {
        std::vector<EqRecommend::Measured> measured;
        for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
            measured.push_back (measureOnCar (car, output));
        const auto common = EqRecommend::fitSource (measured, { "all", {} }, none, targetHz, targetDb, options, nullptr);
        ASSERT_TRUE (common.ok);
        for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
        {
            const auto& m = measured[(size_t) output];
            ChannelTargetScoring::State state;
            state.rows = { { m.key, m.key } };
            state.selection = { m.key };
            state.measured = { { m.key, m.key, 0xffffffff, m.magnitudeDb, m.sampleRate, 100.0f, 0, m.noiseDoubtDb, m.levelDb } };
            state.targetFreqs = targetHz;
            state.targetDb = targetDb;
            state.getCrossoverBand = [] (const juce::String&, ChannelTarget::Band&) { return false; };
            const auto card = ChannelTargetScoring::evaluate (state, false);
            const auto own = EqRecommend::fitSource (measured, { m.key, juce::StringArray (m.key) }, none, targetHz, targetDb, options, nullptr);
            ASSERT_TRUE (own.ok && card.score.valid) << m.key;
            for (const auto& s : card.score.shortfalls)
            {
                if (! (ChannelTarget::atBandEdge (card.score, s.hz) || ! (s.gainDb > ChannelTarget::maxBoostDb)))
                    continue;   // a cancellation to look for, not an edge
                const auto& centres = isoThirdOctaveCentres();
                const auto b = (size_t) (std::find (centres.begin(), centres.end(), s.hz) - centres.begin());
                ASSERT_LT (b, (size_t) EqFit::numBands);
                EXPECT_LE (own.result.gains[b], 0.0f) << "round " << round << ", " << m.key << ": the card names " << s.hz
                                                      << " Hz the band's end; its EQ boosts it";
                EXPECT_LE (common.result.gains[b], 0.0f) << "round " << round << ", " << m.key << ": the card names " << s.hz
                                                         << " Hz the band's end; the common EQ boosts it";
            }
            for (int b = 0; b < EqFit::numBands; ++b)
                if (std::abs (own.result.gains[b]) >= 0.05f)
                    car.speakers[(size_t) output].dsp.eq.push_back ({ isoThirdOctaveCentres()[(size_t) b], own.result.gains[b], (float) EqFit::defaultQ() });
        }
    }
}
