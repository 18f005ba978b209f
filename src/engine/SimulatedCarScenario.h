#pragma once

#include "dsp/Biquad.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <vector>

/** What the simulated car plays back into its microphone: eight speakers (distance,
    polarity, gain, driver band, a resonance, nonlinearity, rub & buzz), each behind the
    car's own DSP (the interface output it takes, on/off, delay, polarity, gain and EQ), a
    reverberant cabin tail, background noise and the interface latency. A car is wired
    either output-per-speaker (speaker n plays interface output n through its DSP stage)
    or through a virtual car DSP (virtualDsp): the DSP routes the interface's outputs to
    the speakers by their side, and the installer sets it in the "가상 차량 DSP" window.
    Everything is seeded, so a scenario always produces the same samples. */
struct SimulatedCarScenario
{
    static constexpr int numOutputs = 8;
    static constexpr int numInputs = 2;

    /** Longest delay the car's DSP holds per output. */
    static constexpr double maxDspDelayMs = 20.0;

    /** The interface output a speaker's DSP channel takes: its own number (wired
        output-per-speaker), outputs 1 and 2 mixed (a centre or a subwoofer on a
        two-channel source), or one output 0 … 7. */
    static constexpr int ownOutput = -2;
    static constexpr int frontPair = -1;

    /** What the car's DSP does to one speaker before its amplifier: the values an
        installer enters. The defaults pass the signal unchanged. */
    struct OutputDsp
    {
        int input = ownOutput;        // ownOutput, frontPair or 0 … numOutputs - 1
        bool on = true;               // false: the DSP mutes this speaker
        double delayMs = 0.0;         // 0 … maxDspDelayMs
        bool inverted = false;
        double gainDb = 0.0;
        std::vector<PeqBand> eq;      // peaking bands, applied in order
        // The speaker's crossover, as the crossover panel sets one: a corner of 0 is off;
        // slope 6 … 48 dB/octave in steps of 6; type 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel.
        double hpfHz = 0.0;
        int hpfSlope = 24;
        int hpfType = 0;
        double lpfHz = 0.0;
        int lpfSlope = 24;
        int lpfType = 0;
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
        OutputDsp dsp;                // the car's DSP on this speaker
        juce::String channel;         // the channel id it stands for ("fl_tw"), may be empty

        /** The name the virtual DSP keeps this speaker's settings under. */
        juce::String settingsKey (int index) const;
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
    /** What the car's background noise is: a parked car's (ventilation, traffic outside:
        pink noise at noiseDbfs) or, with the engine idling, that and the engine's firing
        tones and rumble (EngineNoise at engineNoiseDbfs). The "가상 차량 DSP" window
        switches between them. */
    enum class Background { parked, engineIdling };
    Background background = Background::parked;
    // A quiet parked car's: about 50 dB SPL (A) on a meter calibrated to an 85 dB reference,
    // where level matching still reads each speaker; the time-alignment table shows its
    // speakers some 89-102 dB SNR (the subwoofer 75). Tests that need a silent car set it to -200.
    double noiseDbfs = -60.0;      // RMS of the pink background noise at the microphone; <= -200 = silent
    // The idling engine, on top: the table shows 35-48 dB (the subwoofer 21), with the noise
    // as loud as the sweep, so the input overloads until its gain is lowered by some 12 dB.
    double engineNoiseDbfs = -2.0; // RMS of the engine's noise at the microphone
    double speedOfSound = 343.0;   // m/s
    int inputLatencySamples = 48;  // reported and simulated, on top of the buffer
    int outputLatencySamples = 96;
    juce::int64 seed = 7;

    /** The interface's microphone preamp (input 1), in dB: what the microphone records is
        raised by exactly this much, background noise included. The loopback is a line
        input and keeps its level. */
    double inputGainDb = 0.0;
    static constexpr double minInputGainDb = -30.0, maxInputGainDb = 30.0;

    /** The speakers hang on a virtual car DSP whose settings the user edits and the data
        folder keeps; false: wired output-per-speaker, the DSP values fixed by the scenario. */
    bool virtualDsp = false;

    /** The eight speakers of the car: front left/right, rear left/right, subwoofer, centre
        and the two front tweeters, wired output-per-speaker on outputs 1 to 8. */
    static SimulatedCarScenario defaultCar();

    /** The car the program uses when no sound card and no scenario file is present: the
        default car's speakers (the front right tweeter wired in reverse) behind a virtual
        car DSP, each under the channel it stands for, left speakers on output 1, right on
        output 2, centre and subwoofer on both. */
    static SimulatedCarScenario builtInCar();

    /** The input a speaker of @p channelId takes in a virtual car DSP: output 1 for the
        left side, output 2 for the right, both mixed otherwise. */
    static int inputForChannel (const juce::String& channelId);

    /** An ideal room: eight full-range speakers at 1 m, no tail, no noise. */
    static SimulatedCarScenario anechoic();

    /** The background's name in the scenario and settings files ("parked",
        "engineIdling"), and back; false for a name that is neither. */
    static juce::String backgroundName (Background which);
    static bool backgroundFromName (const juce::String& name, Background& which);

    /** Reads a scenario from JSON text. Without "speakers" it is the built-in car with the
        members given; with them, missing members keep the default car's values and the car
        is wired output-per-speaker unless "virtualDsp" is true.
        On failure returns false with a Korean message and leaves @p out untouched. */
    static bool fromJson (const juce::String& json, SimulatedCarScenario& out, juce::String& error);

    /** One speaker's DSP values as the scenario's "dsp" member writes them, and back; the
        reader checks every range and leaves @p dsp partly filled only when it fails. */
    static juce::var dspToJson (const OutputDsp& dsp);
    static bool dspFromJson (const juce::var& json, OutputDsp& dsp, juce::String& error);

    /** The scenario named by the environment variable SORVEX_SIM_SCENARIO, or the
        built-in car. A file that cannot be used gives the built-in car and a message. */
    static SimulatedCarScenario fromEnvironment (juce::String& error);
};
