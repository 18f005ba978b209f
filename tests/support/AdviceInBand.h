#pragma once

#include "dsp/ChannelTarget.h"
#include "engine/CabinSimulator.h"

#include <gtest/gtest.h>

/** What a channel-target score may ask of a driver of the simulated car: every band it
    names (corrections and shortfalls) lies inside the driver's own band, and every
    correction stays within the boost rule and the virtual DSP's EQ range (±15 dB). A
    shortfall at or below a high-pass the score names for the driver is what that filter
    takes out (a subwoofer's 20 Hz under its subsonic filter), not a band to fill. */
inline void expectAdviceInsideDriverBand (const ChannelTarget::Score& score, int driverType)
{
    const auto truth = CabinSimulator::driverBand (driverType);
    for (const auto* list : { &score.corrections, &score.shortfalls })
        for (const auto& c : *list)
        {
            if (list == &score.shortfalls && c.hz <= score.driverHighPassHz)
                continue;
            EXPECT_GE (c.hz, truth.highPass) << c.hz;
            EXPECT_TRUE (truth.lowPass <= 0.0 || c.hz <= truth.lowPass) << c.hz;
        }
    for (const auto& c : score.corrections)
    {
        EXPECT_LE (c.gainDb, ChannelTarget::maxBoostDb) << c.hz;
        EXPECT_GE (c.gainDb, -15.0f) << c.hz;
    }
}
