/*
 * Plays noise through the audio device and measures the microphone's level, its spectrum and its
 * response against a reference. The audio callback writes weighted microphone samples into a ring
 * and feeds the transfer-function analyser. Apart from it, tick computes the level from the ring
 * and averages the spectrum supplied by the engine's analyser. The two sides share the ring, its
 * write index and atomic settings. prepare sizes the buffers and designs the filters, at
 * construction and again at device start, while start and stop add and remove the callback.
 */
#include "engine/SoundLevelMeter.h"

#include "engine/AudioEngine.h"
#include "model/MicCalibration.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Wrapping an index with & needs ringSize to be a power of two.
    constexpr int ringMask = SoundLevelMeter::ringSize - 1;
    constexpr int minimumBlock = 1024;
}

SoundLevelMeter::SoundLevelMeter (AudioEngine& e)
    : engine (e), transferFunction (TransferFunctionAnalyser::create())
{
    // Gives the block buffers a size before any device starts; with an empty buffer the callback's
    // chunk would be 0 and its loop would not advance.
    prepare (sampleRate.load(), minimumBlock);
}

SoundLevelMeter::~SoundLevelMeter()
{
    // Takes the callback off the device manager before the members it uses are destroyed.
    stop();
}

// Allocates and redesigns the filters, so it must not run at the same time as the callback.
void SoundLevelMeter::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    if (transferFunction != nullptr)
        transferFunction->sampleRate = rate;

    const auto size = (size_t) std::max (blockSize, minimumBlock);
    blockBuffer.assign (size, 0.0f);
    scaledReference.assign (size, 0.0f);

    // The positions 0, 1 and 2 for Z, A and C are the values of weighting, and the suffix tables
    // in levelText follow the same order.
    weightingFilters[0].design (WeightingFilter::Z, rate);
    weightingFilters[1].design (WeightingFilter::A, rate);
    weightingFilters[2].design (WeightingFilter::C, rate);
}

void SoundLevelMeter::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

// Maps the random value from 0 … 1 to -1 … 1 before the noise filter, which keeps its state from
// one piece to the next.
void SoundLevelMeter::renderGenerator (float* destination, int n) noexcept
{
    const float gain = generatorGain.load();
    for (int i = 0; i < n; ++i)
        destination[i] = noise.next (2.0 * random.nextFloat() - 1.0) * gain;
}

void SoundLevelMeter::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    const bool generate = generatorOn.load();
    const int target = outputChannel.load();
    const int w = std::clamp (weighting.load(), 0, 2);
    const bool useReference = referenceEnabled.load();
    // The inner max keeps the upper limit from falling below the lower one when there are no
    // inputs, which std::clamp does not allow.
    const int referenceIndex = std::clamp (referenceChannel.load(), 0, std::max (numInputs - 1, 0));
    const float scale = referenceScale.load();

    const float* mic = nullptr;
    if (numInputs >= 1)
        mic = inputs[std::clamp (engine.micInputChannel.load(), 0, numInputs - 1)];

    // A block longer than the buffers sized at the device start is taken in pieces, so
    // the callback never allocates.
    const int chunk = (int) blockBuffer.size();
    // With a chunk of 1024, a block of 2500 samples is handled as 1024, 1024 and 452.
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        float* block = blockBuffer.data();
        std::fill (block, block + n, 0.0f);

        if (generate)
            renderGenerator (block, n);

        for (int c = 0; c < numOutputs; ++c)
        {
            if (outputs[c] == nullptr)
                continue;
            // A negative target plays on every output. Channels that do not play are filled with
            // zeros, since the device's buffers may hold old data.
            const bool plays = generate && (target < 0 || target == c);
            if (plays)
                std::copy (block, block + n, outputs[c] + offset);
            else
                std::fill (outputs[c] + offset, outputs[c] + offset + n, 0.0f);
        }

        if (mic == nullptr)
            continue;

        const float* micBlock = mic + offset;
        const int p = ringWritePos.load (std::memory_order_relaxed);
        auto& filter = weightingFilters[w];
        for (int i = 0; i < n; ++i)
            ring[(size_t) ((p + i) & ringMask)] = filter.process (micBlock[i]);
        // Published after the samples are written. The release pairs with the acquire in
        // updateLevel, so a reader that sees the new index also sees the samples before it.
        ringWritePos.store ((p + n) & ringMask, std::memory_order_release);

        if (generate && transferFunction != nullptr)
        {
            const float* reference = block;
            if (useReference && inputs[referenceIndex] != nullptr)
                reference = inputs[referenceIndex] + offset;

            if (std::abs (scale - 1.0f) > 1.0e-6f)
            {
                for (int i = 0; i < n; ++i)
                    scaledReference[(size_t) i] = reference[i] * scale;
                reference = scaledReference.data();
            }
            // Gets the microphone signal without the weighting that the ring's samples carry, so
            // changing the weighting does not alter the measured response.
            transferFunction->push (reference, micBlock, n);
        }
    }
}

//==============================================================================
void SoundLevelMeter::start()
{
    if (running)
        return;
    // Averages from an earlier run are dropped before the callback is added, so the display starts
    // from fresh data.
    smoothedSpectrum.clear();
    spectrumFrames.clear();
    running = true;
    engine.deviceManager.addAudioCallback (this);
}

void SoundLevelMeter::stop()
{
    if (! running)
        return;
    running = false;
    engine.deviceManager.removeAudioCallback (this);
}

void SoundLevelMeter::tick()
{
    averageSpectrum();
    updateLevel();
}

bool SoundLevelMeter::averageSpectrum()
{
    std::vector<float> spectrum;
    if (engine.inputAnalyser == nullptr || ! engine.inputAnalyser->getSpectrum (spectrum))
        return false;
    averageSpectrum (std::move (spectrum));
    return true;
}

// The microphone correction is applied before averaging, so the stored averages hold corrected
// values. In lpf mode the first spectrum seeds the average, which avoids a slow rise from zero.
void SoundLevelMeter::averageSpectrum (std::vector<float> spectrum)
{
    MicCalibration::instance().applyTo (spectrum, sampleRate.load());

    const auto& time = averagingTimes[std::clamp (averagingTime, 0, (int) std::size (averagingTimes) - 1)];
    if (averagingType == lpf)
    {
        const float alpha = lpfAlpha (time.cutoffHz);
        if (smoothedSpectrum.empty())
            smoothedSpectrum = spectrum;
        else
            for (size_t i = 0; i < std::min (spectrum.size(), smoothedSpectrum.size()); ++i)
                smoothedSpectrum[i] = (1.0f - alpha) * smoothedSpectrum[i] + alpha * spectrum[i];
        displaySpectrum = smoothedSpectrum;
    }
    else if (averagingType == fifo)
    {
        displaySpectrum = spectrumFrames.add (spectrum, time.frames, FrameAverage::Length::oldest);
    }
    else
    {
        displaySpectrum = std::move (spectrum);
    }
}

// Covers 50 ms, which is 2400 samples at 48 kHz, limited to what the ring can hold.
int SoundLevelMeter::levelWindow (double rate) noexcept
{
    return std::clamp ((int) (0.05 * rate), 1, ringSize);
}

// Coefficient of a one-pole low-pass run once per tick. The limits keep the average moving at very
// low cutoffs and leave some smoothing at high ones.
float SoundLevelMeter::lpfAlpha (float cutoffHz) noexcept
{
    const double alpha = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * cutoffHz / ticksPerSecond);
    return (float) std::clamp (alpha, 0.01, 0.99);
}

float SoundLevelMeter::updateLevel()
{
    const int n = levelWindow (sampleRate.load());
    const int p = ringWritePos.load (std::memory_order_acquire);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // p is the next position to be written, so the window ends at p - 1. A negative index
        // wraps to the ring's end through the mask.
        const float x = ring[(size_t) ((p - n + i) & ringMask)];
        sum += x * x;
    }
    const float rms = std::sqrt (sum / (float) n);
    // The small constant keeps the logarithm finite: silence reads -200 dB plus the offset.
    currentLevelDb = 20.0f * std::log10 (rms + 1.0e-10f) + levelOffsetDb;
    return currentLevelDb;
}

juce::String SoundLevelMeter::levelText() const
{
    // Without a calibration the level is relative to full scale, not a sound level in dB(A).
    static const char* const suffixes[] { " dB(Z)", " dB(A)", " dB(C)" };
    static const char* const fullScale[] { " dBFS (Z)", " dBFS (A)", " dBFS (C)" };
    const int w = std::clamp (weighting.load(), 0, 2);
    return juce::String (currentLevelDb, 1) + (calibrated ? suffixes[w] : fullScale[w]);
}

void SoundLevelMeter::setAveraging (AveragingType type, int timeChoice)
{
    averagingType = type;
    averagingTime = timeChoice;
}

void SoundLevelMeter::calibrate()
{
    // Removes the old offset from the reading before computing the new one. With a calibratorSpl
    // of 94 and an uncalibrated reading of -30, the offset becomes 124. currentLevelDb must
    // already include the present offset, so updateLevel has to run between two calls.
    levelOffsetDb = calibratorSpl - (currentLevelDb - levelOffsetDb);
    magnitudeOffsetDb = levelOffsetDb;
    calibrated = true;
}

void SoundLevelMeter::setCalibration (float offsetDb, bool isSet)
{
    // Without a calibration offsetDb is ignored and both offsets return to 0.
    levelOffsetDb = magnitudeOffsetDb = isSet ? offsetDb : 0.0f;
    calibrated = isSet;
}

void SoundLevelMeter::setReferenceGainDb (float gainDb)
{
    referenceGainDb = std::clamp (gainDb, -40.0f, 40.0f);
    // Stored as a linear factor so the callback only multiplies: 20 dB gives 10.
    referenceScale = std::pow (10.0f, referenceGainDb / 20.0f);
}
