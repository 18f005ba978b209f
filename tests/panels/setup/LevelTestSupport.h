#pragma once

#include "support/EngineOnCar.h"

#include <cmath>
#include <vector>

/** A 1 kHz sine of a given RMS on output 1 of the car, beside whatever else plays: an
    acoustic calibrator held on the microphone when only that speaker is connected at 0 dB. */
struct ToneOnFirstOutput final : public juce::AudioIODeviceCallback
{
    explicit ToneOnFirstOutput (double rmsDbfs) : amplitude (std::sqrt (2.0) * std::pow (10.0, rmsDbfs / 20.0)) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outs, int numOuts, int n,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOuts; ++c)
            if (outs[c] != nullptr)
                for (int i = 0; i < n; ++i)
                    outs[c][i] = c == 0 ? (float) (amplitude * std::sin (phase + i * step)) : 0.0f;
        phase = std::fmod (phase + n * step, juce::MathConstants<double>::twoPi);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const double amplitude;
    const double step = juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
    double phase = 0.0;
};

/** RMS in dBFS of the last @p count samples. */
inline double tailRmsDb (const std::vector<float>& samples, size_t count)
{
    count = std::min (count, samples.size());
    double sum = 0.0;
    for (size_t i = samples.size() - count; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, count) + 1e-30);
}

/** Opens all eight outputs of the car (the engine opens two), so that each speaker can be
    played on its own. */
inline void openEveryOutput (EngineOnCar& car)
{
    auto setup = car.engine.deviceManager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, SimulatedCarScenario::numOutputs, true);
    ASSERT_TRUE (car.engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_EQ (car.device().getActiveOutputChannels().countNumberOfSetBits(), SimulatedCarScenario::numOutputs);
}

/** Six midrange speakers at one distance on outputs 1 to 6, each at its own gain; the
    other outputs go nowhere. Pink noise read over half a second wanders by tenths of a dB
    through its lowest octaves: one shared band above them keeps every reading as steady
    as a real speaker's, and leaves the gains the only difference between speakers. */
inline SimulatedCarScenario sixMidranges (const double (&gainsDb)[6])
{
    auto scenario = SimulatedCarScenario::anechoic();
    for (size_t i = 0; i < scenario.speakers.size(); ++i)
    {
        scenario.speakers[i].connected = i < 6;
        scenario.speakers[i].gainDb = i < 6 ? gainsDb[i] : 0.0;
        scenario.speakers[i].driverType = 1;
    }
    return scenario;
}
