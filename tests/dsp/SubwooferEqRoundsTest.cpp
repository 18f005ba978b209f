#include "dsp/ChannelTarget.h"
#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"
#include "dsp/RbjCookbook.h"
#include "dsp/TargetCurves.h"
#include "support/BandInTheCarDsp.h"
#include "support/DefaultCatalogue.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The EQ recommendation's advice on the simulated car's subwoofer, followed as an installer
// follows it: its bands entered in the car's DSP, the sub measured again, the next round
// read. The sub is the car's own (its driver's roll-offs), behind a Linkwitz-Riley 25/80 Hz
// band-pass in the car's DSP and with a +6 dB (Q 2) mode at 45 Hz; the crossover typed in the
// program or only in the car's DSP.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int subOutput = 4;
    const ChannelTarget::Band dspBand { 25.0f, 80.0f, 24, 24, 0, 0 };

    SimulatedCarScenario subCar (double modeDb, juce::int64 seed, const ChannelTarget::Band& band = dspBand, double modeQ = 2.0)
    {
        auto car = SimulatedCarScenario::defaultCar();
        car.seed = seed;
        auto& sub = car.speakers[(size_t) subOutput];
        sub.channel = "sub_c";
        setDsp (sub, band);
        sub.peakHz = 45.0;
        sub.peakDb = modeDb;
        sub.peakQ = modeQ;
        return car;
    }

    ChannelMeasurement measureSub (const SimulatedCarScenario& car, double snrDb)
    {
        const auto s = NoisySweep::record (car, subOutput, fs).at (snrDb);
        const auto result = SweepAnalysis::analyse (s.input);
        return SweepAnalysis::buildChannelMeasurement ("sub_c", "sub_c", 0xffffffff, result.detail);
    }

    EqRecommend::Fitted eqFor (const ChannelMeasurement& m, const std::vector<float>& tHz, const std::vector<float>& tDb,
                               bool typed, const float* previous, const ChannelTarget::Band& band = dspBand)
    {
        // As the screen keeps it: the level the sweep's 0 dB stands for with it.
        const std::vector<EqRecommend::Measured> measured { { "sub_c", "sub_c", m.magDb, m.sampleRate, false, false, m.noiseDoubtDb,
                                                              m.levelDb } };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        options.lowHz = 40.0f;   // the screen's
        options.highHz = 16000.0f;
        const EqRecommend::CrossoverBand crossover = [typed, band] (const juce::String&, ChannelTarget::Band& b)
        {
            if (typed)
                b = band;
            return typed;
        };
        return EqRecommend::fitSource (measured, { "sub_c", juce::StringArray ("sub_c") }, crossover, tHz, tDb, options, previous);
    }

    /** The gains as an installer types them into the car's DSP: a peaking band of Q 1.41 at
        each third-octave centre the table lists. */
    std::vector<PeqBand> entered (const float gains[EqFit::numBands])
    {
        std::vector<PeqBand> bands;
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (gains[b]) >= 0.05f)
                bands.push_back ({ isoThirdOctaveCentres()[(size_t) b], gains[b], (float) EqFit::defaultQ() });
        return bands;
    }

    juce::String advice (const float gains[EqFit::numBands])
    {
        juce::String s;
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (gains[b]) >= 0.05f)
                s << juce::String (isoThirdOctaveCentres()[(size_t) b], 0) << " Hz " << juce::String (gains[b], 1) << ", ";
        return s.isEmpty() ? juce::String ("none") : s;
    }

    ChannelTarget::Score scoreOf (const ChannelMeasurement& m, const std::vector<float>& tHz, const std::vector<float>& tDb,
                                  const ChannelTarget::Band& band)
    {
        return ChannelTarget::scoreAgainstTarget (m.magDb, m.sampleRate, tHz, tDb, band);
    }
}

// Measured again with the first round's bands in the car's DSP, the next round (continuing
// from them, as the screen's "보정 포함 재측정" does) changes no band by the smallest correction
// or more: it reads the car as the first round did. The channel is nearer the target than
// before: its score up and its RMS deviation down. Typed or read from the measurement (where
// the sub's roll-offs are its own second-order ones in series with the DSP's, of no one
// order), under targets with and without a bass rise, at 50 and 70 dB impulse SNR.
TEST_F (WithDefaultCatalogue, SubwooferAdviceEnteredInTheCarsDspConverges)
{
    for (int seed = 1; seed <= 2; ++seed)
        for (const double snr : { 50.0, 70.0 })
        {
            const auto first = measureSub (subCar (6.0, seed), snr);
            for (const int shape : { TargetCurves::harmanInCar, TargetCurves::flat, TargetCurves::bassBoost, TargetCurves::houseCurve })
                for (const bool typed : { true, false })
                {
                    const auto tHz = TargetCurves::grid();
                    const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                    const auto round1 = eqFor (first, tHz, tDb, typed, nullptr);
                    ASSERT_TRUE (round1.ok);
                    auto car = subCar (6.0, seed + 100);
                    car.speakers[(size_t) subOutput].dsp.eq = entered (round1.result.gains);
                    const auto second = measureSub (car, snr);
                    const auto round2 = eqFor (second, tHz, tDb, typed, round1.result.gains);
                    float maxChange = 0.0f;
                    for (int b = 0; b < EqFit::numBands; ++b)
                        maxChange = std::max (maxChange, std::abs (round2.result.gains[b] - round1.result.gains[b]));
                    const auto before = scoreOf (first, tHz, tDb, round1.band), after = scoreOf (second, tHz, tDb, round1.band);
                    std::printf ("SUB ROUNDS target %2d %-6s %2.0f dB seed %d: first %s| second changes %.1f dB | score %.0f -> %.0f, RMS %.2f -> %.2f dB\n",
                                 shape, typed ? "typed" : "manual", snr, seed, advice (round1.result.gains).toRawUTF8(), maxChange,
                                 before.score, after.score, before.rmsDb, after.rmsDb);
                    SCOPED_TRACE ("target " + juce::String (shape) + (typed ? ", typed, " : ", manual, ") + juce::String (snr) + " dB, seed "
                                  + juce::String (seed) + ": first " + advice (round1.result.gains) + "second " + advice (round2.result.gains));
                    float deepest = 0.0f;
                    for (int b = 0; b < EqFit::numBands; ++b)
                    {
                        EXPECT_LE (round1.result.gains[b], 0.0f) << "boosts " << isoThirdOctaveCentres()[(size_t) b];
                        deepest = std::min (deepest, round1.result.gains[b]);
                    }
                    EXPECT_LE (deepest, -1.5f) << "the mode is not cut";
                    EXPECT_LT (maxChange, 1.0f) << "the second round asks for more";
                    EXPECT_GT (after.score, before.score);
                    EXPECT_LT (after.rmsDb, before.rmsDb);
                }
        }
}

namespace
{
    /** RMS over the sub's middle octave (32.5-65 Hz) of how far @p m lies from the car
        without its mode brought to the target (@p noMode, the same cabin measured clean), the
        target taken about its mean there: what is left of the mode and the target's shape,
        and of any level an EQ moved. */
    float leftOff (const ChannelMeasurement& m, const ChannelMeasurement& noMode, const std::vector<float>& tHz,
                   const std::vector<float>& tDb)
    {
        std::vector<double> off, target;
        const double df = m.sampleRate / 2.0 / (double) (m.magDb.size() - 1);
        for (double f = 32.5; f <= 65.0; f *= std::pow (2.0, 1.0 / 24.0))
        {
            off.push_back (ChannelTarget::audioBandLevelDb (m.magDb, df, (float) f, 1.0f / 12.0f)
                           - ChannelTarget::audioBandLevelDb (noMode.magDb, df, (float) f, 1.0f / 12.0f));
            target.push_back (EqFit::interpolate (tHz, tDb, (float) f));
        }
        double mean = 0.0, squares = 0.0;
        for (const double t : target)
            mean += t / (double) target.size();
        for (size_t i = 0; i < off.size(); ++i)
            squares += (off[i] - (target[i] - mean)) * (off[i] - (target[i] - mean));
        return (float) std::sqrt (squares / (double) off.size());
    }

    bool anyBand (const float gains[EqFit::numBands])
    {
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (gains[b]) >= 0.05f)
                return true;
        return false;
    }

    // Every target a user can pick but those with a shape of their own across the sub's band
    // (bass boost rises 3 dB an octave through it, the smile 5 dB a decade), where what the
    // target asks and what the mode asks cannot be told apart.
    const int targetsLevelInTheBand[] = { TargetCurves::harmanInCar, TargetCurves::harman2018, TargetCurves::flat,
                                          TargetCurves::bruelKjaer, TargetCurves::diffuseField, TargetCurves::xCurve,
                                          TargetCurves::harman2015, TargetCurves::houseCurve };
}

// The crossover typed as it stands in the car's DSP (Linkwitz-Riley 25/80 Hz) leaves out the
// sub's own roll-offs (22 and 120 Hz): read through the crossover alone, the flanks lay lower
// than the target through it, the level was read low and the +6 dB (Q 2) mode cut 8.4-9.6 dB
// at 45 Hz, 2.4-3.6 dB past it. Read with the driver's own roll-offs beside the typed
// crossover, the mode is cut to within the 0.9 dB the live EQ's Q 1.41 bands at 40 and 50 Hz
// must leave over a Q 2 mode and half a dB more, never past it; followed, the sub lies
// nearer the car without its mode than the first cut left it (1.6-1.9 dB RMS). Measured
// again as a new car (the screen's "보정 포함 재측정" off), the next round gives nothing or
// bands that bring it nearer still.
TEST_F (WithDefaultCatalogue, SubwooferModeIsCutAsItStandsBesideATypedCrossover)
{
    const auto clean = [] (SimulatedCarScenario car)
    {
        car.seed = 1;   // the cabin the truth is read in
        return measureSub (car, 120.0);
    };
    const auto noMode = clean (subCar (0.0, 1));
    for (int seed = 1; seed <= 2; ++seed)
        for (const double snr : { 50.0, 70.0 })
        {
            const auto first = measureSub (subCar (6.0, seed), snr);
            for (const int shape : targetsLevelInTheBand)
            {
                const auto tHz = TargetCurves::grid();
                const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                const auto round1 = eqFor (first, tHz, tDb, true, nullptr);
                ASSERT_TRUE (round1.ok);
                auto car = subCar (6.0, seed + 100);
                car.speakers[(size_t) subOutput].dsp.eq = entered (round1.result.gains);
                const auto fresh = eqFor (measureSub (car, snr), tHz, tDb, true, nullptr);
                SCOPED_TRACE ("target " + juce::String (shape) + ", " + juce::String (snr) + " dB, seed " + juce::String (seed)
                              + ": first " + advice (round1.result.gains) + "fresh " + advice (fresh.result.gains));
                const double leftAtMode = 6.0 + EqFit::graphicEqResponseDb (round1.result.gains, 45.0, fs);
                EXPECT_GE (leftAtMode, -0.1) << "cut past the mode";
                EXPECT_LE (leftAtMode, 1.5) << "the mode is left standing";
                const float before = leftOff (clean (car), noMode, tHz, tDb);
                EXPECT_LT (before, 1.0f) << "the first round leaves the sub off the car without its mode";
                if (! anyBand (fresh.result.gains))
                    continue;
                auto followed = car;
                for (const auto& b : entered (fresh.result.gains))
                    followed.speakers[(size_t) subOutput].dsp.eq.push_back (b);
                EXPECT_LT (leftOff (clean (followed), noMode, tHz, tDb), before - 0.1f) << "the fresh round's bands do not help";
            }
        }
}

// Beside other typed crossovers and modes: the DSP's 48 dB/oct Linkwitz-Riley (four
// second-order Butterworth sections, -12 dB at its corners), for which no flank was read and
// the +6 dB (Q 2) mode was cut 7.9-9.5 dB, and a mode as wide as the live EQ's own bands (Q
// 1.4), read as one of Q 2 and cut 3.5-5.2 dB. Each is cut at 45 Hz to within a dB of the
// mode (and the 0.05 dB each of its two bands is rounded to), never past it by more; without
// the mode the sub is on target and gets no band.
TEST_F (WithDefaultCatalogue, SubwooferModeIsCutBesideEachTypedCrossover)
{
    const ChannelTarget::Band lr48 { 25.0f, 80.0f, 48, 48, 0, 0 };
    const struct { const char* name; ChannelTarget::Band band; double modeQ; } cases[] = {
        { "LR48, Q 2", lr48, 2.0 }, { "LR24, Q 1.4", dspBand, 1.4 }, { "LR48, no mode", lr48, 0.0 }, { "LR24, no mode", dspBand, 0.0 }
    };
    for (const auto& c : cases)
        for (int seed = 1; seed <= 2; ++seed)
            for (const double snr : { 50.0, 70.0 })
            {
                const auto m = measureSub (subCar (c.modeQ > 0.0 ? 6.0 : 0.0, seed, c.band, c.modeQ > 0.0 ? c.modeQ : 2.0), snr);
                for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar })
                {
                    const auto tHz = TargetCurves::grid();
                    const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                    const auto eq = eqFor (m, tHz, tDb, true, nullptr, c.band);
                    SCOPED_TRACE (juce::String (c.name) + ", target " + juce::String (shape) + ", " + juce::String (snr) + " dB, seed "
                                  + juce::String (seed) + ": " + advice (eq.result.gains));
                    ASSERT_TRUE (eq.ok);
                    if (c.modeQ > 0.0)
                    {
                        const double leftAtMode = 6.0 + EqFit::graphicEqResponseDb (eq.result.gains, 45.0, fs);
                        EXPECT_LE (leftAtMode, 1.1) << "the mode is left standing";
                        EXPECT_GE (leftAtMode, -1.1) << "cut past the mode";
                    }
                    else
                        EXPECT_FALSE (anyBand (eq.result.gains));
                }
            }
}

// Steep filters close in on a narrow band: 48 dB/oct at 30/63 Hz leave no stretch within 3 dB
// of the band's top, at 25/63 or 30/80 Hz a tenth to a fifth of an octave. The fit was bound to
// that stretch, and a +6 dB (Q 2) mode at 45 Hz got no band at all. Typed, it is cut over the
// band's scoring range: to within the dB two Q 1.41 bands leave over it at 70 dB, within 2.1 dB
// where the sweep's noise moves its reading (50 dB), never past it by more than a dB; without
// the mode, nothing.
TEST_F (WithDefaultCatalogue, SubwooferBetweenSteepCloseCornersIsCutForItsMode)
{
    const ChannelTarget::Band bands[] = { { 30.0f, 63.0f, 48, 48, 0, 0 }, { 30.0f, 63.0f, 48, 48, 1, 1 },
                                          { 25.0f, 63.0f, 48, 48, 0, 0 }, { 30.0f, 80.0f, 48, 48, 0, 0 } };
    for (const auto& band : bands)
        for (const double modeDb : { 6.0, 0.0 })
            for (int seed = 1; seed <= 2; ++seed)
                for (const double snr : { 50.0, 70.0 })
                {
                    const auto m = measureSub (subCar (modeDb, seed, band), snr);
                    for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar })
                    {
                        const auto tHz = TargetCurves::grid();
                        const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                        const auto eq = eqFor (m, tHz, tDb, true, nullptr, band);
                        SCOPED_TRACE (juce::String (band.hpHz, 0) + "/" + juce::String (band.lpHz, 0) + (band.lpType == 0 ? " LR48" : " BW48")
                                      + (modeDb > 0.0 ? ", mode" : ", no mode") + ", target " + juce::String (shape) + ", "
                                      + juce::String (snr) + " dB, seed " + juce::String (seed) + ": " + advice (eq.result.gains));
                        ASSERT_TRUE (eq.ok);
                        if (modeDb > 0.0)
                        {
                            const double leftAtMode = modeDb + EqFit::graphicEqResponseDb (eq.result.gains, 45.0, fs);
                            EXPECT_LE (leftAtMode, snr >= 70.0 ? 1.1 : 2.1) << "the mode is left standing";
                            EXPECT_GE (leftAtMode, -1.0) << "cut past the mode";
                        }
                        else
                            EXPECT_FALSE (anyBand (eq.result.gains));
                    }
                }
}

namespace
{
    struct UntypedCase
    {
        const char* name;
        ChannelTarget::Band band;
    };

    /** Each case measured with and without its +6 dB (Q 2) mode at 45 Hz, at 50 and 70 dB
        impulse SNR, seeds 1 and 2, under a flat and the Harman target, and fitted with nothing
        typed: @p check sees the mode's height, the gain the advice leaves at 45 Hz and the
        advice. */
    template <typename Check>
    void forEachUntypedFit (const UntypedCase& c, Check&& check)
    {
        for (const double modeDb : { 6.0, 0.0 })
            for (int seed = 1; seed <= 2; ++seed)
                for (const double snr : { 50.0, 70.0 })
                {
                    const auto m = measureSub (subCar (modeDb, seed, c.band), snr);
                    for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar })
                    {
                        const auto tHz = TargetCurves::grid();
                        const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                        const auto eq = eqFor (m, tHz, tDb, false, nullptr);
                        SCOPED_TRACE (juce::String (c.name) + (modeDb > 0.0 ? ", mode" : ", no mode") + ", target " + juce::String (shape)
                                      + ", " + juce::String (snr) + " dB, seed " + juce::String (seed) + ": " + advice (eq.result.gains));
                        ASSERT_TRUE (eq.ok);
                        check (modeDb, EqFit::graphicEqResponseDb (eq.result.gains, 45.0, fs), eq.result.gains);
                    }
                }
    }

    float deepestCut (const float gains[EqFit::numBands])
    {
        float deepest = 0.0f;
        for (int b = 0; b < EqFit::numBands; ++b)
            deepest = std::min (deepest, gains[b]);
        return deepest;
    }

    /** What a sub crossed only in the car's DSP asks of the advice: its +6 dB mode cut at 45 Hz
        to leave at most @p leftDb of it and not past it by more than a dB, no band above the
        top of its crossover (@p band) cut, and without the mode no cut beyond the dB its
        measurement's noise allows. */
    auto cutOnlyForItsMode (const ChannelTarget::Band& band, double leftDb)
    {
        return [band, leftDb] (double modeDb, double atMode, const float* gains)
        {
            for (int b = 0; b < EqFit::numBands; ++b)
            {
                if (isoThirdOctaveCentres()[(size_t) b] > band.lpHz)
                {
                    EXPECT_GT (gains[b], -0.05f) << "cut above the band at " << isoThirdOctaveCentres()[(size_t) b];
                }
            }
            if (modeDb > 0.0)
            {
                EXPECT_LE (modeDb + atMode, leftDb) << "the mode is left standing";
                EXPECT_GE (modeDb + atMode, -1.0) << "cut past the mode";
            }
            else
                EXPECT_GE (deepestCut (gains), -1.0f) << "a sub on target is cut";
        };
    }

    const UntypedCase butterworth48 { "BW48 25/80", { 25.0f, 80.0f, 48, 48, 1, 1 } };
    const UntypedCase linkwitzRiley48[] = { { "LR48 25/80", { 25.0f, 80.0f, 48, 48, 0, 0 } },
                                            { "LR48 30/63", { 30.0f, 63.0f, 48, 48, 0, 0 } } };
}

// Crossed only in the car's DSP (nothing typed), the sub's band is read from its curve. Behind
// a 48 dB/oct Linkwitz-Riley (four second-order Butterworth sections, -12 dB at its corners;
// read as an eighth-order flank, its soft knee left a 3-4.5 dB mode that was cut 1.5-3.6 dB,
// and a true +6 dB mode was cut 7.6-8.3 dB at 30/63 Hz) or a 24 dB/oct one, a sub without a
// mode is on target: no cut beyond the dB its measurement's noise allows. With the mode, the
// cut never goes past it by more than that dB.
TEST_F (WithDefaultCatalogue, SubwooferCrossedOnlyInTheCarsDspIsNotCutPastItsMode)
{
    const UntypedCase cases[] = { { "LR48 25/80", { 25.0f, 80.0f, 48, 48, 0, 0 } },
                                  { "LR48 30/63", { 30.0f, 63.0f, 48, 48, 0, 0 } },
                                  { "LR24 25/80", dspBand } };
    for (const auto& c : cases)
        forEachUntypedFit (c, [] (double modeDb, double atMode, const float* gains)
        {
            if (modeDb > 0.0)
                EXPECT_GE (modeDb + atMode, -1.0) << "cut past the mode";
            else
                EXPECT_GE (deepestCut (gains), -1.0f) << "a sub on target is cut";
        });
}

// Behind a 48 dB/oct Linkwitz-Riley crossed only in the car's DSP no band above the
// crossover's top is cut, and the +6 dB (Q 2) mode is cut to within 1.5 dB: the 0.8 dB two
// Q 1.41 bands at 40 and 50 Hz leave over it, and what its reading in the sweep's noise leaves
// (read at 5.3-5.9 dB). Its band was read (flat target, 70 dB) as a high-pass at the mode's
// peak with its top left to the noise, and the fit ran from 56 Hz to 16 kHz at the level of
// the sub's skirt, 40-60 dB down: 63-160 Hz were cut 6 dB. Read as two flanks of one order
// closing in on it, the mode was cut 3.6-4.8 dB, and 1 dB where no mode was read at all.
TEST_F (WithDefaultCatalogue, SubwooferCrossedOnlyInTheCarsDspAt48DbIsCutForItsModeAlone)
{
    for (const auto& c : linkwitzRiley48)
        forEachUntypedFit (c, cutOnlyForItsMode (c.band, 1.5));
}

// Not yet held: the mode cut to within the dB above. Behind the 48 dB/oct Linkwitz-Riley it
// is left 0.6-1.5 dB at 45 Hz (25/80 Hz: 0.8-1.5, 30/63 Hz: 0.6-1.1). The best gains of the
// live EQ's bands against the true mode, over the range the fit works in, leave 0.73 dB
// (25/80) and 0.35-0.46 dB (30/63), and the fit leaves about as much on the car measured
// clean: the rest is the reading. The curve itself is read to within 0.03 dB at 45 Hz, but
// the flanks and level read beside the mode lie 0.15-0.75 dB over the car without its mode
// there (their shape across the range within 0.2 dB of it): the mode reads that much low. The
// measured sub rises some 0.9 dB an octave through its band and ripples 0.1-0.3 dB about any
// flank shape, and the reading bends its corners, the driver's roll-offs (read at 49 Hz on
// both sides behind 25/80 Hz) and the mode to fit that. Holding the driver's roll-offs outside
// the corners, or reading a slope beside the flanks, moved as many cases out as in.
TEST_F (WithDefaultCatalogue, DISABLED_SubwooferCrossedOnlyInTheCarsDspIsCutOnlyForItsMode)
{
    for (const auto& c : linkwitzRiley48)
        forEachUntypedFit (c, cutOnlyForItsMode (c.band, 1.0));
}

// Behind a 48 dB/oct Butterworth (eighth order, -3 dB at its corners, a sharp knee) the low-pass
// falls 30 dB within a third of an octave past 80 Hz and the noise takes the rest: the band
// was read open at its top and bound to the catalogue's 24 dB/oct one, which put the target
// 2.8 dB under the sub at 63 Hz. The mode was mostly left standing, and a sub without one was
// cut 1.3-2.9 dB at 63 Hz. Read with its top, a sub without a mode gets no cut beyond a dB,
// and the mode is cut to leave under 2 dB of it (0.8-1.7), never past it, nothing above the
// band.
TEST_F (WithDefaultCatalogue, SubwooferBehindAButterworth48InTheCarsDspIsCutOnlyForItsMode)
{
    forEachUntypedFit (butterworth48, cutOnlyForItsMode (butterworth48.band, 2.0));
}

// Not yet held: cut to within a dB of the mode. Over the range this band is fitted in (32-64
// Hz) the best gains of the live EQ's Q 1.41 bands against the true mode leave 0.91 dB at 45
// Hz, and the fit on the car measured clean leaves 1.00 (its sixth-octave levels show the mode
// 0.11 dB low): a dB is the edge of what those bands can do here. Measured at 50 and 70 dB,
// the flanks and level read beside the mode put it 0.2 dB high to 0.7 dB low (under the
// Harman target 0.3 dB lower than under a flat one), and 1.1-1.7 dB is left in 5 of the 8 cases.
TEST_F (WithDefaultCatalogue, DISABLED_SubwooferBehindAButterworth48InTheCarsDspIsCutToWithinADbOfItsMode)
{
    forEachUntypedFit (butterworth48, cutOnlyForItsMode (butterworth48.band, 1.0));
}


namespace
{
    /** The channel-target card of the sub alone, with @p band typed or not. */
    ChannelTargetScoring::Outcome cardFor (const ChannelMeasurement& m, const std::vector<float>& tHz, const std::vector<float>& tDb,
                                           bool typed, const ChannelTarget::Band& band)
    {
        ChannelTargetScoring::State state;
        state.rows = { { "sub_c", "sub_c" } };
        state.selection = { "sub_c" };
        state.measured = { { "sub_c", "sub_c", 0xffffffff, m.magDb, m.sampleRate, 100.0f, 0, m.noiseDoubtDb, m.levelDb } };
        state.targetFreqs = tHz;
        state.targetDb = tDb;
        state.getCrossoverBand = [typed, band] (const juce::String&, ChannelTarget::Band& b)
        {
            if (typed)
                b = band;
            return typed;
        };
        return ChannelTargetScoring::evaluate (state);
    }

    /** The +6 dB (Q 2) mode at 45 Hz over the third of an octave about @p centreHz, as the
        card reads a band (its mean power), dB. */
    double modeInThird (double centreHz)
    {
        const auto mode = RbjCookbook::peaking (45.0, 6.0, 2.0, fs);
        double power = 0.0;
        int count = 0;
        for (double hz = centreHz * std::pow (2.0, -1.0 / 6.0); hz <= centreHz * std::pow (2.0, 1.0 / 6.0); hz += 0.05, ++count)
            power += std::pow (10.0, mode.db (hz, fs) / 10.0);
        return 10.0 * std::log10 (power / count);
    }
}

namespace
{
    /** The sub behind a Linkwitz-Riley 25/80 Hz band-pass of 24 and of 48 dB/oct, with and
        without its +6 dB (Q 2) mode, seeds 1 and 2, measured at each of @p snrs: @p check sees
        the band, the mode's height, the seed, the SNR and the measurement. */
    template <typename Check>
    void forEachSub (std::initializer_list<double> snrs, Check&& check)
    {
        const ChannelTarget::Band lr48 { 25.0f, 80.0f, 48, 48, 0, 0 };
        for (const auto& band : { dspBand, lr48 })
            for (const double modeDb : { 6.0, 0.0 })
                for (int seed = 1; seed <= 2; ++seed)
                    for (const double snr : snrs)
                        check (band, modeDb, seed, snr, measureSub (subCar (modeDb, seed, band), snr));
    }
}

// The channel-target card judges the sub's narrow band as its EQ recommendation fits it: a
// +6 dB (Q 2) mode at 45 Hz is most of the octave the card scores, and against the median of
// that octave it read as the sub's level: the card scored 88-93 and said nothing was to fix,
// or 50 Hz -1 dB, while the EQ recommendation cut 40 and 50 Hz by 2-4 dB. Now every band the
// card cuts carries the mode's own height there to within a dB (40 and 50 Hz always among
// them), where the EQ cuts too, behind a Linkwitz-Riley band-pass of 24 or 48 dB/oct, typed or
// only in the car's DSP, at 50 and 65 dB, under a flat target and the Harman one; the unit
// average scores the sub as the card does. Without the mode the card advises nothing.
TEST_F (WithDefaultCatalogue, TheCardCutsTheSubwoofersModeWhereItsEqDoes)
{
    forEachSub ({ 50.0, 65.0 }, [] (const ChannelTarget::Band& band, double modeDb, int seed, double snr, const ChannelMeasurement& m)
                {
                    for (const bool typed : { false, true })
                        for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar })
                        {
                            const auto tHz = TargetCurves::grid();
                            const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                            const auto card = cardFor (m, tHz, tDb, typed, band);
                            const auto eq = eqFor (m, tHz, tDb, typed, nullptr, band);
                            juce::String said;
                            for (const auto& c : card.score.corrections)
                                said << juce::String (c.hz, 1) << " Hz " << juce::String (c.gainDb, 1) << ", ";
                            SCOPED_TRACE ("LR" + juce::String (band.hpSlope) + (modeDb > 0.0 ? ", mode, " : ", no mode, ")
                                          + (typed ? "typed, target " : "read, target ") + juce::String (shape) + ", "
                                          + juce::String (snr) + " dB, seed " + juce::String (seed) + ": card " + said + "EQ "
                                          + advice (eq.result.gains));
                            ASSERT_TRUE (card.score.valid && eq.ok);
                            if (modeDb == 0.0)
                            {
                                if (shape == TargetCurves::flat)
                                {
                                    EXPECT_TRUE (card.score.corrections.empty());
                                }
                                continue;
                            }
                            for (const float centre : { 40.0f, 50.0f })
                            {
                                const auto c = std::find_if (card.score.corrections.begin(), card.score.corrections.end(),
                                                             [centre] (const ChannelTarget::Correction& x) { return x.hz == centre; });
                                EXPECT_NE (c, card.score.corrections.end()) << "the card leaves " << centre << " Hz";
                                const auto& centres = isoThirdOctaveCentres();
                                const auto b = (size_t) (std::find (centres.begin(), centres.end(), centre) - centres.begin());
                                EXPECT_LE (eq.result.gains[b], -1.0f) << "the EQ leaves " << centre << " Hz";
                            }
                            for (const auto& c : card.score.corrections)
                            {
                                EXPECT_LT (c.gainDb, 0.0f) << "boosts " << c.hz;
                                if (shape == TargetCurves::flat)
                                {
                                    EXPECT_NEAR (-c.gainDb, modeInThird (c.hz), 1.0) << "at " << c.hz;
                                }
                            }
                            EXPECT_EQ (card.unitCount, 1);
                            EXPECT_NEAR (card.unitScoreSum, card.score.score, 5.0f);
                        }
                });
}

// The card's cuts followed as an installer enters them (peaking bands at its Q in the car's
// DSP) and the sub measured again: the sub lies nearer the car without its mode than before
// and the card scores it higher, behind either band-pass, typed or not.
TEST_F (WithDefaultCatalogue, TheCardsCutsOnASubwoofersModeFollowedBringItNearer)
{
    const ChannelTarget::Band lr48 { 25.0f, 80.0f, 48, 48, 0, 0 };
    const auto tHz = TargetCurves::grid();
    const auto tDb = TargetCurves::target (TargetCurves::flat, 0.0f, {}, tHz);
    const auto clean = [] (SimulatedCarScenario car)
    {
        car.seed = 1;   // the cabin the truth is read in
        return measureSub (car, 120.0);
    };
    for (const auto& band : { dspBand, lr48 })
        for (const bool typed : { false, true })
        {
            const auto car = subCar (6.0, 1, band);
            const auto before = cardFor (measureSub (car, 65.0), tHz, tDb, typed, band);
            auto followed = car;
            for (const auto& c : before.score.corrections)
                followed.speakers[(size_t) subOutput].dsp.eq.push_back ({ c.hz, c.gainDb, c.q });
            followed.seed = 2;
            const auto after = cardFor (measureSub (followed, 65.0), tHz, tDb, typed, band);
            SCOPED_TRACE ("LR" + juce::String (band.hpSlope) + (typed ? ", typed" : ", read") + ": score "
                          + juce::String (before.score.score, 0) + " -> " + juce::String (after.score.score, 0));
            ASSERT_FALSE (before.score.corrections.empty());
            const auto noMode = clean (subCar (0.0, 1, band));
            const float offBefore = leftOff (clean (car), noMode, tHz, tDb), offAfter = leftOff (clean (followed), noMode, tHz, tDb);
            std::printf ("SUB CARD FOLLOWED LR%d %s: score %.0f -> %.0f, off the car without its mode %.2f -> %.2f dB RMS\n",
                         band.hpSlope, typed ? "typed" : "read", before.score.score, after.score.score, offBefore, offAfter);
            EXPECT_LT (offAfter, 0.5f * offBefore);
            EXPECT_GT (after.score.score, before.score.score + 10.0f);
        }
}


namespace
{
    bool names (const std::vector<float>& heldHz, float hz)
    {
        return std::find (heldHz.begin(), heldHz.end(), hz) != heldHz.end();
    }

    bool namesCorrection (const std::vector<ChannelTarget::Correction>& held, float hz)
    {
        return std::any_of (held.begin(), held.end(), [hz] (const ChannelTarget::Correction& c) { return c.hz == hz; });
    }

    juce::String cardText (const ChannelTarget::Score& score)
    {
        juce::String said;
        for (const auto& c : score.corrections)
            said << juce::String (c.hz, 1) << " Hz " << juce::String (c.gainDb, 1) << ", ";
        said << "held ";
        for (const auto& c : score.heldForNoise)
            said << juce::String (c.hz, 1) << " Hz, ";
        return said;
    }
}

// At 35 dB the sweep's noise moves the thirds of an octave the sub's mode is read beside by
// 1-5 dB, and the reading with them: with no mode one of 4-6 dB was read (typed) and 31.5-63 Hz
// were cut 2-4 dB by the EQ recommendation; a 6 dB mode was read 9 dB and cut 10. The EQ
// advises nothing in the sub's band there, and the card nothing where no mode is; with one,
// no more than its median asks (a cut within half a dB of the mode's height there).
TEST_F (WithDefaultCatalogue, SubwooferAt35DbIsHeldForTheNoiseNotCut)
{
    forEachSub ({ 35.0 }, [] (const ChannelTarget::Band& band, double modeDb, int seed, double, const ChannelMeasurement& m)
            {
                for (const bool typed : { false, true })
                    for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar, TargetCurves::houseCurve })
                    {
                        const auto tHz = TargetCurves::grid();
                        const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                        const auto eq = eqFor (m, tHz, tDb, typed, nullptr, band);
                        const auto card = cardFor (m, tHz, tDb, typed, band);
                        SCOPED_TRACE ("LR" + juce::String (band.hpSlope) + (modeDb > 0.0 ? ", mode, " : ", no mode, ")
                                      + (typed ? "typed, target " : "read, target ") + juce::String (shape) + ", seed "
                                      + juce::String (seed) + ": EQ " + advice (eq.result.gains) + " card " + cardText (card.score));
                        ASSERT_TRUE (eq.ok && card.score.valid);
                        // With the mode, at most the card's median may still ask a little of it.
                        const auto most = [modeDb] (float hz) { return modeDb > 0.0 ? modeInThird (hz) + 0.5 : 0.0; };
                        for (int b = 0; b < EqFit::numBands; ++b)
                        {
                            const float hz = isoThirdOctaveCentres()[(size_t) b];
                            if (hz <= 100.0f)
                            {
                                EXPECT_LT (std::abs (eq.result.gains[b]), 0.05f) << "the EQ advises " << hz;
                            }
                        }
                        for (const auto& c : card.score.corrections)
                        {
                            if (c.hz <= 100.0f)
                            {
                                EXPECT_LT (c.gainDb, 0.0f) << "the card boosts " << c.hz;
                                EXPECT_LE (-c.gainDb, most (c.hz)) << "the card cuts " << c.hz;
                            }
                        }
                    }
            });
}

// The same subs measured at 35 dB with their mode and no crossover typed but the car's DSP's:
// the EQ and the card name the mode's bands as held, so the screen says to measure again
// with averages rather than "nothing to correct". Where the mode was read at all (behind the
// 48 dB/oct band-pass, seed 1, the noise left no mode to read), both name 40 or 50 Hz.
TEST_F (WithDefaultCatalogue, SubwooferModeInTheNoiseIsNamedAsHeld)
{
    for (int seed = 1; seed <= 2; ++seed)
    {
        const auto m = measureSub (subCar (6.0, seed), 35.0);
        for (const bool typed : { false, true })
        {
            const auto tHz = TargetCurves::grid();
            const auto tDb = TargetCurves::target (TargetCurves::flat, 0.0f, {}, tHz);
            const auto eq = eqFor (m, tHz, tDb, typed, nullptr);
            const auto card = cardFor (m, tHz, tDb, typed, dspBand);
            SCOPED_TRACE ((typed ? "typed, seed " : "read, seed ") + juce::String (seed) + ": card " + cardText (card.score));
            EXPECT_TRUE (names (eq.result.heldForNoiseHz, 40.0f) || names (eq.result.heldForNoiseHz, 50.0f));
            EXPECT_TRUE (namesCorrection (card.score.heldForNoise, 40.0f) || namesCorrection (card.score.heldForNoise, 50.0f));
        }
    }
}

// Beside a typed crossover under a target that rises through the sub's band (bass boost, 3 dB
// an octave; the smile), a sub that does not follow it left a tilt the mode's reading took
// for a mode of 7-9 dB whether there was one or not: a flat sub's 50 Hz was cut 4.7-4.9 dB
// and a +6 dB mode cut 8.5 dB at 45 Hz. Read beside a tilt too, no mode is cut where none is,
// and the mode is cut to leave no more than the 1.6 dB the live EQ's bands leave under such a
// target, never past it; the card cuts 40 and 50 Hz alike.
TEST_F (WithDefaultCatalogue, SubwooferBesideATypedCrossoverUnderARisingTargetIsCutForItsModeAlone)
{
    forEachSub ({ 50.0, 65.0 }, [] (const ChannelTarget::Band& band, double modeDb, int seed, double snr, const ChannelMeasurement& m)
                {
                    for (const int shape : { TargetCurves::bassBoost, TargetCurves::smile })
                    {
                        const auto tHz = TargetCurves::grid();
                        const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                        const auto eq = eqFor (m, tHz, tDb, true, nullptr, band);
                        const auto card = cardFor (m, tHz, tDb, true, band);
                        SCOPED_TRACE ("LR" + juce::String (band.hpSlope) + (modeDb > 0.0 ? ", mode, target " : ", no mode, target ")
                                      + juce::String (shape) + ", " + juce::String (snr) + " dB, seed " + juce::String (seed) + ": EQ "
                                      + advice (eq.result.gains) + " card " + cardText (card.score));
                        ASSERT_TRUE (eq.ok && card.score.valid);
                        const double left = modeDb + EqFit::graphicEqResponseDb (eq.result.gains, 45.0, fs);
                        if (modeDb > 0.0)
                        {
                            EXPECT_LE (left, 1.6) << "the mode is left standing";
                            EXPECT_GE (left, -0.5) << "cut past the mode";
                            EXPECT_TRUE (namesCorrection (card.score.corrections, 40.0f) && namesCorrection (card.score.corrections, 50.0f));
                        }
                        else
                        {
                            EXPECT_GE (deepestCut (eq.result.gains), -1.0f) << "a sub with no mode is cut";
                        }
                    }
                });
}


// Crossed only in the car's DSP and measured at 30-40 dB under a target with a bass rise, the
// sub's top lies in the noise against the target, and the noise pushes its high-pass read up
// to 35-44 Hz: the catalogue's 80 Hz top was too close to that for a band, the top was left
// open, and the sub was scored to 20 kHz at the noise's level (card 31-61, cut 12-15 dB at
// 50-100 Hz; the EQ 6 dB there). Where the side left is no surer than the one hidden, the band
// is the catalogue's: nothing is scored past the sub's band, and a sub with no mode gets no
// EQ band nor a cut deeper than the target's own rise across the band.
TEST_F (WithDefaultCatalogue, SubwooferWhoseTopTheNoiseHidesIsNotScoredIntoTheNoise)
{
    const ChannelTarget::Band lr48 { 25.0f, 80.0f, 48, 48, 0, 0 };
    for (const auto& band : { dspBand, lr48 })
        for (int seed = 1; seed <= 4; ++seed)
            for (const double snr : { 30.0, 35.0, 40.0 })
            {
                const auto m = measureSub (subCar (0.0, seed, band), snr);
                for (const int shape : { TargetCurves::bassBoost, TargetCurves::flat, TargetCurves::smile })
                {
                    const auto tHz = TargetCurves::grid();
                    const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                    const auto card = cardFor (m, tHz, tDb, false, band);
                    const auto eq = eqFor (m, tHz, tDb, false, nullptr, band);
                    SCOPED_TRACE ("LR" + juce::String (band.hpSlope) + ", target " + juce::String (shape) + ", " + juce::String (snr)
                                  + " dB, seed " + juce::String (seed) + ": card " + cardText (card.score) + " EQ " + advice (eq.result.gains));
                    ASSERT_TRUE (card.score.valid && eq.ok);
                    EXPECT_LE (card.score.hiHz, 100.0f);
                    for (const auto& c : card.score.corrections)
                        EXPECT_LE (std::abs (c.gainDb), 4.0f) << "at " << c.hz;
                    EXPECT_GE (deepestCut (eq.result.gains), -1.0f);
                }
            }
}

// Behind a 48 dB/oct Linkwitz-Riley at 25/63 Hz crossed only in the car's DSP, the band reader
// missed a +6 dB (Q 2) mode at 45 Hz at 70 dB, and the flanks read beside the driver's own
// roll-offs, which read it at 6.3-6.5 dB, fitted the curve no better than the reader's own: the
// reading was left to the reader and neither the EQ nor the card cut anything. Both cut it now;
// without the mode, neither does.
TEST_F (WithDefaultCatalogue, SubwooferModeTheBandReaderMissesBehindSteepCloseCornersIsCut)
{
    const UntypedCase lr48At63 { "LR48 25/63", { 25.0f, 63.0f, 48, 48, 0, 0 } };
    forEachUntypedFit (lr48At63, cutOnlyForItsMode (lr48At63.band, 1.0));
    for (const double modeDb : { 6.0, 0.0 })
    {
        const auto m = measureSub (subCar (modeDb, 1, lr48At63.band), 70.0);
        const auto tHz = TargetCurves::grid();
        const auto tDb = TargetCurves::target (TargetCurves::flat, 0.0f, {}, tHz);
        const auto card = cardFor (m, tHz, tDb, false, lr48At63.band);
        ASSERT_TRUE (card.score.valid);
        const bool cutsTheMode = std::any_of (card.score.corrections.begin(), card.score.corrections.end(),
                                              [] (const ChannelTarget::Correction& c)
                                              { return (c.hz == 40.0f || c.hz == 50.0f) && c.gainDb <= -3.0f; });
        EXPECT_EQ (cutsTheMode, modeDb > 0.0) << "mode " << modeDb;
    }
}

// Typed at a slope no band reader's shape stood for (18, 30, 36 or 42 dB/oct, or a Bessel of
// any), the sub's own roll-offs went unread beside the crossover: the target's flanks lay
// above the sub's, its level was read low, a sub with no mode was cut 1.0-3.3 dB at 31.5-63 Hz
// and a +6 dB (Q 2) mode at 45 Hz 2.0-4.0 dB past it. Each typed crossover is now read as its
// own sections: without the mode nothing is cut; with it, at least two thirds of it, never
// past it by more than a dB.
TEST_F (WithDefaultCatalogue, SubwooferModeIsCutBesideATypedCrossoverOfAnySlope)
{
    for (const int slope : { 18, 30, 36, 42 })
        for (int type = 0; type <= 2; ++type)
            for (const double modeDb : { 6.0, 0.0 })
                for (const auto& [seed, snr] : { std::pair<int, double> { 1, 70.0 }, std::pair<int, double> { 2, 50.0 } })
                    {
                        const ChannelTarget::Band band { 25.0f, 80.0f, slope, slope, type, type };
                        const auto m = measureSub (subCar (modeDb, seed, band), snr);
                        for (const int shape : { TargetCurves::flat, TargetCurves::harmanInCar })
                        {
                            const auto tHz = TargetCurves::grid();
                            const auto tDb = TargetCurves::target (shape, 0.0f, {}, tHz);
                            const auto eq = eqFor (m, tHz, tDb, true, nullptr, band);
                            SCOPED_TRACE (juce::String (slope) + " dB/oct type " + juce::String (type) + (modeDb > 0.0 ? ", mode" : ", no mode")
                                          + ", target " + juce::String (shape) + ", " + juce::String (snr) + " dB, seed " + juce::String (seed)
                                          + ": " + advice (eq.result.gains));
                            ASSERT_TRUE (eq.ok);
                            if (modeDb > 0.0)
                            {
                                const double leftAtMode = modeDb + EqFit::graphicEqResponseDb (eq.result.gains, 45.0, fs);
                                EXPECT_LE (leftAtMode, 2.0) << "the mode is left standing";
                                EXPECT_GE (leftAtMode, -1.0) << "cut past the mode";
                            }
                            else
                                EXPECT_GE (deepestCut (eq.result.gains), -0.05f) << "a sub on target is cut";
                        }
                    }
}
