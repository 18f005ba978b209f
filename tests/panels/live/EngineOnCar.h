#pragma once

#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"

/** The engine opened on the simulated car with the manual clock: nothing plays until
    pump() is called, so panel tests run as fast as the CPU allows. */
struct EngineOnCar
{
    explicit EngineOnCar (const SimulatedCarScenario& scenario = SimulatedCarScenario::anechoic())
    {
        engine.deviceManager.addAudioDeviceType (
            std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, scenario));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        engine.initialise();
    }

    ~EngineOnCar() { engine.shutdown(); }

    SimulatedCarDevice& device()
    {
        return *dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice());
    }

    /** Only output 1 reaches the microphone, 1 m away, with no cabin tail and no noise. */
    static SimulatedCarScenario oneSpeaker()
    {
        auto scenario = SimulatedCarScenario::anechoic();
        for (auto& speaker : scenario.speakers)
            speaker.connected = false;
        scenario.speakers[0].connected = true;
        return scenario;
    }

    AudioEngine engine;
};
