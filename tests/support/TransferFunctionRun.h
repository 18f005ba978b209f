#pragma once

#include "engine/TransferFunctionAnalyser.h"
#include "support/CabinRecording.h"

#include <chrono>
#include <thread>
#include <vector>

/** Feeding a TransferFunctionAnalyser from a test or a validation run without real time. */
namespace TransferFunctionRun
{
    /** Pushes one chunk and lets the worker analyse it before the next, however loaded
        the machine: pacing on the worker's progress, bounded, never timed. */
    inline void pushPaced (TransferFunctionAnalyser& analyser, const float* ref, const float* meas, int count)
    {
        const auto before = analyser.framesAnalysed.load();
        analyser.push (ref, meas, count);
        for (int wait = 0; wait < 20000 && analyser.framesAnalysed.load() == before && ! analyser.hasNewResult.load(); ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (250));
    }

    /** Pushes both signals in chunks until the analyser publishes or they run out. */
    inline bool feed (TransferFunctionAnalyser& analyser, const std::vector<float>& ref, const std::vector<float>& meas,
                      int chunk = 8192)
    {
        for (size_t at = 0; at + (size_t) chunk <= std::min (ref.size(), meas.size()) && ! analyser.hasNewResult.load(); at += (size_t) chunk)
            pushPaced (analyser, ref.data() + at, meas.data() + at, chunk);
        return analyser.hasNewResult.load();
    }

    /** White noise (uniform, amplitude 0.5) played on one output of the simulated car and
        the microphone measured against it by an analyser with default settings, until it
        publishes. @p latency receives the cabin's round trip. */
    inline TransferFunctionAnalyser::Snapshot measureCabin (const SimulatedCarScenario& scenario, int output,
                                                            int seed, int& latency)
    {
        constexpr int length = 20480 + 20 * 8192;
        juce::Random random (seed);
        std::vector<float> played ((size_t) length);
        for (auto& v : played)
            v = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        const auto r = CabinRecording::play (scenario, output, played, length);
        latency = r.latency;

        auto analyser = TransferFunctionAnalyser::create();
        analyser->enabled = true;
        feed (*analyser, played, r.mic);
        return analyser->getResult();
    }
}
