#include "CarSweepCapture.h"
#include "engine/SimulatedCarDevice.h"
#include "dsp/SweepAnalysis.h"
#include "panels/timealign/SweepPanel.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

// The time-alignment analysis of one finished recording as the panel runs it on the message
// thread (deconvolution, arrival search, SNR, band SNR, impulse window, spectrum and the
// displayed curves), and what the panel holds once all 19 default channels are measured.
namespace
{
    constexpr double fs = 48000.0;

    struct Recording
    {
        LogSweep sweep;
        std::vector<float> samples;
        float peak = 0.0f;
    };

    /** 0.3 s of silence, a 1 s sweep at 0.7 of full scale on one output of the built-in car and
        0.5 s of tail, recorded as the panel records it. */
    Recording record (int output)
    {
        Recording r;
        r.sweep = LogSweep (fs, 1000, 20.0, 20000.0);
        const int preRoll = (int) (0.3 * fs);
        r.samples = recordSweepOnCar (r.sweep, output, preRoll, (int) (1.5 * fs) + preRoll);
        for (float v : r.samples)
            r.peak = std::max (r.peak, std::abs (v));
        return r;
    }

    SweepAnalysis::Input inputFor (const Recording& r)
    {
        SweepAnalysis::Input input;
        input.recording = r.samples;
        input.preRollSamples = (int) (0.3 * fs);
        input.sweep = &r.sweep;
        input.recordPeak = r.peak;
        input.clipped = r.peak > SweepAnalysis::overloadThreshold;
        input.latency.outputLatencySamples = 512 + 96;
        input.latency.inputLatencySamples = 48;
        return input;
    }

    /** A value of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 where there is none. */
    double processMegabytes (const std::string& key)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind (key + ":", 0) == 0)
                return std::stod (line.substr (key.size() + 1)) / 1024.0;
        return 0.0;
    }

    size_t bytesOf (const std::vector<float>& v) { return v.capacity() * sizeof (float); }
}

static void BM_TimeAlignChannelAnalysis (benchmark::State& state)
{
    const auto recording = record (0);
    const auto input = inputFor (recording);
    SweepAnalysis::Result result;
    for (auto _ : state)
    {
        result = SweepAnalysis::analyse (input);
        benchmark::DoNotOptimize (result.detail.magDb.data());
    }
    state.counters["transform"] = result.transformSize;
    state.counters["delayMs"] = result.detail.delayMs;
}
BENCHMARK (BM_TimeAlignChannelAnalysis)->Unit (benchmark::kMillisecond);

// The subwoofer of the built-in car searched in its own band, as the panel reads it: the
// arrival's fit and the noise trials that judge how far the noise can move it.
static void BM_TimeAlignSubwooferAnalysis (benchmark::State& state)
{
    const auto recording = record (4);
    auto input = inputFor (recording);
    input.band = SweepAnalysis::driverBandHz (4);
    SweepAnalysis::Result result;
    for (auto _ : state)
    {
        result = SweepAnalysis::analyse (input);
        benchmark::DoNotOptimize (result.detail.magDb.data());
    }
    state.counters["uncertaintyMs"] = result.detail.arrivalUncertaintyMs;
}
BENCHMARK (BM_TimeAlignSubwooferAnalysis)->Unit (benchmark::kMillisecond);

// All 19 default channels measured with 1 s sweeps (the eight speakers of the car taken in
// turn): the details and the baseline the panel keeps, and the process's memory then.
static void BM_TimeAlignNineteenChannels (benchmark::State& state)
{
    std::vector<Recording> recordings;
    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
        recordings.push_back (record (output));

    for (auto _ : state)
    {
        std::map<juce::String, SweepChannelDetail> details;
        std::map<juce::String, ChannelMeasurement> baseline;
        for (int channel = 0; channel < 19; ++channel)
        {
            const auto key = "ch" + juce::String (channel);
            const auto result = SweepAnalysis::analyse (inputFor (recordings[(size_t) channel % recordings.size()]));
            details[key] = result.detail;
            baseline[key] = SweepAnalysis::buildChannelMeasurement (key, key, 0xffffffff, result.detail);
        }

        const auto& d = details.begin()->second;
        const auto& m = baseline.begin()->second;
        const double detailBytes = (double) (bytesOf (d.ir) + bytesOf (d.magDb) + bytesOf (d.phaseDeg)
                                             + bytesOf (d.rawMagDb) + bytesOf (d.rawPhaseDeg));
        const double baselineBytes = (double) (bytesOf (m.ir) + bytesOf (m.magDb) + bytesOf (m.phaseDeg));
        state.counters["channelMB"] = (detailBytes + baselineBytes) / (1024.0 * 1024.0);
        state.counters["resultsMB"] = 19.0 * (detailBytes + baselineBytes) / (1024.0 * 1024.0);
        state.counters["processRssMB"] = processMegabytes ("VmRSS");
        state.counters["processPeakMB"] = processMegabytes ("VmHWM");
        benchmark::DoNotOptimize (details.size());
    }
}
BENCHMARK (BM_TimeAlignNineteenChannels)->Iterations (1)->Unit (benchmark::kMillisecond);

// The same through the whole panel: the engine on the simulated car (manual clock), the
// panel measuring 19 channels one after the other, its results, baseline, table and views.
static void BM_TimeAlignPanelNineteenChannels (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (auto _ : state)
    {
        AudioEngine engine;
        engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (
            SimulatedCarDevice::Clock::manual, SimulatedCarScenario::defaultCar()));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        engine.initialise();
        auto setup = engine.deviceManager.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.setRange (0, SimulatedCarScenario::numOutputs, true);
        engine.deviceManager.setAudioDeviceSetup (setup, true);
        auto* device = dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice());

        {
            SweepPanel panel (engine);
            for (int channel = 0; channel < 19; ++channel)
            {
                const auto key = "ch" + juce::String (channel);
                panel.channels.push_back ({ key, key, 0xffffffff });
                panel.enabledChannels.insert (key);
                panel.outputAssignments[key] = channel % SimulatedCarScenario::numOutputs;
                panel.measureChannel (key);
                for (int round = 0; round < 100000 && panel.isBusy(); ++round)
                {
                    if (panel.recording.load())
                        device->pump (8);
                    else
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                }
            }
            state.counters["channels"] = (double) panel.details.size();
            state.counters["processRssMB"] = processMegabytes ("VmRSS");
            state.counters["processPeakMB"] = processMegabytes ("VmHWM");
        }
        engine.shutdown();
    }
}
BENCHMARK (BM_TimeAlignPanelNineteenChannels)->Iterations (1)->Unit (benchmark::kMillisecond);
