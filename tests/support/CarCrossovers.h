#pragma once

#include "engine/SimulatedCarScenario.h"

/** Crossovers an installer enters in the simulated car's DSP, one channel at a time. */
namespace CarCrossovers
{
    /** A channel's corners in Hz; 0 leaves that side off. */
    struct Entry
    {
        const char* key;
        double hp, lp;
    };

    /** The default car with each output playing its own speaker, named by the built-in car's
        channel (as one soloed in its DSP does), and @p entries entered in that DSP. */
    template <typename Entries>
    SimulatedCarScenario defaultCarWith (const Entries& entries)
    {
        auto car = SimulatedCarScenario::defaultCar();
        const auto named = SimulatedCarScenario::builtInCar();
        for (size_t i = 0; i < car.speakers.size(); ++i)
            car.speakers[i].channel = named.speakers[i].channel;
        for (auto& speaker : car.speakers)
            for (const auto& x : entries)
                if (speaker.channel == x.key)
                {
                    speaker.dsp.hpfHz = x.hp;
                    speaker.dsp.lpfHz = x.lp;
                }
        return car;
    }
}
