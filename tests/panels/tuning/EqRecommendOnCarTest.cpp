#include "panels/tuning/EqRecommend.h"

#include "dsp/Biquad.h"
#include "engine/CabinSimulator.h"
#include "panels/setup/VirtualCarDspEditor.h"
#include "panels/timealign/SimulatedSweep.h"
#include "support/DefaultCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Crossover
    {
        const char* key;
        double hp, lp;
    };

    // The crossovers an installer enters on the built-in car (fourth-order Linkwitz-Riley):
    // the sub low-passed, the rear woofers high-passed and left to roll off by themselves.
    const Crossover crossovers[] = { { "fl_mw", 80.0, 2500.0 }, { "fr_mw", 80.0, 2500.0 }, { "rl_wf", 80.0, 0.0 },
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
    auto car = SimulatedCarScenario::defaultCar();
    car.noiseDbfs = -200.0;
    const auto named = SimulatedCarScenario::builtInCar();
    for (size_t i = 0; i < car.speakers.size(); ++i)
        car.speakers[i].channel = named.speakers[i].channel;
    for (auto& speaker : car.speakers)
    {
        for (const auto& x : crossovers)
            if (speaker.channel == x.key)
            {
                speaker.dsp.hpfHz = x.hp;
                speaker.dsp.lpfHz = x.lp;
            }
    }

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
        const std::vector<EqRecommend::Measured> measured { measure (car, output) };
        const EqRecommend::Source source { speaker.channel, juce::StringArray (speaker.channel) };

        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        auto hz = targetHz, db = targetDb;
        ChannelTarget::Band band;
        ASSERT_TRUE (EqRecommend::sourceBand (measured, source, crossoverBand, hz, db, band));
        EqRecommend::boundToBand (band, options, hz, db);
        std::vector<float> measHz, measDb;
        ASSERT_TRUE (EqRecommend::gatherMeasured (measured, source, measHz, measDb));
        const auto fit = EqFit::recommend (measHz, measDb, hz, db, options, nullptr);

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

        const float before = channelTargetScore (measured[0], bandOf (speaker.dsp), targetHz, targetDb);
        for (int b = 0; b < EqFit::numBands; ++b)
            if (std::abs (fit.gains[b]) >= 0.05f)
                speaker.dsp.eq.push_back ({ isoThirdOctaveCentres()[(size_t) b], fit.gains[b], (float) EqFit::defaultQ() });
        const float after = channelTargetScore (measure (car, output), bandOf (speaker.dsp), targetHz, targetDb);
        EXPECT_GE (after, before - 0.5f);
    }
}
