#pragma once

/** Where a speaker's high- or low-pass in the car's DSP window starts when "+" switches it
    on from off (0 Hz): a corner that still passes the speaker's whole band at every slope
    and type the window offers, never the 1 Hz one step above off (a low-pass at 1 Hz
    silences the speaker). The user moves it into the band from there. */
namespace FilterStartCorner
{
    /** How much of the band's edge a filter just switched on may take at most (dB). */
    inline constexpr float passLossDb = 0.5f;

    /** A low-pass starts at @p topHz, the window's highest corner. A high-pass starts at
        the highest whole-hertz corner no higher than the audio band's bottom (20 Hz) that
        leaves the bottom of @p driverType's band (SimulatedCarScenario's driver types; the
        audio band's bottom when the driver has no high-pass of its own) within passLossDb
        at every slope and type, at @p sampleRate; at least 1 Hz. */
    double corner (bool highPass, int driverType, double sampleRate, double topHz);
}
