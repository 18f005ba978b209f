#pragma once

#include "dsp/FrameAverage.h"
#include "dsp/WeightingFilter.h"
#include "engine/PinkNoise.h"
#include "engine/TransferFunctionAnalyser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;

/** The sound meter's measurement: its audio callback plays the meter's own pink noise
    while the generator is on, passes the microphone through the chosen weighting into a
    ring of 65536 samples and feeds the meter's own transfer-function analyser; its tick
    (every 66 ms on the message thread) averages the engine's input spectrum and reads
    the level, a plain RMS of the last 50 ms plus the calibration offset. No window: the
    sound-meter panel is built around it. */
class SoundLevelMeter final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int ringSize = 65536;
    static constexpr int ticksPerSecond = 15;
    static constexpr float calibratorSpl = 94.0f;

    enum AveragingType { lpf = 0, fifo = 1, off = 2 };

    /** The averaging-time choices: the "LPF" cut-off and the "FIFO" frame count. */
    struct AveragingTime
    {
        const char* text;
        float cutoffHz;
        int frames;
    };
    static constexpr AveragingTime averagingTimes[] {
        { "0.25Hz/4", 0.25f, 4 },   { "0.5Hz/8", 0.5f, 8 },     { "1Hz/16", 1.0f, 16 },
        { "FIFO 32", 0.25f, 32 },   { "FIFO 64", 0.25f, 64 },   { "FIFO 100", 0.25f, 100 },
    };

    explicit SoundLevelMeter (AudioEngine& engine);
    ~SoundLevelMeter() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** Sizes the buffers and designs the weightings for a device start (never while the
        callback can run). */
    void prepare (double rate, int blockSize);

    //==============================================================================
    /** Adds the callback to the engine's device manager and forgets the spectrum
        averages; the ring keeps its samples. */
    void start();
    /** Removes the callback; returns when it no longer runs. */
    void stop();
    bool isRunning() const noexcept { return running; }

    /** One 66 ms step: the spectrum average, then the level. */
    void tick();
    /** Averages the engine's input spectrum (calibrated) into displaySpectrum; false when
        the analyser has none yet. */
    bool averageSpectrum();
    void averageSpectrum (std::vector<float> spectrum);
    /** Reads currentLevelDb from the last 50 ms of the ring and returns it. */
    float updateLevel();
    /** currentLevelDb with one decimal and the weighting's suffix, e.g. "-3.0 dB(A)". */
    juce::String levelText() const;

    /** The level window: trunc (0.05 × rate) samples, at most the ring. */
    static int levelWindow (double rate) noexcept;
    /** The "LPF" weight of a new spectrum for a cut-off at 15 ticks a second. */
    static float lpfAlpha (float cutoffHz) noexcept;

    void setAveraging (AveragingType type, int timeChoice);

    /** The calibrate action with a 94 dB SPL calibrator on the microphone. */
    void calibrate();
    /** The reference-level calibration: the offset when calibrated, else 0. */
    void setCalibration (float offsetDb, bool calibrated);

    /** Whether the level is in dB SPL (calibrated), not relative to full scale. */
    bool isCalibrated() const noexcept { return calibrated; }

    void setReferenceGainDb (float gainDb);

    //==============================================================================
    AudioEngine& engine;
    WeightingFilter weightingFilters[3];
    std::atomic<int> weighting { WeightingFilter::A };
    std::vector<float> ring = std::vector<float> (ringSize, 0.0f);
    std::atomic<int> ringWritePos { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> generatorOn { false };
    std::atomic<float> generatorGain { 0.18f };
    std::atomic<int> outputChannel { -1 };
    std::atomic<bool> referenceEnabled { false };
    std::atomic<int> referenceChannel { 1 };
    float referenceGainDb = 0.0f;
    std::atomic<float> referenceScale { 1.0f };
    float levelOffsetDb = 0.0f;
    float magnitudeOffsetDb = 0.0f;
    bool calibrated = false;   // a calibrator or the reference-level calibration set the offset
    float currentLevelDb = 0.0f;   // 0 until the meter has run
    AveragingType averagingType = lpf;
    int averagingTime = 0;
    std::vector<float> smoothedSpectrum;
    FrameAverage spectrumFrames;
    std::vector<float> displaySpectrum;
    std::unique_ptr<TransferFunctionAnalyser> transferFunction;

private:
    void renderGenerator (float* destination, int n) noexcept;

    PinkNoise noise;
    juce::Random random;  // the audio thread's own
    std::vector<float> blockBuffer;
    std::vector<float> scaledReference;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (SoundLevelMeter)
};
