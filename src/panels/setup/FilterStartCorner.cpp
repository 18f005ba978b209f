/*
 * Picks the corner at which a newly switched-on filter starts, trying high-pass corners downwards
 * until the loss at the bottom of the driver's band is small enough.
 */
#include "panels/setup/FilterStartCorner.h"

#include "dsp/XoverResponse.h"
#include "engine/CabinSimulator.h"

#include <algorithm>

namespace FilterStartCorner
{
namespace
{
    constexpr double audioBottomHz = 20.0;

    /** The most any slope and type of a high-pass at @p cornerHz takes at @p hz (dB, > 0). */
    float worstLoss (double cornerHz, double hz, double sampleRate)
    {
        float worst = 0.0f;
        for (int slope = 6; slope <= 48; slope += 6)
            for (int type = 0; type <= 2; ++type)
                worst = std::max (worst, -XoverResponse::filterDb ((float) hz, (float) cornerHz, slope, type, true, sampleRate));
        return worst;
    }
}

double corner (bool highPass, int driverType, double sampleRate, double topHz)
{
    if (! highPass)
        return topHz;

    const double bandBottom = std::max (audioBottomHz, CabinSimulator::driverBand (driverType).highPass);
    // Going down from 20 Hz makes the first corner that passes the highest one; 2 Hz is the last
    // one tried, and 1 Hz is returned untested.
    for (double hz = audioBottomHz; hz > 1.0; hz -= 1.0)
        if (worstLoss (hz, bandBottom, sampleRate) <= passLossDb)
            return hz;
    return 1.0;
}
}
