#pragma once

#include "dsp/LogSweep.h"
#include "engine/CabinSimulator.h"

#include <vector>

/** The built-in car's microphone, block by block as a device runs it, while @p output plays
    @p preRoll samples of silence, then the sweep at 0.7 of full scale, then silence:
    @p length samples in all. */
inline std::vector<float> recordSweepOnCar (const LogSweep& sweep, int output, int preRoll, int length, int block = 512)
{
    const int total = (length + block - 1) / block * block;
    CabinSimulator cabin;
    cabin.prepare (SimulatedCarScenario::defaultCar(), sweep.sampleRate, block);
    std::vector<float> mic ((size_t) total);
    std::vector<std::vector<float>> outs (SimulatedCarScenario::numOutputs, std::vector<float> ((size_t) block, 0.0f));
    std::vector<const float*> ptrs;
    for (auto& o : outs)
        ptrs.push_back (o.data());

    for (int start = 0; start < total; start += block)
    {
        cabin.renderInputs (mic.data() + start, nullptr, block);
        for (int i = 0; i < block; ++i)
        {
            const int s = start + i - preRoll;
            outs[(size_t) output][(size_t) i] = s >= 0 && s < (int) sweep.sweep.size() ? 0.7f * sweep.sweep[(size_t) s] : 0.0f;
        }
        cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
    }

    mic.resize ((size_t) length);
    return mic;
}
