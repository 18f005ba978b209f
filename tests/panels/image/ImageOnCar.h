#pragma once

#include "support/EngineOnCar.h"

#include <gtest/gtest.h>

/** The engine on the simulated car with the manual clock, all eight outputs and both inputs
    open (or no inputs), for the stereo-image panels. */
struct ImageOnCar
{
    explicit ImageOnCar (const SimulatedCarScenario& scenario, bool withInputs = true)
    {
        engine.deviceManager.addAudioDeviceType (
            std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, scenario));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        engine.initialise();
        EXPECT_TRUE (openEveryChannel (engine, 48000.0, withInputs).isEmpty());
    }

    ~ImageOnCar() { engine.shutdown(); }

    SimulatedCarDevice& device() { return *dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice()); }

    /** Two full-range speakers on outputs 1 and 2, nothing else: the right one @p rightLaterMs
        further away and @p rightGainDb louder; no tail, a little noise. */
    static SimulatedCarScenario pair (double rightLaterMs, double rightGainDb, int rightDriver = 5)
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.noiseDbfs = -90.0;
        for (auto& speaker : scenario.speakers)
            speaker.connected = false;
        scenario.speakers[0].connected = scenario.speakers[1].connected = true;
        scenario.speakers[0].distanceMetres = 1.0;
        scenario.speakers[1].distanceMetres = 1.0 + rightLaterMs * 0.001 * scenario.speedOfSound;
        scenario.speakers[1].gainDb = rightGainDb;
        scenario.speakers[1].driverType = rightDriver;
        return scenario;
    }

    AudioEngine engine;
};
