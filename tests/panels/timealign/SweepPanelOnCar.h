#pragma once

#include "support/EngineOnCar.h"
#include "support/MessagePump.h"

#include "panels/timealign/SweepPanel.h"

#include "engine/SimulatedCarDevice.h"

#include <gtest/gtest.h>

/** The engine on the simulated car with the manual clock, all eight outputs open, and a
    panel that knows one channel per output ("out1" … "out8", assigned in order). */
struct PanelOnCar
{
    explicit PanelOnCar (const SimulatedCarScenario& s, double rate = 48000.0, bool withInputs = true)
        : scenario (s)
    {
        engine.deviceManager.addAudioDeviceType (
            std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, scenario));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        engine.initialise();
        openDevice (rate, withInputs);

        panel = std::make_unique<SweepPanel> (engine);
        panel->channels.clear();
        panel->enabledChannels.clear();
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        {
            panel->channels.push_back ({ key (i), scenario.speakers[(size_t) i].name, 0xff00ff00 });
            panel->outputAssignments[key (i)] = i;
            panel->enabledChannels.insert (key (i));
        }
    }

    ~PanelOnCar()
    {
        panel.reset();
        engine.shutdown();
    }

    void openDevice (double rate, bool withInputs = true)
    {
        ASSERT_TRUE (openEveryChannel (engine, rate, withInputs).isEmpty());
    }

    static juce::String key (int output) { return "out" + juce::String (output + 1); }

    SimulatedCarDevice& device() { return *dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice()); }

    static void dispatch (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Pumps the device while the panel records and delivers what it posts, through an
        averaging run's and a sequence's pauses, until it is idle or waits for the user. */
    void run()
    {
        for (int round = 0; round < 20000; ++round)
        {
            if (panel->recording.load())
                device().pump (4);
            else if (panel->isBusy())
                dispatch (2);
            else if (panel->averageCount > 0)
                dispatch (20);
            else if (panel->sequenceRunning && ! panel->waitingForContinue)
                dispatch (2);
            else
                break;
        }
    }

    void measure (int output)
    {
        panel->measureChannel (key (output));
        run();
    }

    /** Pumps until the recording has ended, leaving its hand-over to the message thread undelivered. */
    void recordOnly()
    {
        for (int round = 0; round < 20000 && panel->recording.load(); ++round)
            device().pump (1);
    }

    double roundTripMs() const
    {
        auto* d = engine.deviceManager.getCurrentAudioDevice();
        return (d->getInputLatencyInSamples() + d->getOutputLatencyInSamples()) * 1000.0 / d->getCurrentSampleRate();
    }

    SimulatedCarScenario scenario;
    AudioEngine engine;
    std::unique_ptr<SweepPanel> panel;
};
