#include "dsp/ChannelTarget.h"
#include "engine/CabinSimulator.h"
#include "panels/timealign/SimulatedSweep.h"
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
