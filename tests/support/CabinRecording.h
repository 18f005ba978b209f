#pragma once

#include "engine/CabinSimulator.h"

#include <algorithm>
#include <vector>

/** What the simulated car's microphone and loopback record while @p signal plays on one
    output, block by block as a device runs it. @p length is rounded up to whole blocks. */
struct CabinRecording
{
    std::vector<float> mic, loop;
    int latency = 0;   // the cabin's round-trip latency in samples

    static CabinRecording play (const SimulatedCarScenario& scenario, int output, const std::vector<float>& signal,
                                int length, double sampleRate = 48000.0, int block = 256)
    {
        CabinSimulator cabin;
        cabin.prepare (scenario, sampleRate, block);

        CabinRecording r;
        r.latency = cabin.latencySamples();
        const int total = (length + block - 1) / block * block;
        r.mic.resize ((size_t) total);
        r.loop.resize ((size_t) total);

        std::vector<std::vector<float>> outs (SimulatedCarScenario::numOutputs, std::vector<float> ((size_t) block, 0.0f));
        std::vector<const float*> ptrs;
        for (auto& o : outs)
            ptrs.push_back (o.data());

        for (int start = 0; start < total; start += block)
        {
            cabin.renderInputs (r.mic.data() + start, r.loop.data() + start, block);
            for (auto& o : outs)
                std::fill (o.begin(), o.end(), 0.0f);
            for (int i = 0; i < block && start + i < (int) signal.size(); ++i)
                outs[(size_t) output][(size_t) i] = signal[(size_t) (start + i)];
            cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
        }
        return r;
    }
};
