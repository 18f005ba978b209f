#pragma once

#include "support/EngineOnCar.h"

/** The engine on the simulated car (manual clock) for a measuring panel, with a way to
    reopen the device without its inputs. */
struct CarForPanel : EngineOnCar
{
    using EngineOnCar::EngineOnCar;

    void withoutInputs()
    {
        auto setup = engine.deviceManager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    }

    /** Runs @p seconds of device time in blocks. */
    void run (double seconds) { device().pump ((int) std::ceil (seconds * sampleRate / device().getCurrentBufferSizeSamples())); }

    static void dispatch (int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};

/** One full-range speaker on output 1 at 1 m in an anechoic car with no noise, with the
    polynomial y = x + a2·x² + a3·x³ and the given rub & buzz. */
inline SimulatedCarScenario nonlinearSpeaker (double a2, double a3, double rubBuzz = 0.0)
{
    auto scenario = oneSpeaker (140);
    scenario.noiseDbfs = -300.0;
    scenario.t60Seconds = 0.0;
    auto& speaker = scenario.speakers[0];
    speaker.a2 = a2;
    speaker.a3 = a3;
    speaker.rubBuzz = rubBuzz;
    return scenario;
}
