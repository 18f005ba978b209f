#pragma once

#include "engine/CabinSimulator.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>

/** An audio device that is a car: its outputs drive the speakers of a
    SimulatedCarScenario (directly or through its virtual car DSP) and its inputs are the measurement microphone (input 1) and a
    loopback of output 1 (input 2). It is the device used when no sound card exists.

    In real-time mode a thread of its own runs the callback at the pace of the sample
    rate. In manual mode nothing runs until pump() is called, which processes blocks
    on the calling thread as fast as the CPU allows, deterministically. */
class SimulatedCarDevice final : public juce::AudioIODevice,
                                 private juce::Thread
{
public:
    enum class Clock { realTime, manual };

    SimulatedCarDevice (const juce::String& deviceName, const juce::String& typeName,
                        const SimulatedCarScenario& scenario, Clock clock);
    ~SimulatedCarDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return cabin.reportedOutputLatency(); }
    int getInputLatencyInSamples() override { return cabin.reportedInputLatency(); }
    int getXRunCount() const noexcept override { return 0; }

    /** The real-time clock runs one block per wake-up while the program plays something;
        while every output is silent it runs this many together, about 25 ms of blocks (at
        least one). */
    static int quietBlocksPerWake (double sampleRate, int bufferSize) noexcept;

    /** Manual mode: processes @p numBlocks blocks now. Returns false in real-time mode
        or while the device is closed. */
    bool pump (int numBlocks);

    const CabinSimulator& getCabin() const noexcept { return cabin; }

    /** The car as its scenario describes it, before any value was entered. */
    const SimulatedCarScenario& getScenario() const noexcept { return scenario; }

    /** True when the speakers hang on a virtual car DSP the user sets (and the data
        folder keeps, read again at every open). */
    bool hasVirtualDsp() const noexcept { return scenario.virtualDsp; }

    /** Enters values into the car's DSP for one speaker (0-based; on a car wired
        output-per-speaker the output of that number), between two blocks. Without a
        virtual DSP they stay until the device is opened again. */
    void setOutputDsp (int output, const SimulatedCarScenario::OutputDsp& dsp);

    /** The values in force for one speaker (message thread, like setOutputDsp). */
    SimulatedCarScenario::OutputDsp getOutputDsp (int output) const;

    /** The interface's microphone preamp in dB (clamped to the scenario's range), between
        two blocks; like setOutputDsp it lasts until the device opens again. */
    void setInputGainDb (double gainDb);
    double getInputGainDb() const noexcept { return enteredInputGainDb; }

    /** The car's background noise (message thread): a parked car's or with the engine
        idling. The clock takes it at its next block, through an atomic; like the input gain
        it lasts until the device opens again, where the saved settings give it. */
    void setBackground (SimulatedCarScenario::Background background);
    SimulatedCarScenario::Background getBackground() const noexcept { return enteredBackground; }

    /** The car's head unit (message thread): pink noise or a file played into its DSP, as
        a car's own source, whatever the program plays. Off whenever the device opens. */
    void setHeadUnit (CabinSimulator::HeadUnit::Source source, double levelDb,
                      std::shared_ptr<const juce::AudioBuffer<float>> file = {});
    const CabinSimulator::HeadUnit& getHeadUnit() const noexcept { return enteredHeadUnit; }

private:
    static constexpr double quietWakeMs = 100.0;

    void run() override;
    /** One block through the callback and the cabin; true when every output was silent. */
    bool processBlock();

    const SimulatedCarScenario scenario;
    const Clock clock;
    CabinSimulator cabin;

    bool opened = false;
    double sampleRate = 48000.0;
    int bufferSize = 512;
    juce::BigInteger activeInputs, activeOutputs;
    std::array<SimulatedCarScenario::OutputDsp, SimulatedCarScenario::numOutputs> entered;  // message thread
    double enteredInputGainDb = 0.0;                                                          // message thread
    CabinSimulator::HeadUnit enteredHeadUnit;                                                 // message thread
    SimulatedCarScenario::Background enteredBackground = SimulatedCarScenario::Background::parked;  // message thread
    std::atomic<int> wantedBackground { 0 };                                                  // read by the clock

    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    juce::HeapBlock<const float*> activeInputPointers;
    juce::HeapBlock<float*> activeOutputPointers;
    juce::HeapBlock<const float*> allOutputPointers;

    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::CriticalSection pumpLock;   // held while a block is processed, by either clock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedCarDevice)
};

/** The device type of the simulated car ("가상 차량 시뮬레이터", one device "가상 차량"). The
    device panel's driver list shows the type's name, so it is Korean like the rest. */
class SimulatedCarDeviceType final : public juce::AudioIODeviceType
{
public:
    static inline const juce::String typeName = juce::String::fromUTF8 ("가상 차량 시뮬레이터");
    static juce::String deviceName();

    /** Without a fixed scenario, each new device reads SORVEX_SIM_SCENARIO (or uses
        the default car). */
    explicit SimulatedCarDeviceType (SimulatedCarDevice::Clock clock = SimulatedCarDevice::Clock::realTime,
                                     std::optional<SimulatedCarScenario> fixedScenario = std::nullopt);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** The message of the last scenario file that could not be used, empty if none. */
    static juce::String getLastScenarioError();

private:
    const SimulatedCarDevice::Clock clock;
    const std::optional<SimulatedCarScenario> fixedScenario;
};
