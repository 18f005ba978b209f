#include "dsp/ChannelTarget.h"
#include "engine/CabinSimulator.h"
#include "support/SimulatedSweep.h"
#include "support/AdviceInBand.h"
#include "support/DefaultCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

// Every driver of the default simulated car, measured by sweep as the time-alignment panel
// measures it: the band read from the measurement is the driver's own, and nothing the
// score advises lies outside it or beyond what a boost or the virtual DSP should take.
TEST_F (WithDefaultCatalogue, ChannelTargetReadsEachDriversBandOnTheCar)
{
    const auto car = SimulatedCarScenario::defaultCar();
    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
    {
        const auto& speaker = car.speakers[(size_t) output];
        SCOPED_TRACE (speaker.name);
        const auto run = SimulatedSweep::record (car, output);
        const auto result = SweepAnalysis::analyse (run.input);
        ASSERT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement ("x", {}, 0xffffffff, result.detail);

        ChannelTarget::Band band;
        ASSERT_TRUE (ChannelTarget::detectPassband (m.magDb, m.sampleRate, band));
        const auto truth = CabinSimulator::driverBand (speaker.driverType);
        const auto near = [] (float found, double corner) {
            return corner <= 0.0 ? found == 0.0f : found > 0.0f && std::abs (std::log2 (found / corner)) <= 1.0 / 3.0;
        };
        EXPECT_TRUE (near (band.hpHz, truth.highPass)) << band.hpHz << " vs " << truth.highPass;
        EXPECT_TRUE (near (band.lpHz, truth.lowPass)) << band.lpHz << " vs " << truth.lowPass;

        std::vector<float> tf, td;
        ChannelTarget::simulateDriver ({}, {}, band, {}, m.sampleRate, tf, td);
        const auto score = ChannelTarget::scoreAgainstTarget (m.magDb, m.sampleRate, tf, td, band);
        ASSERT_TRUE (score.valid);
        expectAdviceInsideDriverBand (score, speaker.driverType);
    }
}

// Advice followed in the car's DSP (each correction a peaking band at the frequency, gain
// and Q it names) and measured again clears: a band advised again the same way has shrunk
// to at most half, up to the top third of an octave, where a band at the usual Q once
// moved nothing and its cut was advised again after every round. The score never falls.
TEST_F (WithDefaultCatalogue, ChannelTargetAdviceFollowedClearsOnTheCar)
{
    // Each output plays its own speaker, as one soloed in the virtual DSP does.
    auto car = SimulatedCarScenario::defaultCar();
    car.noiseDbfs = -200.0;
    // A front speaker, the sub and a tweeter behind the crossovers an installer enters.
    const struct { int output; double hp, lp; } channels[] = { { 0, 80.0, 2500.0 }, { 4, 0.0, 80.0 }, { 6, 3000.0, 0.0 } };
    for (const auto& [output, hp, lp] : channels)
    {
        auto& speaker = car.speakers[(size_t) output];
        SCOPED_TRACE (speaker.name);
        speaker.dsp.hpfHz = hp;
        speaker.dsp.lpfHz = lp;

        const auto scoreNow = [&]
        {
            const auto result = SweepAnalysis::analyse (SimulatedSweep::record (car, output).input);
            const auto m = SweepAnalysis::buildChannelMeasurement ("x", {}, 0xffffffff, result.detail);
            ChannelTarget::Band band;
            band.hpHz = (float) speaker.dsp.hpfHz;
            band.lpHz = (float) speaker.dsp.lpfHz;
            ChannelTarget::fillOpenSides (band, m.magDb, m.sampleRate, {}, {});
            std::vector<float> tf, td;
            ChannelTarget::simulateDriver ({}, {}, band, {}, m.sampleRate, tf, td);
            return ChannelTarget::scoreAgainstTarget (m.magDb, m.sampleRate, tf, td, band);
        };

        auto score = scoreNow();
        ASSERT_TRUE (score.valid);
        for (int round = 0; round < 3 && ! score.corrections.empty(); ++round)
        {
            for (const auto& c : score.corrections)
                speaker.dsp.eq.push_back ({ c.hz, c.gainDb, c.q });
            const auto next = scoreNow();
            EXPECT_GE (next.score, score.score - 0.5f) << "round " << round;
            for (const auto& again : next.corrections)
                for (const auto& before : score.corrections)
                {
                    if (again.hz == before.hz && again.gainDb * before.gainDb > 0.0f)
                    {
                        EXPECT_LE (std::abs (again.gainDb), 0.5f * std::abs (before.gainDb) + 0.25f)
                            << again.hz << " Hz advised " << before.gainDb << " then " << again.gainDb;
                    }
                }
            score = next;
        }
    }
}
