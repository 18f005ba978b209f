#pragma once

#include "dsp/Biquad.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <vector>

/** What the simulated car plays back into its microphone: one speaker per output
    (distance, polarity, gain, driver band, a resonance, nonlinearity, rub & buzz) behind
    the car's own DSP (delay, polarity, gain and EQ per output), a reverberant
    cabin tail, background noise and the interface latency. Everything is seeded, so a
    scenario always produces the same samples. */
struct SimulatedCarScenario
{
    static constexpr int numOutputs = 8;
    static constexpr int numInputs = 2;

    /** Longest delay the car's DSP holds per output. */
    static constexpr double maxDspDelayMs = 20.0;

    /** What the car's DSP does to one output before its amplifier: the values an
        installer enters. The defaults pass the signal unchanged. */
    struct OutputDsp
    {
        double delayMs = 0.0;         // 0 … maxDspDelayMs
        bool inverted = false;
        double gainDb = 0.0;
        std::vector<PeqBand> eq;      // peaking bands, applied in order
    };

    struct Speaker
    {
        juce::String name;
        double distanceMetres = 1.0;  // acoustic path to the microphone
        bool inverted = false;        // wired with reversed polarity
        double gainDb = 0.0;
        int driverType = 5;           // 0 tweeter, 1 midrange, 2 midwoofer, 3 woofer, 4 subwoofer, 5 full range
        double a2 = 0.0;              // y = x + a2 x^2 + a3 x^3 before the band filter
        double a3 = 0.0;
        double rubBuzz = 0.0;         // 0 = healthy; up to 1 = loud buzz above a fixed excursion
        bool connected = true;        // false: the output goes nowhere
        double peakHz = 0.0;          // a resonance of the driver or its mounting (peaking); 0 = none
        double peakDb = 0.0;
        double peakQ = 1.4;
        OutputDsp dsp;                // the car's DSP on this output
    };

    /** The impedance jig: a driver and a reference resistor in series on one output,
        input 1 across the driver and input 2 across the resistor. While enabled the two
        inputs carry those voltages instead of the microphone and the loopback. The driver
        is the usual electrical model: Re and Le in series with the motional resonance
        (fs, Qms, Qes). */
    struct ImpedanceJig
    {
        bool enabled = false;
        int output = 0;                // output driving the circuit, 0-based
        double referenceOhms = 10.0;
        double reOhms = 6.0;           // voice-coil resistance
        double leHenry = 0.0005;       // voice-coil inductance
        double fsHz = 55.0;            // resonance
        double qms = 4.0;
        double qes = 0.5;

        /** The driver's impedance at @p hz, analytically. */
        std::complex<double> driverImpedance (double hz) const noexcept;
    };

    std::array<Speaker, numOutputs> speakers;
    ImpedanceJig impedanceJig;
    double t60Seconds = 0.12;      // cabin decay; 0 turns the tail off
    double reverbLevelDb = -22.0;  // level of the tail relative to the direct sound
    double noiseDbfs = -78.0;      // RMS of the pink background noise at the microphone; <= -200 = silent
    double speedOfSound = 343.0;   // m/s
    int inputLatencySamples = 48;  // reported and simulated, on top of the buffer
    int outputLatencySamples = 96;
    juce::int64 seed = 7;

    /** The built-in car: front left/right, rear left/right, subwoofer, centre and the
        two front tweeters on outputs 1 to 8. */
    static SimulatedCarScenario defaultCar();

    /** An ideal room: eight full-range speakers at 1 m, no tail, no noise. */
    static SimulatedCarScenario anechoic();

    /** Reads a scenario from JSON text. Missing members keep the default car's values.
        On failure returns false with a Korean message and leaves @p out untouched. */
    static bool fromJson (const juce::String& json, SimulatedCarScenario& out, juce::String& error);

    /** The scenario named by the environment variable SORVEX_SIM_SCENARIO, or the
        default car. A file that cannot be used gives the default car and a message. */
    static SimulatedCarScenario fromEnvironment (juce::String& error);
};
