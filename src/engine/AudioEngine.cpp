#include "engine/AudioEngine.h"

#include "engine/LoopingFileSource.h"
#include "engine/PlayableFile.h"

#include "dsp/FilterDesign.h"

#include "engine/AudioDeviceTypes.h"
#include "model/ReferenceLevels.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
    /** Sections gathered in order and run as one cascade (see processCascade), in batches
        of a fixed size so the audio thread needs no storage of its own. */
    class SectionRun
    {
    public:
        SectionRun (float* samplesToUse, int numSamplesToUse) noexcept
            : samples (samplesToUse), numSamples (numSamplesToUse) {}

        ~SectionRun() { flush(); }

        void add (Biquad* sections, int count, bool skipIdentity) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                if (skipIdentity && sections[i].isIdentity())
                    continue;
                pending[used++] = sections + i;
                if (used == batch)
                    flush();
            }
        }

        void flush() noexcept
        {
            processCascade (pending, used, samples, numSamples);
            used = 0;
        }

    private:
        static constexpr int batch = 32;
        Biquad* pending[batch] {};
        int used = 0;
        float* samples;
        int numSamples;
    };
}

//==============================================================================
AudioEngine::AudioEngine()
{
    outputAnalyser = std::make_unique<SpectrumAnalyser> (16384);
    inputAnalyser = std::make_unique<SpectrumAnalyser> (16384);
    tfAnalyser = TransferFunctionAnalyser::create();

    TransferFunctionAnalyser::Settings tf;
    tf.fftOrder = 14;
    tf.averaging = 0.85f;
    tf.minFrames = 20;
    tf.irPreMs = 5.0f;
    tf.irPostMs = 150.0f;
    tfAnalyser->setSettings (tf);

    PlayableFile::registerFormats (formatManager);
    readAheadThread.startThread();
}

AudioEngine::~AudioEngine()
{
    // An opening still under way ends before the format manager goes; its result then
    // finds no engine.
    self.reset();
    fileOpener.removeAllJobs (true, -1);
    shutdown();
    transportSource.setSource (nullptr);
    readerSource.reset();
    readAheadThread.stopThread (2000);
    tfAnalyser.reset();
    inputAnalyser.reset();
    outputAnalyser.reset();
}

juce::String AudioEngine::initialise()
{
    AudioDeviceTypes::registerAll (deviceManager);
    // JUCE reports no error when there is simply no device: that is checked separately.
    deviceError = deviceManager.initialise (2, 2, nullptr, true);
    if (deviceError.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        deviceError = juce::String::fromUTF8 ("오디오 장치를 열 수 없습니다.");
    micInputChannel.store (std::max (0, ReferenceLevels::instance().micInputChannel.load()));
    deviceManager.addAudioCallback (this);

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->addListener (this);
        observedTypes.push_back (type);
    }
    deviceWatch.start();
    return deviceError;
}

void AudioEngine::shutdown()
{
    deviceWatch.stop();
    for (auto* type : observedTypes)
        type->removeListener (this);
    observedTypes.clear();

    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
}

//==============================================================================
bool AudioEngine::startOutput (int newMode)
{
    if (newMode == 2 && readerSource == nullptr)
        return false;

    mode.store (newMode);
    outputAnalyser->reset();
    inputAnalyser->reset();

    if (newMode == 2)
    {
        seekRequestSeconds.store (-1.0);
        transportSource.start();
    }

    outputEnabled.store (true);
    return true;
}

void AudioEngine::stopOutput()
{
    outputEnabled.store (false);
    transportSource.stop();
}

juce::AudioTransportSource* AudioEngine::takeFilePlayer()
{
    // Nothing to take before the first file. Otherwise the callback holds the transport
    // for at most one file block, so this wait is short.
    if (readerSource == nullptr)
        return nullptr;

    for (;;)
    {
        if (auto* player = filePlayer.exchange (nullptr))
            return player;
        std::this_thread::yield();
    }
}

bool AudioEngine::loadFile (const juce::File& file)
{
    // Checked before anything reads a sample: a damaged header reaches the read-ahead
    // thread, where a fault ends the whole program. A file without samples is refused too:
    // looping it would divide by its length.
    juce::String problem;
    auto reader = PlayableFile::open (formatManager, file, problem);
    // The newest request wins: an opening still under way in the background is dropped.
    ++loadRequest;
    loadingFileName.clear();
    return install (std::move (reader), problem, file);
}

void AudioEngine::loadFileInBackground (const juce::File& file, std::function<void (bool)> done)
{
    const int request = ++loadRequest;
    loadingFileName = file.getFileName();
    fileOpener.removeAllJobs (false, 0);   // a request not yet started is superseded

    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::String problem;
    };
    std::weak_ptr<AudioEngine*> engine = self;
    auto* formats = &formatManager;        // outlives the job: the destructor waits for it
    fileOpener.addJob ([engine, formats, file, request, done = std::move (done)]
    {
        auto opened = std::make_shared<Opened>();
        opened->reader = PlayableFile::open (*formats, file, opened->problem);
        juce::MessageManager::callAsync ([engine, opened, file, request, done]
        {
            const auto alive = engine.lock();
            if (alive == nullptr || (*alive)->loadRequest != request)
                return;
            auto& e = **alive;
            e.loadingFileName.clear();
            const bool loaded = e.install (std::move (opened->reader), opened->problem, file);
            if (done)
                done (loaded);
        });
    });
}

bool AudioEngine::install (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& problem,
                           const juce::File& file)
{
    if (reader == nullptr)
    {
        loadError = problem;
        return false;
    }
    loadError.clear();

    const double fileRate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    std::unique_ptr<juce::AudioFormatReaderSource> newSource = std::make_unique<LoopingFileSource> (reader.release());

    // Stopped while the callback still runs the transport, so it comes to rest at once.
    transportSource.stop();

    takeFilePlayer();
    transportSource.setSource (newSource.get(), 32768, &readAheadThread, fileRate, channels);
    std::swap (readerSource, newSource);  // the old source goes once the transport has let go

    loadedFileName = file.getFileName();
    fileChannels.store (juce::jlimit (1, 2, channels));
    fileLengthSeconds.store (fileRate > 0.0 ? (double) length / fileRate : 0.0);
    playPositionSeconds.store (0.0);
    seekRequestSeconds.store (-1.0);

    filePlayer.store (&transportSource);
    return true;
}

void AudioEngine::acquireTransferFunction()
{
    if (tfUsers++ == 0)
    {
        tfAnalyser->reset();
        tfAnalyser->enabled.store (true);
    }
}

void AudioEngine::releaseTransferFunction()
{
    if (tfUsers <= 0)
        return;

    if (--tfUsers == 0)
        tfAnalyser->enabled.store (false);
}

void AudioEngine::setNoiseSeed (juce::int64 seed)
{
    noiseRandom.setSeed (seed);
}

//==============================================================================
void AudioEngine::designPeaking (Biquad& s, float frequency, float gainDb, float q, double fs)
{
    FilterDesign::peaking (s, frequency, gainDb, q, fs);
}

void AudioEngine::designCascade (Biquad* sections, int& count, float frequency, int slope, int type,
                                 bool highPass, double fs)
{
    count = FilterDesign::cascade (sections, frequency, slope, type, highPass, fs);
}

void AudioEngine::designLiveEq (const float* gainsDb, Biquad* sections, double fs)
{
    const auto& centres = isoThirdOctaveCentres();
    for (int i = 0; i < numLiveEqBands; ++i)
        designPeaking (sections[i], centres[(size_t) i], gainsDb[i], liveEqQ, fs);
}

void AudioEngine::updateLiveEqCoefficients()
{
    Biquad designed[numLiveEqBands];
    designLiveEq (liveEqGains, designed, sampleRate);
    for (int i = 0; i < numLiveEqBands; ++i)
        liveEq[i].copyCoefficients (designed[i]);
}

void AudioEngine::setLiveEq (const float* gainsDb)
{
    if (gainsDb == nullptr)
        return;

    // Designed before the lock: the callback waits only for the copy.
    Biquad designed[numLiveEqBands];
    designLiveEq (gainsDb, designed, sampleRate);

    const std::lock_guard<std::mutex> lock (eqMutex);
    std::copy (gainsDb, gainsDb + numLiveEqBands, liveEqGains);
    for (int i = 0; i < numLiveEqBands; ++i)
        liveEq[i].copyCoefficients (designed[i]);
}

void AudioEngine::setCrossover (float newHpfHz, int newHpfSlope, int newHpfType,
                                float newLpfHz, int newLpfSlope, int newLpfType, std::vector<PeqBand> bands)
{
    hpfHz = newHpfHz;
    hpfSlope = newHpfSlope;
    hpfType = newHpfType;
    lpfHz = newLpfHz;
    lpfSlope = newLpfSlope;
    lpfType = newLpfType;
    peqBands = std::move (bands);

    // Everything is designed, and the new parametric storage allocated, before the lock;
    // under it the callback waits only while sections are copied and storage swapped.
    Biquad hpf[maxCascadeSections], lpf[maxCascadeSections];
    const int hpfCount = FilterDesign::cascade (hpf, hpfHz, hpfSlope, hpfType, true, sampleRate);
    const int lpfCount = FilterDesign::cascade (lpf, lpfHz, lpfSlope, lpfType, false, sampleRate);

    std::vector<Biquad> peq (peqBands.size());
    for (size_t i = 0; i < peqBands.size(); ++i)
    {
        const float q = peqBands[i].q >= 0.05f ? peqBands[i].q : 0.05f;  // NaN too
        designPeaking (peq[i], peqBands[i].hz, peqBands[i].gainDb, q, sampleRate);
    }

    {
        const std::lock_guard<std::mutex> lock (xoverMutex);
        std::copy (hpf, hpf + maxCascadeSections, hpfSections);
        std::copy (lpf, lpf + maxCascadeSections, lpfSections);
        hpfSectionCount = hpfCount;
        lpfSectionCount = lpfCount;

        // Sections that remain keep their filter state; added ones start from zero.
        for (size_t i = 0; i < std::min (peq.size(), peqSections.size()); ++i)
        {
            peq[i].x1 = peqSections[i].x1;
            peq[i].x2 = peqSections[i].x2;
            peq[i].y1 = peqSections[i].y1;
            peq[i].y2 = peqSections[i].y2;
        }
        std::swap (peq, peqSections);
    }
    // The replaced storage is freed here, after the lock.
}

//==============================================================================
void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const int blockSize = device != nullptr ? std::max (1, device->getCurrentBufferSizeSamples()) : 512;
    sampleRate = rate > 0.0 ? rate : 48000.0;

    outputAnalyser->reset();
    inputAnalyser->reset();
    heardLevels.reset (sampleRate);
    tfAnalyser->sampleRate.store (sampleRate);
    tfAnalyser->reset();

    {
        const std::lock_guard<std::mutex> lock (eqMutex);
        updateLiveEqCoefficients();
        for (auto& s : liveEq)
            s.resetState();
    }

    setCrossover (hpfHz, hpfSlope, hpfType, lpfHz, lpfSlope, lpfType, peqBands);
    pinkNoise.reset();

    generatorBuffer.assign ((size_t) blockSize, 0.0f);
    processBuffer.assign ((size_t) blockSize, 0.0f);
    fileBuffer.setSize (2, blockSize);
    transportSource.prepareToPlay (blockSize, sampleRate);
}

void AudioEngine::audioDeviceStopped()
{
    outputEnabled.store (false);
    transportSource.releaseResources();
}

void AudioEngine::audioDeviceListChanged()
{
    // Reopening needs a device that was open before (a name in the last setup).
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (deviceManager.getCurrentAudioDevice() == nullptr
        && (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty()))
        deviceManager.restartLastAudioDevice();
}

//==============================================================================
void AudioEngine::renderFile (int numSamples)
{
    auto* player = filePlayer.exchange (nullptr);
    if (player == nullptr)
        return;  // no file, or loadFile is swapping it: silence for this block

    const double seek = seekRequestSeconds.exchange (-1.0);
    if (seek >= 0.0 && sampleRate > 0.0)
        player->setNextReadPosition ((juce::int64) (seek * sampleRate));

    player->getNextAudioBlock (juce::AudioSourceChannelInfo (&fileBuffer, 0, numSamples));

    const int wanted = fileChannels.load();
    const int k = wanted > 0 ? std::min (fileBuffer.getNumChannels(), wanted) : 1;
    if (k >= 1)
    {
        const float divisor = k < 2 ? 1.0f : (float) k;
        for (int i = 0; i < numSamples; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < k; ++ch)
                sum += fileBuffer.getSample (ch, i);
            // A damaged float file's NaN or infinity would stay in every filter's state for good.
            generatorBuffer[(size_t) i] = std::isfinite (sum) ? sum / divisor : 0.0f;
        }
    }

    playPositionSeconds.store (sampleRate > 0.0 ? (double) player->getNextReadPosition() / sampleRate : 0.0);
    filePlayer.store (player);
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                    float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Decaying filter states would otherwise turn subnormal in silence and slow every block.
    const juce::ScopedNoDenormals noDenormals;
    callbackCount.fetch_add (1, std::memory_order_relaxed);

    if (numSamples <= 0)
        return;

    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            std::fill (outputChannelData[ch], outputChannelData[ch] + numSamples, 0.0f);

    // The microphone: the chosen input, or the last one when the device has fewer.
    const float* mic = nullptr;
    if (numInputChannels > 0 && inputChannelData[0] != nullptr)
    {
        const int channel = juce::jlimit (0, numInputChannels - 1, micInputChannel.load());
        mic = inputChannelData[channel] != nullptr ? inputChannelData[channel] : inputChannelData[0];
        inputAnalyser->push (mic, numSamples);
        heardLevels.push (mic, numSamples);

        const auto range = juce::FloatVectorOperations::findMinAndMax (mic, numSamples);
        const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        float stored = inputPeak.load();
        while (stored < peak && ! inputPeak.compare_exchange_weak (stored, peak))
        {
        }
    }

    if (! outputEnabled.load())
        return;

    // Sized at device start; only a device that delivers more than it announced grows them here.
    if (generatorBuffer.size() < (size_t) numSamples)
    {
        generatorBuffer.assign ((size_t) numSamples, 0.0f);
        processBuffer.assign ((size_t) numSamples, 0.0f);
        fileBuffer.setSize (2, numSamples);
    }

    float* generated = generatorBuffer.data();
    std::fill (generated, generated + numSamples, 0.0f);

    switch (mode.load())
    {
        case 1:
            for (int i = 0; i < numSamples; ++i)
                generated[i] = pinkNoise.next (2.0 * noiseRandom.nextDouble() - 1.0);
            break;
        case 2:
            renderFile (numSamples);
            break;
        default:
            break;
    }

    juce::FloatVectorOperations::multiply (generated, outputGain.load(), numSamples);
    outputAnalyser->push (generated, numSamples);

    float* processed = processBuffer.data();
    std::copy (generated, generated + numSamples, processed);

    if (liveEqEnabled.load())
    {
        const std::lock_guard<std::mutex> lock (eqMutex);
        SectionRun (processed, numSamples).add (liveEq, numLiveEqBands, true);
    }

    if (crossoverEnabled.load())
    {
        const std::lock_guard<std::mutex> lock (xoverMutex);
        SectionRun run (processed, numSamples);
        run.add (hpfSections, hpfSectionCount, false);
        run.add (lpfSections, lpfSectionCount, false);
        run.add (peqSections.data(), (int) peqSections.size(), true);
    }

    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            std::copy (processed, processed + numSamples, outputChannelData[ch]);

    if (mic != nullptr)
        tfAnalyser->push (generated, mic, numSamples);
}
