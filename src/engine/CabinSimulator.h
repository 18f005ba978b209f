#pragma once

#include "dsp/Biquad.h"
#include "dsp/FilterDesign.h"
#include "engine/EngineNoise.h"
#include "engine/PinkNoise.h"
#include "engine/SimulatedCarScenario.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

/** The acoustics of the simulated car: what the outputs of one block become at the
    microphone. It works on absolute sample time: renderInputs gives the microphone and
    loopback samples of the next block from what was played before, then pushOutputs
    takes what the program plays in that same block. The round trip from an output to
    an input is latencySamples() plus the acoustic path, exactly.

    prepare allocates; renderInputs and pushOutputs never do. */
class CabinSimulator
{
public:
    /** Half-length of the fractional-delay interpolator, in samples. */
    static constexpr int interpolatorHalfLength = 32;

    /** Pass band of a driver type: second-order Butterworth high- and low-pass corners in
        Hz (0 = no filter on that side). */
    struct DriverBand { double highPass, lowPass; };
    static DriverBand driverBand (int driverType) noexcept;

    void prepare (const SimulatedCarScenario& scenario, double sampleRate, int blockSize);

    void renderInputs (float* microphone, float* loopback, int numSamples) noexcept;
    void pushOutputs (const float* const* outputs, int numOutputs, int numSamples) noexcept;

    /** Output-to-input delay of the interface (block + input + output latency). */
    int latencySamples() const noexcept { return roundTrip; }
    int reportedInputLatency() const noexcept { return inputLatency; }
    int reportedOutputLatency() const noexcept { return blockSize + outputLatency; }

    /** Acoustic delay of one speaker in samples (fractional). */
    double acousticDelaySamples (int output) const noexcept;

    /** One speaker's DSP stage: the entered values and what renders them (the interface
        outputs it takes, level, polarity and mute, EQ sections from rest, the crossover's
        high- and low-pass cascades, designed as the crossover panel designs them, the
        path's whole delay: interface, DSP and air). */
    struct DspStage
    {
        SimulatedCarScenario::OutputDsp values;
        int inputA = 0, inputB = -1;      // interface outputs mixed in (-1: none)
        double gain = 1.0;
        std::vector<DoubleBiquad> eq;
        std::array<DoubleBiquad, FilterDesign::maxCascadeSections> hpf {}, lpf {};
        int hpfCount = 0, lpfCount = 0;
        int integerDelay = 0;
        bool fractional = false;
        std::array<double, 2 * interpolatorHalfLength> kernel {};
    };

    /** Builds the stage new values make for one speaker (0-based, in range); allocates, and
        reads only what prepare set, so it may run while another thread renders. */
    DspStage makeDspStage (int output, const SimulatedCarScenario::OutputDsp& dsp) const;

    /** Puts a built stage in place, between two blocks, as an installer enters values
        while the car plays: the output's EQ starts from rest. Never allocates: @p stage is
        left holding the old one, freed wherever the caller lets it go. */
    void swapDspStage (int output, DspStage& stage) noexcept;

    /** makeDspStage and swapDspStage in one, for a single thread. */
    void setOutputDsp (int output, const SimulatedCarScenario::OutputDsp& dsp);

    const SimulatedCarScenario& getScenario() const noexcept { return scenario; }

    /** The microphone preamp in dB (the scenario's inputGainDb), between two blocks. */
    void setInputGainDb (double gainDb) noexcept;

    /** The background noise at the microphone (parked, or the engine idling on top), between
        two blocks; it never allocates, and the noise goes on where it was. */
    void setBackground (SimulatedCarScenario::Background newBackground) noexcept;
    SimulatedCarScenario::Background getBackground() const noexcept { return background; }

    /** The car's own source, its head unit: it feeds the DSP's inputs 1 and 2 (left and
        right) beside the interface's outputs, so the speakers play it through their DSP
        stages while the program plays nothing. The loopback does not hear it. */
    struct HeadUnit
    {
        enum class Source { off, pinkNoise, file };
        Source source = Source::off;
        double levelDb = -20.0;   // pink noise: RMS per channel in dBFS; a file: its gain in dB
        double gain = 0.0;        // linear, as makeHeadUnit sets it
        std::shared_ptr<const juce::AudioBuffer<float>> file;   // at the car's rate, looped

        bool playing() const noexcept { return source != Source::off && gain > 0.0; }
    };

    /** A head unit ready for swapHeadUnit (message thread: computes its gain). A file
        source without samples is off. */
    static HeadUnit makeHeadUnit (HeadUnit::Source source, double levelDb,
                                  std::shared_ptr<const juce::AudioBuffer<float>> file = {});

    /** Puts @p unit in place between two blocks; never allocates or frees: @p unit is left
        holding the old one. A new file starts from its beginning. */
    void swapHeadUnit (HeadUnit& unit) noexcept;

    bool headUnitPlaying() const noexcept { return headUnit.playing(); }

private:
    struct SpeakerPath
    {
        DspStage dsp;                      // renders the scenario's values for this output
        double gain = 1.0, a2 = 0.0, a3 = 0.0, rubBuzz = 0.0, polarity = 1.0;
        std::vector<DoubleBiquad> band;    // driver pass band and resonance
        DoubleBiquad buzzHighPass;
        std::vector<float> history;  // driver output by absolute time, ring
        // Time of the newest non-zero history sample: older silence is skipped whole,
        // so an idle car costs no interpolation and no filtering.
        juce::int64 lastSound = std::numeric_limits<juce::int64>::min() / 2;
    };

    static bool atRest (const SpeakerPath& p) noexcept;

    static constexpr int reverbLines = 8;

    double renderDirect (juce::int64 t) const noexcept;

    /** True when from sample t on nothing reaches the microphone until a speaker sounds
        again: every path's last sound lies behind its delay and interpolator, and the
        tail's lines hold only zeros. */
    bool silentFrom (juce::int64 t) const noexcept;
    void prepareJig (int ringSize);
    void pushJig (const float* src, int numSamples) noexcept;
    double renderReverb (double direct) noexcept;

    SimulatedCarScenario scenario;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int inputLatency = 0, outputLatency = 0, roundTrip = 0;
    std::array<SpeakerPath, SimulatedCarScenario::numOutputs> paths;
    std::vector<float> loopbackHistory;
    int ringMask = 0;
    juce::int64 now = 0;

    std::array<std::vector<float>, reverbLines> reverbDelay;
    std::array<int, reverbLines> reverbPos {};
    std::array<double, reverbLines> reverbFeedback {};
    double reverbGain = 0.0;
    int reverbLongestLine = 0;
    int reverbSilentSamples = 0;  // consecutive samples that wrote only zeros into every line

    // Impedance jig: the resistor's share of the output voltage as an FIR sampled from the
    // circuit's exact response (an IIR would warp the voice-coil inductance at the top),
    // delayed by jigDelay samples so its band-limited pre-ringing is kept.
    static constexpr int jigDelay = 64;
    std::vector<float> jigKernel;        // reversed, so each output is one contiguous dot product
    std::vector<float> jigInput;         // doubled ring of the driving output
    int jigInputPos = 0;
    std::vector<float> jigDriver, jigReference;  // voltages by absolute time, ring

    double microphoneGain = 1.0;   // the preamp, linear

    void renderHeadUnit (int numSamples) noexcept;
    HeadUnit headUnit;
    juce::int64 headPosition = 0;                  // in the file
    std::vector<float> headLeft, headRight;        // one block of the head unit, sized by prepare
    juce::Random headRandom;
    PinkNoise headNoise;

    /** One sample of the background noise at the microphone, before the preamp. */
    double backgroundSample() noexcept;

    juce::Random noiseRandom;
    PinkNoise noise;
    double noiseGain = 0.0;
    EngineNoise engine;
    double engineLevel = 0.0;   // linear, the scenario's engineNoiseDbfs
    double engineGain = 0.0;    // engineLevel while the engine runs, else 0
    SimulatedCarScenario::Background background = SimulatedCarScenario::Background::parked;
};
