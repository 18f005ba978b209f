#include "dsp/LogSweep.h"
#include "dsp/SweepAnalysis.h"
#include "engine/CabinSimulator.h"
#include "engine/SimulatedCarDevice.h"
#include "support/AllocationCounter.h"
#include "support/EngineOnCar.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

// The simulated car is as noisy as a real one: a quiet parked car's background by default,
// an idling engine's when the car's DSP window says so. Its figures are the ones the README
// gives for the time-alignment table.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int block = 512;

    using Background = SimulatedCarScenario::Background;

    /** What the microphone hears of @p car for @p length samples while the program plays
        nothing. */
    std::vector<float> listen (const SimulatedCarScenario& car, int length)
    {
        CabinSimulator cabin;
        cabin.prepare (car, fs, block);
        std::vector<float> mic ((size_t) (length + block - 1) / block * block), loop (mic.size());
        std::vector<std::vector<float>> outs (SimulatedCarScenario::numOutputs, std::vector<float> ((size_t) block, 0.0f));
        std::vector<const float*> ptrs;
        for (auto& o : outs)
            ptrs.push_back (o.data());
        for (size_t start = 0; start < mic.size(); start += block)
        {
            cabin.renderInputs (mic.data() + start, loop.data() + start, block);
            cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
        }
        return mic;
    }

    double rmsDb (const std::vector<float>& x, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return 10.0 * std::log10 (sum / (double) (x.size() - from));
    }

    /** Power per 0.73 Hz bin of @p x (Hann-windowed, averaged over half-overlapping frames). */
    std::vector<double> powerSpectrum (const std::vector<float>& x)
    {
        constexpr int order = 16, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power (size / 2, 0.0);
        std::vector<float> frame (2 * size);
        for (size_t start = 0; start + size <= x.size(); start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int k = 0; k < size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
        }
        return power;
    }

    double bandPower (const std::vector<double>& power, double fromHz, double toHz)
    {
        const double bin = fs / (2.0 * (double) power.size());
        double sum = 0.0;
        for (auto k = (size_t) std::ceil (fromHz / bin); k < power.size() && (double) k * bin < toHz; ++k)
            sum += power[k];
        return sum;
    }

    /** The time-alignment table's SNR of every speaker of @p car: the sequence's recording
        (0.3 s of silence, a 1 s sweep at 0.7 of full scale on outputs 1 and 2 with only that
        speaker on in the car's DSP, 0.5 s of tail) through the program's own analysis. */
    std::map<juce::String, float> tableSnr (const SimulatedCarScenario& car)
    {
        const LogSweep sweep (fs, 1000, 20.0, 20000.0);
        const int preRoll = (int) (0.3 * fs), length = preRoll + (int) sweep.sweep.size() + (int) (0.5 * fs);
        std::map<juce::String, float> snr;
        for (int speaker = 0; speaker < SimulatedCarScenario::numOutputs; ++speaker)
        {
            CabinSimulator cabin;
            cabin.prepare (car, fs, block);
            for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
            {
                auto dsp = car.speakers[(size_t) i].dsp;
                dsp.on = i == speaker;
                cabin.setOutputDsp (i, dsp);
            }
            const int total = (length + block - 1) / block * block;
            std::vector<float> mic ((size_t) total), loop ((size_t) total), out ((size_t) block), silent ((size_t) block, 0.0f);
            std::vector<const float*> ptrs (SimulatedCarScenario::numOutputs, silent.data());
            ptrs[0] = ptrs[1] = out.data();
            for (int start = 0; start < total; start += block)
            {
                cabin.renderInputs (mic.data() + start, loop.data() + start, block);
                for (int i = 0; i < block; ++i)
                {
                    const int t = start + i - preRoll;
                    out[(size_t) i] = t >= 0 && t < (int) sweep.sweep.size() ? 0.7f * sweep.sweep[(size_t) t] : 0.0f;
                }
                cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
            }

            SweepAnalysis::Input input;
            input.recording = mic;
            input.preRollSamples = preRoll;
            input.sweep = &sweep;
            input.latency.outputLatencySamples = cabin.latencySamples();
            const auto result = SweepAnalysis::analyse (input);
            snr[car.speakers[(size_t) speaker].channel] = result.snrDb;
        }
        return snr;
    }
}

// The engine's noise sits at the level set for it, most of it below 200 Hz, with its firing
// tone (26.7 Hz) standing out of the rumble beside it, as an idling engine sounds.
TEST (CarBackground, EngineNoiseIsLowAndAtItsSetLevel)
{
    auto car = SimulatedCarScenario::anechoic();
    car.engineNoiseDbfs = -30.0;
    car.background = Background::engineIdling;
    EXPECT_NEAR (rmsDb (listen (car, (int) (8 * fs)), (size_t) fs), -30.0, 0.5);
    for (const double rate : { 44100.0, 96000.0 })
    {
        // Unit RMS at every rate the car runs at.
        EngineNoise engine;
        engine.prepare (rate, 3);
        std::vector<float> x ((size_t) (8 * rate));
        for (auto& v : x)
            v = (float) engine.next();
        EXPECT_NEAR (rmsDb (x, (size_t) rate), 0.0, 0.5) << rate;
    }

    const auto power = powerSpectrum (listen (car, (int) (8 * fs)));
    const double total = bandPower (power, 0.0, 0.5 * fs);
    // Pink noise holds some 40 % of its power below 200 Hz and as much in every octave.
    EXPECT_GT (bandPower (power, 0.0, 200.0) / total, 0.7);
    EXPECT_GT (10.0 * std::log10 (bandPower (power, 35.0, 70.0) / bandPower (power, 1400.0, 2800.0)), 5.0);
    // The firing tone against as wide a stretch of rumble between it and its second harmonic.
    EXPECT_GT (10.0 * std::log10 (bandPower (power, 24.0, 29.5) / bandPower (power, 36.0, 41.5)), 6.0);

    // A parked car has none of it: the silent car stays silent.
    car.background = Background::parked;
    const auto parked = listen (car, block * 8);
    EXPECT_EQ (*std::max_element (parked.begin(), parked.end()), 0.0f);
}

// The figures on the time-alignment table: a quiet parked car gives the speakers some 90-100 dB
// (the subwoofer, whose impulse is long and low, 75); the idling engine brings them to 35-48 dB.
TEST (CarBackground, TableSnrOfAParkedAndAnIdlingCar)
{
    auto car = SimulatedCarScenario::builtInCar();
    std::map<juce::String, float> parked, idling;
    parked = tableSnr (car);
    car.background = Background::engineIdling;
    idling = tableSnr (car);
    for (const auto& [channel, snr] : parked)
    {
        std::printf ("table SNR %-6s parked %5.1f dB, engine idling %5.1f dB\n", channel.toRawUTF8(), snr, idling[channel]);
        if (channel == "sub_c")
            continue;
        EXPECT_GE (snr, 87.0f) << channel;
        EXPECT_LE (snr, 104.0f) << channel;
        EXPECT_GE (idling[channel], 33.0f) << channel;
        EXPECT_LE (idling[channel], 50.0f) << channel;
    }
}

// The car's DSP window switches the noise on the running car: the clock takes it at its next
// block without allocating, the noise goes on where it was, and the parked car's noise is
// the scenario's.
TEST (CarBackground, DeviceTakesTheBackgroundAtItsNextBlock)
{
    auto car = SimulatedCarScenario::builtInCar();
    EngineOnCar rig (car);
    auto& device = rig.device();
    ASSERT_EQ (device.getBackground(), Background::parked);

    rig.recorder.mic.reserve (500 * EngineOnCar::blockSize);
    rig.recorder.loopback.reserve (500 * EngineOnCar::blockSize);
    const auto run = [&] (int blocks)
    {
        rig.recorder.clear();
        AllocationCounter::start();
        device.pump (blocks);
        EXPECT_EQ (AllocationCounter::stop(), 0);
        return rmsDb (rig.recorder.mic);
    };
    device.pump (8);   // the engine's first blocks may still set things up
    EXPECT_NEAR (run (200), car.noiseDbfs, 0.5);

    device.setBackground (Background::engineIdling);
    EXPECT_EQ (device.getBackground(), Background::engineIdling);
    const double both = 10.0 * std::log10 (std::pow (10.0, car.noiseDbfs / 10.0) + std::pow (10.0, car.engineNoiseDbfs / 10.0));
    EXPECT_NEAR (run (400), both, 1.0);
    EXPECT_EQ (device.getCabin().getBackground(), Background::engineIdling);

    device.setBackground (Background::parked);
    EXPECT_NEAR (run (200), car.noiseDbfs, 0.5);
}
