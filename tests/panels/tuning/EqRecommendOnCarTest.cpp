#include "dsp/EqRecommend.h"

#include "dsp/Biquad.h"
#include "engine/CabinSimulator.h"
#include "panels/setup/VirtualCarDspEditor.h"
#include "support/CarCrossovers.h"
#include "support/SimulatedSweep.h"
#include "dsp/ChannelTargetScoring.h"
#include "support/DefaultCatalogue.h"
#include "dsp/RbjCookbook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The crossovers an installer enters on the built-in car (fourth-order Linkwitz-Riley):
    // the sub low-passed, the rear woofers high-passed and left to roll off by themselves.
    const CarCrossovers::Entry crossovers[] = { { "fl_mw", 80.0, 2500.0 }, { "fr_mw", 80.0, 2500.0 }, { "rl_wf", 80.0, 0.0 },
                                     { "rr_wf", 80.0, 0.0 },    { "sub_c", 0.0, 80.0 },    { "ce_wf", 300.0, 5000.0 },
                                     { "fl_tw", 3000.0, 0.0 },  { "fr_tw", 3000.0, 0.0 } };

    EqRecommend::Measured measure (const SimulatedCarScenario& car, int output)
    {
        const auto run = SimulatedSweep::record (car, output);
        const auto result = SweepAnalysis::analyse (run.input);
        EXPECT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement (car.speakers[(size_t) output].channel, {}, 0xffffffff, result.detail);
        return { m.id, m.id, m.magDb, m.sampleRate };
    }

    /** The EQ recommendation for one speaker as its panel computes it with its defaults. */
    struct Recommended
    {
        bool ok = false;
        EqRecommend::Measured measured;
        ChannelTarget::Band band;
        EqFit::Result fit;
    };

    Recommended recommendForSpeaker (const SimulatedCarScenario& car, int output, const EqRecommend::CrossoverBand& crossover,
                                     const std::vector<float>& targetHz, const std::vector<float>& targetDb)
    {
        Recommended r;
        const auto& channel = car.speakers[(size_t) output].channel;
        const std::vector<EqRecommend::Measured> measured { measure (car, output) };
        r.measured = measured[0];
        const EqRecommend::Source source { channel, juce::StringArray (channel) };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        auto hz = targetHz, db = targetDb;
        std::vector<float> measHz, measDb;
        if (! EqRecommend::sourceBand (measured, source, crossover, hz, db, r.band)
            || ! (EqRecommend::boundToBand (r.band, options, hz, db), EqRecommend::gatherMeasured (measured, source, measHz, measDb)))
            return r;
        r.fit = EqFit::recommend (measHz, measDb, hz, db, options, nullptr);
        r.ok = true;
        return r;
    }

    ChannelTarget::Band bandOf (const SimulatedCarScenario::OutputDsp& dsp)
    {
        ChannelTarget::Band band;
        band.hpHz = (float) dsp.hpfHz;
        band.lpHz = (float) dsp.lpfHz;
        return band;
    }

    // The channel-target score of a measurement, as that screen scores it by sweep.
    float channelTargetScore (const EqRecommend::Measured& m, ChannelTarget::Band band, const std::vector<float>& hz,
                              const std::vector<float>& db)
    {
        ChannelTarget::fillOpenSides (band, m.magnitudeDb, m.sampleRate, hz, db);
        std::vector<float> tf, td;
        ChannelTarget::simulateDriver (hz, db, band, {}, m.sampleRate, tf, td);
        return ChannelTarget::scoreAgainstTarget (m.magnitudeDb, m.sampleRate, tf, td, band).score;
    }
}

// With the crossovers entered, each channel's recommendation keeps to what the channel
// plays: no boost beyond a corner of its crossover or of its driver, no crossover slope taken
// for a narrow dip, and no more bands than a channel of the virtual DSP holds. Entered there
// (31-band graphic EQ sections at Q 1.41) and measured again, no channel-target score falls.
TEST_F (WithDefaultCatalogue, EqRecommendationKeepsToEachChannelsBandOnTheCar)
{
    // Each output plays its own speaker, as one soloed in the virtual DSP does.
    auto car = CarCrossovers::defaultCarWith (crossovers);
    car.noiseDbfs = -200.0;

    std::vector<float> targetHz, targetDb;
    EqRecommend::generatedTarget (EqRecommend::harmanId, targetHz, targetDb);
    const auto crossoverBand = [&car] (const juce::String& key, ChannelTarget::Band& band)
    {
        for (const auto& speaker : car.speakers)
            if (speaker.channel == key)
            {
                band = bandOf (speaker.dsp);
                return true;
            }
        return false;
    };

    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
    {
        auto& speaker = car.speakers[(size_t) output];
        SCOPED_TRACE (speaker.channel);
        const auto recommended = recommendForSpeaker (car, output, crossoverBand, targetHz, targetDb);
        ASSERT_TRUE (recommended.ok);
        const auto& fit = recommended.fit;

        // Where the channel plays: inside its crossover and inside its driver.
        const auto driver = CabinSimulator::driverBand (speaker.driverType);
        const double lowest = std::max (speaker.dsp.hpfHz, driver.highPass);
        const double highest = std::min (speaker.dsp.lpfHz > 0.0 ? speaker.dsp.lpfHz : 1.0e9,
                                          driver.lowPass > 0.0 ? driver.lowPass : 1.0e9);
        EXPECT_LE (fit.activeBands, VirtualCarDspEditor::numBands);
        int used = 0;
        for (int b = 0; b < EqFit::numBands; ++b)
        {
            const float centre = isoThirdOctaveCentres()[(size_t) b];
            if (std::abs (fit.gains[b]) >= 0.05f)
                ++used;
            if (fit.gains[b] > 0.0f)
            {
                EXPECT_GE (centre, lowest) << "boost " << fit.gains[b];
                EXPECT_LE (centre, highest) << "boost " << fit.gains[b];
            }
        }
        EXPECT_LE (used, VirtualCarDspEditor::numBands);
        for (const auto& dip : fit.narrowDips)
        {
            EXPECT_GE (dip.hz, lowest);
            EXPECT_LE (dip.hz, highest);
        }

        const float before = channelTargetScore (recommended.measured, bandOf (speaker.dsp), targetHz, targetDb);
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (fit.gains[b]) >= 0.05f)
                speaker.dsp.eq.push_back ({ isoThirdOctaveCentres()[(size_t) b], fit.gains[b], (float) EqFit::defaultQ() });
        const float after = channelTargetScore (measure (car, output), bandOf (speaker.dsp), targetHz, targetDb);
        EXPECT_GE (after, before - 0.5f);
    }
}

namespace
{
    // The -3 dB points of a speaker of the car, its DSP's crossover (fourth-order
    // Linkwitz-Riley: two Butterworth sections) in front of its driver's own second-order
    // roll-off, from the cookbook's sections; 0 where a side stays open.
    void trueCorners (const SimulatedCarScenario::Speaker& speaker, double& hp, double& lp)
    {
        const double fs = 48000.0;
        const auto driver = CabinSimulator::driverBand (speaker.driverType);
        const auto level = [&] (double f)
        {
            double db = 0.0;
            if (speaker.dsp.hpfHz > 0.0)
                db += 2.0 * RbjCookbook::butterworth (speaker.dsp.hpfHz, true, fs).db (f, fs);
            if (speaker.dsp.lpfHz > 0.0)
                db += 2.0 * RbjCookbook::butterworth (speaker.dsp.lpfHz, false, fs).db (f, fs);
            if (driver.highPass > 0.0)
                db += RbjCookbook::butterworth (driver.highPass, true, fs).db (f, fs);
            if (driver.lowPass > 0.0)
                db += RbjCookbook::butterworth (driver.lowPass, false, fs).db (f, fs);
            return db;
        };
        double top = -1.0e9;
        for (double f = 10.0; f < 22000.0; f *= 1.001)
            top = std::max (top, level (f));
        hp = lp = 0.0;
        for (double f = 10.0; f < 22000.0; f *= 1.001)
            if (level (f) >= top - 3.0)
            {
                if (hp == 0.0)
                    hp = f;
                lp = f;
            }
        if (hp < 15.0)
            hp = 0.0;
        if (lp > 19000.0)
            lp = 0.0;
    }
}

// The manual path: the crossovers sit only in the car's DSP, none on the crossover screen, so
// every band is read from the sweep. Whatever the EQ recommendation (defaults) and the channel
// target advise lies inside the band read, boosts none on a slope (within a third of an octave
// inside a true corner of the car) and none past the screen's own limit, and no band the EQ
// fit holds at its boost limit stands on a slope.
TEST_F (WithDefaultCatalogue, AdviceOnTheManualPathStaysOffTheCrossoverSlopes)
{
    struct Crossover
    {
        const char* key;
        double hp, lp;
    };
    // As an installer sets the car, and as the first user who found boosts on the slopes did:
    // the front pair split near 2 kHz, the rears and the sub left to their own tops.
    const std::vector<std::vector<Crossover>> sets {
        { { "fl_tw", 2500.0, 0.0 }, { "fl_mw", 70.0, 2500.0 }, { "rl_wf", 60.0, 1500.0 }, { "sub_c", 25.0, 80.0 }, { "ce_wf", 300.0, 5000.0 } },
        { { "fl_tw", 2000.0, 0.0 }, { "fl_mw", 70.0, 2000.0 }, { "rl_wf", 60.0, 0.0 }, { "sub_c", 0.0, 0.0 } },
    };
    std::vector<float> targetHz, targetDb;
    EqRecommend::generatedTarget (EqRecommend::harmanId, targetHz, targetDb);
    const double third = std::pow (2.0, 1.0 / 3.0);

    for (const auto& set : sets)
    {
        auto car = SimulatedCarScenario::defaultCar();
        car.noiseDbfs = -200.0;
        const auto named = SimulatedCarScenario::builtInCar();
        for (size_t i = 0; i < car.speakers.size(); ++i)
            car.speakers[i].channel = named.speakers[i].channel;
        for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
        {
            auto& speaker = car.speakers[(size_t) output];
            const Crossover* x = nullptr;
            for (const auto& c : set)
                if (speaker.channel == c.key)
                    x = &c;
            if (x == nullptr)
                continue;
            speaker.dsp.hpfHz = x->hp;
            speaker.dsp.lpfHz = x->lp;
            SCOPED_TRACE (speaker.channel + " HP " + juce::String (x->hp) + " LP " + juce::String (x->lp));
            double trueHp = 0.0, trueLp = 0.0;
            trueCorners (speaker, trueHp, trueLp);
            const auto onSlope = [&] (float hz)
            {
                return (trueHp > 0.0 && hz < trueHp * third * 0.99) || (trueLp > 0.0 && hz > trueLp / third * 1.01);
            };

            const auto recommended = recommendForSpeaker (car, output, {}, targetHz, targetDb);
            ASSERT_TRUE (recommended.ok);
            const auto& fit = recommended.fit;
            const auto& band = recommended.band;
            juce::String advised;
            for (int b = 0; b < EqFit::numBands; ++b)
                if (std::abs (fit.gains[b]) >= 0.05f)
                    advised << isoThirdOctaveCentres()[(size_t) b] << " Hz " << fit.gains[b] << " dB, ";
            SCOPED_TRACE ("read HP " + juce::String (band.hpHz) + " LP " + juce::String (band.lpHz) + ", true HP "
                          + juce::String (trueHp) + " LP " + juce::String (trueLp) + "; EQ " + advised);
            for (int b = 0; b < EqFit::numBands; ++b)
            {
                const float centre = isoThirdOctaveCentres()[(size_t) b];
                if (std::abs (fit.gains[b]) < 0.05f)
                    continue;
                EXPECT_TRUE (band.hpHz <= 0.0f || centre >= band.hpHz) << centre;
                EXPECT_TRUE (band.lpHz <= 0.0f || centre <= band.lpHz) << centre;
                if (fit.gains[b] > 0.0f)
                {
                    EXPECT_FALSE (onSlope (centre)) << centre << " Hz +" << fit.gains[b];
                    EXPECT_LE (fit.gains[b], EqFit::Options().maxBoostDb);
                }
            }

            // The channel target of the same sweep, as its screen scores it.
            ChannelTargetScoring::State state;
            state.rows = { { speaker.channel, speaker.channel, 0xffffffff, output } };
            state.selection = { speaker.channel };
            ChannelTargetScoring::Measured m;
            m.key = speaker.channel;
            m.magnitudeDb = recommended.measured.magnitudeDb;
            m.sampleRate = recommended.measured.sampleRate;
            state.measured = { m };
            state.targetFreqs = targetHz;
            state.targetDb = targetDb;
            const auto outcome = ChannelTargetScoring::evaluate (state, false);
            ASSERT_TRUE (outcome.score.valid);
            for (const auto& c : outcome.score.corrections)
            {
                EXPECT_TRUE (outcome.band.hpHz <= 0.0f || c.hz >= outcome.band.hpHz) << c.hz;
                EXPECT_TRUE (outcome.band.lpHz <= 0.0f || c.hz <= outcome.band.lpHz) << c.hz;
                EXPECT_LE (c.gainDb, ChannelTarget::maxBoostDb) << c.hz;
                if (c.gainDb > 0.0f)
                {
                    EXPECT_FALSE (onSlope (c.hz)) << "channel target " << c.hz << " Hz +" << c.gainDb;
                }
            }
        }
    }
}
