#pragma once

#include "support/EngineOnCar.h"
#include "support/MessagePump.h"

#include <chrono>
#include <thread>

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

    /** Pumps the device, letting the panel's transfer-function analyser keep up, until the
        panel's timer has analysed @p results new results; the last one runs the slow
        analyses too (STI and bands come once in fifteen). */
    template <typename Panel>
    void analyseResults (Panel& panel, int results)
    {
        auto& tf = *panel.analyser;
        for (int done = 0, round = 0; done < results && round < 4000; ++round)
        {
            const auto before = tf.framesAnalysed.load();
            device().pump (16);
            for (int wait = 0; wait < 20000 && tf.framesAnalysed.load() == before && ! tf.hasNewResult.load(); ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
            if (tf.hasNewResult.load())
            {
                if (++done == results)
                    panel.tickCount = 14;
                panel.timerCallback();
            }
        }
    }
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
