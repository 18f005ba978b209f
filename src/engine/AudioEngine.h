#pragma once

#include "dsp/Biquad.h"
#include "dsp/FilterDesign.h"
#include "engine/DeviceWatch.h"
#include "engine/HeardLevels.h"
#include "engine/PinkNoise.h"
#include "engine/SpectrumAnalyser.h"
#include "engine/TransferFunctionAnalyser.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The one audio engine of the process. It owns the audio device and is registered on
    it as an audio callback from initialise to shutdown. Each block it generates the test
    signal (silence, pink noise or a looping file) scaled by the output gain, runs it
    through the 31-band live EQ and the crossover preview, and writes it to every output.
    It feeds the microphone channel to the input analyser and the peak meter, the
    generated signal to the output analyser, and both to the transfer-function analyser.

    Panels switch it through its public atomics and operations (message thread) and add
    their own callbacks to deviceManager, which sums what every callback writes. */
class AudioEngine final : public juce::AudioIODeviceCallback,
                          public juce::AudioIODeviceType::Listener
{
public:
    static constexpr int numLiveEqBands = 31;
    static constexpr int maxCascadeSections = FilterDesign::maxCascadeSections;
    static constexpr float liveEqQ = 1.41f;

    AudioEngine();
    ~AudioEngine() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Reopens the last device when none is open (an interface plugged in again). Only
        device types that report list changes (JACK under JUCE 7) call it. */
    void audioDeviceListChanged() override;

    //==============================================================================
    /** Registers the device types, opens the default device with 2 inputs and 2
        outputs, takes the microphone channel from the reference levels and starts the
        engine's callback. Returns the device's open error (also kept in deviceError):
        empty when a device opened. */
    juce::String initialise();

    /** Removes the callback and closes the device; no callback arrives afterwards. */
    void shutdown();

    /** Starts the test signal: 0 silence, 1 pink noise, 2 the loaded file. Returns false
        and changes nothing for mode 2 without a loaded file. */
    bool startOutput (int newMode);
    void stopOutput();

    /** Opens a playback file (WAV, AIFF, FLAC, Ogg Vorbis, MP3) as a looping source, as long
        as the samples it really holds. It does not start playback. Returns false, keeping
        the previous file, when no format can read it or what its reader reports is nothing a
        sound card could play (PlayableFile); loadError then says why, naming the file. */
    bool loadFile (const juce::File& file);

    /** Opens @p file as loadFile does, but with the opening (an MP3's full scan, the count of
        a cut file's samples) on a thread of its own, so the window never waits for it. The
        file is put in place on the message thread, which then calls @p done with whether it
        loaded (loadError says why not). While it opens, the previous file stays loaded and
        loadingFileName names the new one. A later request supersedes one still open: that
        file is dropped unheard and its done is never called. Message thread only. */
    void loadFileInBackground (const juce::File& file, std::function<void (bool loaded)> done);

    /** Whether a file is being opened in the background. */
    bool isLoadingFile() const noexcept { return loadingFileName.isNotEmpty(); }

    /** Counts the users of tfAnalyser: the first resets and enables it, the last
        disables it. */
    void acquireTransferFunction();
    void releaseTransferFunction();

    /** Redesigns the live EQ from 31 band gains in dB (band i at
        isoThirdOctaveCentres()[i]). */
    void setLiveEq (const float* gainsDb);

    /** Redesigns the crossover preview: high-pass and low-pass cascades (0 Hz = off;
        slope in dB/octave; type 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel) and one
        peaking section per band. The request is kept for device restarts. */
    void setCrossover (float newHpfHz, int newHpfSlope, int newHpfType,
                       float newLpfHz, int newLpfSlope, int newLpfType, std::vector<PeqBand> bands);

    /** Writes up to four sections of a high- or low-pass cascade and their count. */
    static void designCascade (Biquad* sections, int& count, float frequency, int slope, int type,
                               bool highPass, double fs);

    /** A peaking section; an exact identity for |gain| < 0.05 dB. The state is kept. */
    static void designPeaking (Biquad& section, float frequency, float gainDb, float q, double fs);

    /** Makes the pink noise reproducible (tests, benchmarks). Call while the output is off. */
    void setNoiseSeed (juce::int64 seed);

    //==============================================================================
    juce::AudioDeviceManager deviceManager;
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "Sorvex Audio File Reader" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;  // message thread only
    juce::AudioTransportSource transportSource;
    juce::String loadedFileName;
    juce::String loadError;   // why the last loadFile refused its file (Korean); empty after a load
    juce::String loadingFileName; // the file loadFileInBackground is opening; empty when none is

    std::unique_ptr<SpectrumAnalyser> outputAnalyser;
    std::unique_ptr<SpectrumAnalyser> inputAnalyser;
    std::unique_ptr<TransferFunctionAnalyser> tfAnalyser;
    int tfUsers = 0;
    /** The microphone's half-second levels from the moment a device runs, whatever panel
        is shown: the background a live analysis tells a source from. */
    HeardLevels heardLevels;

    std::atomic<bool> outputEnabled { false };
    std::atomic<bool> liveEqEnabled { false };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<int> mode { 0 };
    std::atomic<int> fileChannels { 2 };
    std::atomic<double> fileLengthSeconds { 0.0 };
    std::atomic<double> playPositionSeconds { 0.0 };
    std::atomic<double> seekRequestSeconds { -1.0 };
    double sampleRate = 48000.0;
    std::atomic<int> micInputChannel { 0 };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<bool> crossoverEnabled { false };
    juce::String deviceError;  // from initialise, message thread

    /** Counts the engine's callbacks, so the device watch sees a device that stopped. */
    std::atomic<juce::uint32> callbackCount { 0 };
    /** Closes a device that left its type's list and reopens it when it is back. */
    DeviceWatch deviceWatch { deviceManager, callbackCount };

    /** The live EQ's 31 peaking sections for these gains (what setLiveEq loads). */
    static void designLiveEq (const float* gainsDb, Biquad* sections, double fs);

private:
    void updateLiveEqCoefficients();
    /** Puts an opened file in place (message thread); false with loadError for a refusal. */
    bool install (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& problem, const juce::File& file);
    juce::AudioTransportSource* takeFilePlayer();
    void renderFile (int numSamples);

    Biquad liveEq[numLiveEqBands];
    std::mutex eqMutex;
    float liveEqGains[numLiveEqBands] {};

    Biquad hpfSections[maxCascadeSections];
    Biquad lpfSections[maxCascadeSections];
    int hpfSectionCount = 0;
    int lpfSectionCount = 0;
    std::vector<Biquad> peqSections;
    std::mutex xoverMutex;

    float hpfHz = 0.0f;
    int hpfSlope = 12, hpfType = 0;
    float lpfHz = 0.0f;
    int lpfSlope = 12, lpfType = 0;
    std::vector<PeqBand> peqBands;

    PinkNoise pinkNoise;
    juce::Random noiseRandom;  // drawn from by the audio thread only
    std::vector<float> generatorBuffer;
    std::vector<float> processBuffer;
    juce::AudioBuffer<float> fileBuffer;

    // The transport while a file is loaded and no thread holds it. The audio callback
    // takes it (an exchange with null) for one file block and puts it back; loadFile
    // takes it while it swaps the source, so the callback never sees a half-replaced
    // source and never waits: finding it taken, it plays silence for that block.
    std::atomic<juce::AudioTransportSource*> filePlayer { nullptr };

    std::vector<juce::AudioIODeviceType*> observedTypes;

    // Files opened off the message thread, one at a time. A finished opening reaches the
    // engine through a weak pointer on the message thread, so one that ends after the engine
    // has gone finds nothing; the newest request alone is put in place.
    juce::ThreadPool fileOpener { 1 };
    int loadRequest = 0;                       // message thread
    std::shared_ptr<AudioEngine*> self { std::make_shared<AudioEngine*> (this) };

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
