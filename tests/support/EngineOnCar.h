#pragma once

#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

/** Records the two inputs of the simulated car: the microphone and the loopback of
    output 1, which is exactly what the engine played. Writes silence, as a second
    callback on a device manager must. */
struct InputRecorder final : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int n, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOuts; ++c)
            if (outs[c] != nullptr)
                std::fill (outs[c], outs[c] + n, 0.0f);
        if (numIns > 0)
            mic.insert (mic.end(), ins[0], ins[0] + n);
        if (numIns > 1)
            loopback.insert (loopback.end(), ins[1], ins[1] + n);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    void clear() { mic.clear(); loopback.clear(); }

    std::vector<float> mic, loopback;
};

/** A car in which only output 1 drives a speaker, a whole number of samples from the
    microphone: no cabin tail, no noise. */
inline SimulatedCarScenario oneSpeaker (int acousticSamples, bool inverted = false, double gainDb = 0.0)
{
    auto scenario = SimulatedCarScenario::anechoic();
    for (auto& speaker : scenario.speakers)
        speaker.connected = false;
    auto& speaker = scenario.speakers[0];
    speaker.connected = true;
    speaker.distanceMetres = acousticSamples * scenario.speedOfSound / 48000.0;
    speaker.inverted = inverted;
    speaker.gainDb = gainDb;
    return scenario;
}

/** Opens the simulated car at @p rate with all eight outputs and, unless @p withInputs is
    false, both inputs; empty on success, else the device manager's error. */
inline juce::String openEveryChannel (AudioEngine& engine, double rate, bool withInputs = true)
{
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.sampleRate = rate;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, SimulatedCarScenario::numOutputs, true);
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    if (withInputs)
        setup.inputChannels.setRange (0, SimulatedCarScenario::numInputs, true);
    return engine.deviceManager.setAudioDeviceSetup (setup, true);
}

/** The engine opened on the simulated car with the manual clock. */
struct EngineOnCar
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit EngineOnCar (const SimulatedCarScenario& scenario)
    {
        engine.deviceManager.addAudioDeviceType (
            std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, scenario));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        EXPECT_EQ (engine.initialise(), juce::String());
        engine.deviceManager.addAudioCallback (&recorder);
    }

    ~EngineOnCar()
    {
        engine.deviceManager.removeAudioCallback (&recorder);
    }

    SimulatedCarDevice& device()
    {
        return *dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice());
    }

    int roundTrip() { return device().getCabin().latencySamples(); }

    /** Runs the device until the engine's transfer function publishes; bounded, never timed. */
    TransferFunctionAnalyser::Snapshot measureTransferFunction()
    {
        auto& tf = *engine.tfAnalyser;
        for (int round = 0; round < 400 && ! tf.hasNewResult.load(); ++round)
        {
            // Let the worker finish a frame before the next blocks, however loaded the machine.
            const auto before = tf.framesAnalysed.load();
            device().pump (16);
            for (int wait = 0; wait < 20000 && tf.framesAnalysed.load() == before && ! tf.hasNewResult.load(); ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
        EXPECT_TRUE (tf.hasNewResult.load());
        return tf.getResult();
    }

    AudioEngine engine;
    InputRecorder recorder;
};

