#include "support/EngineOnCar.h"
#include "support/MessagePump.h"
#include "support/Mp3Files.h"
#include "engine/Mp3AudioFormat.h"
#include "engine/PlayableFile.h"
#include "model/DataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
    constexpr double fs = EngineOnCar::sampleRate;
    constexpr int blockSize = EngineOnCar::blockSize;

    int binOf (double hz) { return (int) std::lround (hz * 16384.0 / fs); }

    bool allZero (const float* x, size_t n) { return std::all_of (x, x + n, [] (float v) { return v == 0.0f; }); }
}

// Pink noise through the engine, the interface and one speaker: the analyser finds the
// whole delay (interface round trip plus the acoustic path), the speaker's gain and
// polarity, with a coherence near one.
TEST (AudioEngine, TransferFunctionFindsTheSpeakersDelayGainAndPolarity)
{
    struct Case { int acousticSamples; bool inverted; double gainDb; };
    for (const auto& c : { Case { 210, false, -6.0 }, Case { 95, true, 0.0 } })
    {
        EngineOnCar car (oneSpeaker (c.acousticSamples, c.inverted, c.gainDb));
        ASSERT_EQ (car.engine.sampleRate, fs);
        car.engine.acquireTransferFunction();
        car.engine.outputGain = 0.5f;
        ASSERT_TRUE (car.engine.startOutput (1));

        const auto r = car.measureTransferFunction();
        ASSERT_TRUE (r.valid);
        const double expected = car.roundTrip() + c.acousticSamples;
        EXPECT_NEAR (r.delayMs * fs / 1000.0, expected, 1.0) << c.acousticSamples;

        for (double hz = 100.0; hz <= 10000.0; hz *= 1.25)
        {
            const auto k = (size_t) binOf (hz);
            ASSERT_GT (r.coherence[k], 0.99f) << hz;
            ASSERT_NEAR (r.magnitudeDb[k], c.gainDb, 0.2) << hz;
            ASSERT_NEAR (std::cos (r.phaseDeg[k] * juce::MathConstants<float>::pi / 180.0f), c.inverted ? -1.0 : 1.0, 0.02) << hz;
        }
    }
}

// What the output path does is measured through the engine's own analyser: the
// reference is the generator before the filters, so the result is the filters.
TEST (AudioEngine, LiveEqAndCrossoverShapeTheMeasuredResponse)
{
    struct Point { double hz, db, tolerance; };
    struct Case
    {
        const char* name;
        std::function<void (AudioEngine&)> setUp;
        std::vector<Point> expected;
    };

    const Case cases[] = {
        { "live EQ +6 dB at 1 kHz",
          [] (AudioEngine& e) {
              float gains[AudioEngine::numLiveEqBands] {};
              gains[17] = 6.0f;
              e.setLiveEq (gains);
              e.liveEqEnabled = true;
          },
          { { 1000.0, 6.0, 0.15 }, { 100.0, 0.0, 0.15 }, { 10000.0, 0.0, 0.15 } } },
        { "Linkwitz-Riley 24 dB/oct high-pass at 1 kHz",
          [] (AudioEngine& e) {
              e.setCrossover (1000.0f, 24, 0, 0.0f, 24, 0, {});
              e.crossoverEnabled = true;
          },
          { { 1000.0, -6.02, 0.15 }, { 10000.0, 0.0, 0.15 }, { 4000.0, 0.0, 0.3 } } },
        { "parametric band -6 dB at 2 kHz",
          [] (AudioEngine& e) {
              e.setCrossover (0.0f, 24, 0, 0.0f, 24, 0, { PeqBand { 2000.0f, -6.0f, 2.0f } });
              e.crossoverEnabled = true;
          },
          { { 2000.0, -6.0, 0.15 }, { 200.0, 0.0, 0.15 } } },
    };

    for (const auto& c : cases)
    {
        EngineOnCar car (oneSpeaker (120));
        c.setUp (car.engine);
        car.engine.acquireTransferFunction();
        ASSERT_TRUE (car.engine.startOutput (1));

        const auto r = car.measureTransferFunction();
        ASSERT_TRUE (r.valid) << c.name;
        for (const auto& p : c.expected)
            EXPECT_NEAR (r.magnitudeDb[(size_t) binOf (p.hz)], p.db, p.tolerance) << c.name << " at " << p.hz << " Hz";
    }
}

// A live EQ whose every gain is below 0.05 dB in magnitude plays the generator exactly:
// the loopback equals pink noise from the same seed, times the gain, bit for bit.
TEST (AudioEngine, LiveEqBelowTheThresholdLeavesTheOutputBitIdentical)
{
    EngineOnCar car (oneSpeaker (50));
    constexpr juce::int64 seed = 4242;
    car.engine.setNoiseSeed (seed);
    car.engine.outputGain = 0.7f;

    float gains[AudioEngine::numLiveEqBands];
    for (int i = 0; i < AudioEngine::numLiveEqBands; ++i)
        gains[i] = (i % 3 == 0) ? 0.0499f : (i % 3 == 1 ? -0.049f : 0.0f);
    car.engine.setLiveEq (gains);
    car.engine.liveEqEnabled = true;
    ASSERT_TRUE (car.engine.startOutput (1));

    // The engine's generator, rebuilt from the same seed: every sample it should play.
    constexpr int blocks = 40;
    juce::Random random (seed);
    PinkNoise pink;
    std::vector<float> expected (2 * blocks * blockSize);
    for (auto& v : expected)
        v = pink.next (2.0 * random.nextDouble() - 1.0) * 0.7f;

    const int latency = car.roundTrip();
    car.device().pump (blocks);
    ASSERT_TRUE (allZero (car.recorder.loopback.data(), (size_t) latency));
    for (int i = 0; i < blocks * blockSize - latency; ++i)
        ASSERT_EQ (car.recorder.loopback[(size_t) (latency + i)], expected[(size_t) i]) << i;

    // One band at 0.05 dB is a real section: the output is no longer the generator.
    gains[5] = 0.05f;
    car.engine.setLiveEq (gains);
    car.device().pump (blocks);
    int differing = 0;
    for (int i = blocks * blockSize; i < 2 * blocks * blockSize - latency; ++i)
        differing += car.recorder.loopback[(size_t) (latency + i)] != expected[(size_t) i];
    EXPECT_GT (differing, 1000);
}

TEST (AudioEngine, OutputOffMetersTheMicrophoneButPlaysAndAnalysesNothing)
{
    auto scenario = oneSpeaker (50);
    scenario.noiseDbfs = -40.0;
    EngineOnCar car (scenario);
    car.engine.acquireTransferFunction();
    car.device().pump (40);

    EXPECT_TRUE (allZero (car.recorder.loopback.data(), car.recorder.loopback.size()));
    EXPECT_GT (car.engine.inputPeak.exchange (0.0f), 0.001f);
    std::vector<float> spectrum;
    EXPECT_TRUE (car.engine.inputAnalyser->getSpectrum (spectrum));
    EXPECT_FALSE (car.engine.outputAnalyser->getSpectrum (spectrum));
}

TEST (AudioEngine, MicrophoneChannelBeyondTheInputsUsesTheLastInput)
{
    // Every speaker disconnected: the microphone is silent and only the loopback
    // (the last input) carries the noise.
    auto scenario = oneSpeaker (50);
    scenario.speakers[0].connected = false;
    EngineOnCar car (scenario);
    ASSERT_TRUE (car.engine.startOutput (1));

    car.engine.micInputChannel = 5;
    car.device().pump (8);
    EXPECT_GT (car.engine.inputPeak.exchange (0.0f), 0.01f);

    car.engine.micInputChannel = 0;
    car.device().pump (8);
    EXPECT_EQ (car.engine.inputPeak.exchange (0.0f), 0.0f);
}

TEST (AudioEngine, MicrophoneChannelOneOnAOneInputDeviceUsesInputZero)
{
    EngineOnCar car (oneSpeaker (50));
    auto setup = car.engine.deviceManager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_EQ (car.engine.deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_EQ (car.engine.deviceManager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);

    car.engine.micInputChannel = 1;
    ASSERT_TRUE (car.engine.startOutput (1));
    car.device().pump (8);
    EXPECT_GT (car.engine.inputPeak.exchange (0.0f), 0.01f);
}

TEST (AudioEngine, DeviceRestartSwitchesTheOutputOffAndTakesTheNewRate)
{
    EngineOnCar car (oneSpeaker (50));
    ASSERT_TRUE (car.engine.startOutput (1));
    car.device().pump (4);
    EXPECT_FALSE (allZero (car.recorder.loopback.data(), car.recorder.loopback.size()));

    auto setup = car.engine.deviceManager.getAudioDeviceSetup();
    setup.sampleRate = 96000.0;
    setup.bufferSize = 256;
    ASSERT_EQ (car.engine.deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_EQ (car.engine.sampleRate, 96000.0);
    EXPECT_EQ (car.engine.tfAnalyser->sampleRate.load(), 96000.0);

    car.recorder.clear();
    car.device().pump (16);
    const auto latency = (size_t) car.roundTrip();
    EXPECT_TRUE (allZero (car.recorder.loopback.data() + latency, car.recorder.loopback.size() - latency));

    // Closing the device stops the callbacks; a device-list change reopens it, still silent.
    car.engine.deviceManager.closeAudioDevice();
    EXPECT_EQ (car.engine.deviceManager.getCurrentAudioDevice(), nullptr);
    car.engine.audioDeviceListChanged();
    ASSERT_NE (car.engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (car.engine.outputEnabled.load());

    car.engine.shutdown();
    EXPECT_EQ (car.engine.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioEngine, TransferFunctionUsersAreCounted)
{
    AudioEngine engine;
    auto& tf = *engine.tfAnalyser;
    const auto settings = tf.getSettings();
    EXPECT_EQ (settings.fftOrder, 14);
    EXPECT_FLOAT_EQ (settings.averaging, 0.85f);
    EXPECT_EQ (settings.minFrames, 20);

    engine.acquireTransferFunction();
    engine.acquireTransferFunction();
    EXPECT_EQ (engine.tfUsers, 2);
    EXPECT_TRUE (tf.enabled.load());

    engine.releaseTransferFunction();
    EXPECT_TRUE (tf.enabled.load());
    engine.releaseTransferFunction();
    EXPECT_FALSE (tf.enabled.load());
    engine.releaseTransferFunction();
    EXPECT_EQ (engine.tfUsers, 0);
}

namespace
{
    /** Writes a file of constant channels (one value per channel) in the given format. */
    juce::File writeConstantFile (juce::AudioFormat& format, const juce::String& name, std::vector<float> values,
                                  int lengthSamples = 48000, int bits = 32)
    {
        const auto folder = DataFolder::get().getChildFile ("media");
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        file.deleteFile();

        auto out = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (out.get(), fs, (unsigned int) values.size(), bits, {}, 0));
        if (writer == nullptr)
            return {};
        out.release();  // the writer owns the stream now

        juce::AudioBuffer<float> buffer ((int) values.size(), lengthSamples);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), values[(size_t) ch], lengthSamples);
        writer->writeFromAudioSampleBuffer (buffer, 0, lengthSamples);
        return file;
    }

    bool lastBlockIs (const std::vector<float>& x, float value)
    {
        return x.size() >= (size_t) blockSize
               && std::all_of (x.end() - blockSize, x.end(), [value] (float v) { return v == value; });
    }
}

TEST (AudioEngine, FilePlaysAsTheAverageOfItsFirstTwoChannelsOnEveryOutput)
{
    juce::WavAudioFormat wav;
    struct Case { std::vector<float> channels; int fileChannels; float played; };
    for (const auto& c : { Case { { 0.5f }, 1, 0.5f }, Case { { 0.5f, 0.25f }, 2, 0.375f },
                           Case { { 0.5f, 0.25f, 0.875f }, 2, 0.375f } })
    {
        const auto file = writeConstantFile (wav, "play-" + juce::String (c.channels.size()) + ".wav", c.channels);
        EngineOnCar car (oneSpeaker (50));
        ASSERT_TRUE (car.engine.loadFile (file));
        EXPECT_EQ (car.engine.loadedFileName, file.getFileName());
        EXPECT_EQ (car.engine.fileChannels.load(), c.fileChannels);
        EXPECT_DOUBLE_EQ (car.engine.fileLengthSeconds.load(), 1.0);
        EXPECT_NE (car.engine.readerSource, nullptr);

        // A seek made before the start is dropped; one made while playing is taken by
        // the next block (the resampler reads a few samples ahead).
        car.engine.outputGain = 0.5f;
        car.engine.seekRequestSeconds = 0.9;
        ASSERT_TRUE (car.engine.startOutput (2));
        car.device().pump (12);
        EXPECT_TRUE (lastBlockIs (car.recorder.loopback, 0.5f * c.played)) << c.channels.size();
        EXPECT_NEAR (car.engine.playPositionSeconds.load(), 12.0 * blockSize / fs, 8.0 / fs);

        car.engine.seekRequestSeconds = 0.5;
        car.device().pump (1);
        EXPECT_EQ (car.engine.seekRequestSeconds.load(), -1.0);
        // The read-ahead may not have reached the new place yet, so the block may stall there.
        EXPECT_GE (car.engine.playPositionSeconds.load(), 0.5);
        EXPECT_LE (car.engine.playPositionSeconds.load(), 0.5 + (blockSize + 8) / fs);
    }
}

TEST (AudioEngine, EveryPlaybackFormatOpensAndBadFilesKeepThePreviousOne)
{
    AudioEngine engine;
    EXPECT_FALSE (engine.startOutput (2));
    EXPECT_EQ (engine.mode.load(), 0);
    EXPECT_FALSE (engine.outputEnabled.load());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case { juce::AudioFormat* format; const char* name; int bits; };
    for (const auto& c : { Case { &wav, "a.wav", 32 }, Case { &aiff, "a.aiff", 24 }, Case { &flac, "a.flac", 24 },
                           Case { &ogg, "a.ogg", 16 } })
    {
        const auto file = writeConstantFile (*c.format, juce::String::fromUTF8 ("곡 ") + c.name, { 0.25f, 0.25f }, 24000, c.bits);
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        ASSERT_TRUE (engine.loadFile (file)) << c.name;
        EXPECT_EQ (engine.loadedFileName, file.getFileName());
        EXPECT_NEAR (engine.fileLengthSeconds.load(), 0.5, 0.01) << c.name;
    }
    // MP3 only through our own reader: JUCE's decoder is never asked.
    EXPECT_NE (dynamic_cast<Mp3AudioFormat*> (engine.formatManager.findFormatForFileExtension ("mp3")), nullptr);
    for (int i = 0; i < engine.formatManager.getNumKnownFormats(); ++i)
        EXPECT_EQ (dynamic_cast<juce::MP3AudioFormat*> (engine.formatManager.getKnownFormat (i)), nullptr);

    const auto name = engine.loadedFileName;
    const auto notAudio = DataFolder::get().getChildFile ("media").getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a sound file");
    EXPECT_FALSE (engine.loadFile (notAudio));
    EXPECT_FALSE (engine.loadFile (DataFolder::get().getChildFile ("missing.flac")));
    EXPECT_EQ (engine.loadedFileName, name);
    EXPECT_TRUE (engine.startOutput (2));
}

// The callback keeps playing while files are swapped under it. After a load the file
// is silent until the output is started again, and then the new file plays.
TEST (AudioEngine, LoadingWhilePlayingHandsTheSourceOverSafely)
{
    juce::WavAudioFormat wav;
    const auto a = writeConstantFile (wav, "a.wav", { 0.5f });
    const auto b = writeConstantFile (wav, "b.wav", { -0.25f });
    EngineOnCar car (oneSpeaker (50));
    ASSERT_TRUE (car.engine.loadFile (a));
    ASSERT_TRUE (car.engine.startOutput (2));

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        while (running.load())
            car.device().pump (1);
    });
    for (int i = 0; i < 20; ++i)
    {
        car.engine.seekRequestSeconds = 0.25;
        ASSERT_TRUE (car.engine.loadFile (i % 2 == 0 ? b : a));
        ASSERT_TRUE (car.engine.startOutput (2));
    }
    ASSERT_TRUE (car.engine.loadFile (b));
    running = false;
    audio.join();

    car.recorder.clear();
    car.device().pump (8);
    const auto latency = (size_t) car.roundTrip();
    EXPECT_TRUE (allZero (car.recorder.loopback.data() + latency, car.recorder.loopback.size() - latency));

    ASSERT_TRUE (car.engine.startOutput (2));
    car.device().pump (8);
    EXPECT_TRUE (lastBlockIs (car.recorder.loopback, -0.25f));
}

// An audio file without samples would make the looping source divide by its length.
TEST (AudioEngine, EmptyFileIsRefused)
{
    juce::WavAudioFormat wav;
    const auto good = writeConstantFile (wav, "good.wav", { 0.5f }, 4800);
    const auto empty = writeConstantFile (wav, "empty.wav", { 0.5f }, 0);
    EngineOnCar car (oneSpeaker (50));
    ASSERT_TRUE (car.engine.loadFile (good));
    ASSERT_TRUE (car.engine.startOutput (2));
    car.device().pump (4);

    EXPECT_FALSE (car.engine.loadFile (empty));
    EXPECT_EQ (car.engine.loadedFileName, "good.wav");
    car.device().pump (4);
    EXPECT_TRUE (lastBlockIs (car.recorder.loopback, 0.5f));
}

namespace
{
    void putBig (juce::MemoryOutputStream& out, juce::uint64 v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.writeByte ((char) ((v >> (8 * i)) & 0xff));
    }

    /** 168 bytes: the sound chunk before the header, which says one channel of 4 bits, so
        JUCE's reader takes 1000 frames of (1 × 4) / 8 = 0 bytes each. */
    juce::MemoryBlock zeroFrameAiff()
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        putBig (out, 160, 4);
        out.write ("AIFF", 4);
        out.write ("SSND", 4);
        putBig (out, 8 + 114, 4);
        putBig (out, 0, 8);
        for (int i = 0; i < 114; ++i)
            out.writeByte ((char) (i * 37));
        out.write ("COMM", 4);
        putBig (out, 18, 4);
        putBig (out, 1, 2);
        putBig (out, 1000, 4);
        putBig (out, 4, 2);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, 10);
        return out.getMemoryBlock();
    }

    /** An MPEG-1 Layer III frame header (96 kbit/s, 32 kHz, joint stereo: 432 bytes a frame)
        and 11 bytes of damaged side information, on which JUCE's decoder writes a float past
        its 576; padded to @p bytes (a whole frame at 432 does the same). */
    juce::MemoryBlock damagedMp3 (size_t bytes)
    {
        const unsigned char start[15] = { 0xff, 0xfb, 0x79, 0x51, 0, 0, 0x94, 0x94, 0x94, 0x94, 0, 0xff, 0, 0x2b, 0x7e };
        juce::MemoryBlock block (start, sizeof (start));
        block.setSize (juce::jmax (bytes, sizeof (start)), true);
        return block;
    }

    /** A plain PCM WAV header as its fields say, with a little sound. */
    juce::MemoryBlock wavSaying (int channels, juce::uint32 rate, int bits)
    {
        juce::MemoryOutputStream out;
        const int dataBytes = 4096;
        const int frame = channels * bits / 8;
        out.write ("RIFF", 4);
        out.writeInt (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) frame));
        out.writeShort ((short) frame);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt (dataBytes);
        for (int i = 0; i < dataBytes; ++i)
            out.writeByte ((char) (i * 13));
        return out.getMemoryBlock();
    }
}

// Damaged music files loaded while a file plays. The AIFF divided by zero on the read-ahead
// thread (the whole program died); a header claiming 300 channels or a rate of 1 Hz had the
// transport allocate and resample for what no sound card plays, and a pipe blocked the reader.
// Each is refused with its name and the reason, and the file that was playing goes on.
TEST (AudioEngine, DamagedMusicFilesAreRefusedWithTheirNameWhilePlaying)
{
    juce::WavAudioFormat wav;
    const auto good = writeConstantFile (wav, "playing.wav", { 0.5f });
    EngineOnCar car (oneSpeaker (50));
    ASSERT_TRUE (car.engine.loadFile (good));
    ASSERT_TRUE (car.engine.startOutput (2));
    car.device().pump (4);

    struct Case { const char* name; juce::MemoryBlock bytes; const char* reason; };
    const Case cases[] = {
        { "zero-frame.aiff", zeroFrameAiff(), "비트 수" },
        { "many.wav", wavSaying (300, 48000, 16), "채널 수" },
        { "slow.wav", wavSaying (1, 1, 16), "샘플레이트" },
    };
    const auto media = DataFolder::get().getChildFile ("damaged-media");
    ASSERT_TRUE (media.createDirectory().wasOk());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = media.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE (car.engine.loadFile (file));
        EXPECT_TRUE (car.engine.loadError.contains (c.name)) << car.engine.loadError;
        EXPECT_TRUE (car.engine.loadError.contains (juce::String::fromUTF8 (c.reason))) << car.engine.loadError;
        EXPECT_EQ (car.engine.loadedFileName, "playing.wav");
        car.device().pump (4);
        EXPECT_TRUE (lastBlockIs (car.recorder.loopback, 0.5f));
    }

    const auto pipe = media.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (car.engine.loadFile (pipe));
    EXPECT_TRUE (car.engine.loadError.contains ("pipe.wav")) << car.engine.loadError;

    // A good file clears the reason.
    EXPECT_TRUE (car.engine.loadFile (good));
    EXPECT_TRUE (car.engine.loadError.isEmpty());
    media.deleteRecursively();
}

namespace
{
    /** A 16-bit stereo WAV at 48 kHz whose data chunk's size field says @p dataSizeField
        (0xffffffff as a streaming writer leaves it), followed by @p heldBytes bytes of
        samples at half scale. */
    juce::MemoryBlock wavClaiming (juce::uint32 dataSizeField, int heldBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataSizeField));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt (48000);
        out.writeInt (48000 * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataSizeField);
        for (int i = 0; i < heldBytes; ++i)
            out.writeByte (i % 2 == 0 ? 0x00 : 0x40);   // 0x4000 little-endian: 0.5
        return out.getMemoryBlock();
    }

    /** The same as an AIFF (big-endian samples in a sound chunk after the header chunk). */
    juce::MemoryBlock aiffClaiming (juce::uint32 claimedFrames, int heldBytes)
    {
        juce::MemoryOutputStream out;
        const auto soundBytes = claimedFrames * 4;
        out.write ("FORM", 4);
        putBig (out, 4 + 26 + 16 + soundBytes, 4);
        out.write ("AIFF", 4);
        out.write ("COMM", 4);
        putBig (out, 18, 4);
        putBig (out, 2, 2);
        putBig (out, claimedFrames, 4);
        putBig (out, 16, 2);
        const unsigned char rate48000[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        out.write (rate48000, 10);
        out.write ("SSND", 4);
        putBig (out, 8 + soundBytes, 4);
        putBig (out, 0, 8);
        for (int i = 0; i < heldBytes; ++i)
            out.writeByte (i % 2 == 0 ? 0x40 : 0x00);
        return out.getMemoryBlock();
    }
}

// A file whose header claims more sound than the file holds (a download cut short, a header
// alone) played the missing part as silence for as long as the header said: a 44-byte WAV
// "played" for 5 s. Its length is now what the file holds, to the frame (a frame cut in two
// is not held), and a file holding no frame at all is refused with the reason.
TEST (AudioEngine, MusicFilesLastAsLongAsTheSamplesTheyHold)
{
    struct Case { const char* name; juce::MemoryBlock bytes; double seconds; };
    const Case cases[] = {
        { "cut.wav", wavClaiming (48000 * 4, 14400 * 4 + 3), 0.3 },
        { "header-only.wav", wavClaiming (5 * 48000 * 4, 0), 0.0 },
        { "streamed.wav", wavClaiming (0xffffffffu, 24000 * 4), 0.5 },
        { "whole.wav", wavClaiming (9600 * 4, 9600 * 4), 0.2 },
        { "cut.aiff", aiffClaiming (48000, 14400 * 4 + 1), 0.3 },
        { "header-only.aiff", aiffClaiming (5 * 48000, 0), 0.0 },
        { "whole.aiff", aiffClaiming (9600, 9600 * 4), 0.2 },
    };
    ASSERT_EQ (wavClaiming (5 * 48000 * 4, 0).getSize(), 44u);

    const auto media = DataFolder::get().getChildFile ("claiming-media");
    ASSERT_TRUE (media.createDirectory().wasOk());
    EngineOnCar car (oneSpeaker (50));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = media.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        if (c.seconds == 0.0)
        {
            EXPECT_FALSE (car.engine.loadFile (file));
            EXPECT_TRUE (car.engine.loadError.contains (c.name)) << car.engine.loadError;
            EXPECT_TRUE (car.engine.loadError.contains (juce::String::fromUTF8 ("샘플이 하나도 없습니다"))) << car.engine.loadError;
            continue;
        }

        ASSERT_TRUE (car.engine.loadFile (file)) << car.engine.loadError;
        EXPECT_DOUBLE_EQ (car.engine.fileLengthSeconds.load(), c.seconds);

        // What it holds plays: the samples up to the last whole frame.
        juce::String problem;
        auto reader = PlayableFile::open (car.engine.formatManager, file, problem);
        ASSERT_NE (reader, nullptr) << problem;
        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> samples (2, frames);
        ASSERT_TRUE (reader->read (&samples, 0, frames, 0, true, true));
        EXPECT_EQ (samples.findMinMax (0, 0, frames), juce::Range<float> (0.5f, 0.5f));
        EXPECT_EQ (samples.findMinMax (1, 0, frames), juce::Range<float> (0.5f, 0.5f));
    }
    media.deleteRecursively();
}

// An MP3 made by an encoder plays through the engine as the same source from a WAV does,
// sample for sample within the codec's error and from the same first sample: the engine's
// path (read-ahead, transport, mono mix) adds nothing of its own to either.
TEST (AudioEngine, Mp3PlaysAsItsSourceDoesFromTheFirstSample)
{
    const int length = 36000;
    const auto source = Mp3Files::source (fs, 2, length);
    const auto media = DataFolder::get().getChildFile ("mp3-media");
    ASSERT_TRUE (media.createDirectory().wasOk());
    const auto mp3 = media.getChildFile ("source.mp3");
    ASSERT_EQ (Mp3Files::encode (source, fs, mp3, { "-b", "256" }), juce::String());
    const auto wav = media.getChildFile ("source.wav");
    {
        std::unique_ptr<juce::OutputStream> out (wav.createOutputStream());
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), fs, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, length));
    }

    // Within what the read-ahead holds from the load on, however slow its thread.
    constexpr int blocks = 20;
    const auto play = [&] (const juce::File& file)
    {
        EngineOnCar car (oneSpeaker (50));
        EXPECT_TRUE (car.engine.loadFile (file)) << car.engine.loadError;
        EXPECT_DOUBLE_EQ (car.engine.fileLengthSeconds.load(), length / fs);
        EXPECT_EQ (car.engine.fileChannels.load(), 2);
        EXPECT_TRUE (car.engine.startOutput (2));
        car.device().pump (blocks);
        return car.recorder.loopback;
    };
    const auto fromWav = play (wav);
    const auto fromMp3 = play (mp3);
    ASSERT_EQ (fromWav.size(), fromMp3.size());

    // The best match of the two within ±1200 samples, and the error there.
    const int n = (int) fromWav.size();
    const auto errorDb = [&] (int lag)
    {
        double error = 0.0, energy = 0.0;
        for (int i = 2000; i < n - 2000; ++i)
        {
            const double d = fromMp3[(size_t) (i + lag)] - fromWav[(size_t) i];
            error += d * d;
            energy += (double) fromWav[(size_t) i] * fromWav[(size_t) i];
        }
        return 10.0 * std::log10 (error / energy);
    };
    int bestLag = 0;
    double bestError = errorDb (0);
    for (int lag = -1200; lag <= 1200; ++lag)
        if (const auto e = errorDb (lag); e < bestError)
        {
            bestError = e;
            bestLag = lag;
        }
    EXPECT_EQ (bestLag, 0);
    EXPECT_LT (errorDb (0), -25.0);
    EXPECT_GT (errorDb (1), -25.0);
    media.deleteRecursively();
}

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** Where the second MPEG frame header starts (the first holds LAME's Info tag). */
    size_t secondFrame (const juce::MemoryBlock& mp3)
    {
        const auto* b = static_cast<const unsigned char*> (mp3.getData());
        for (size_t i = 4; i + 1 < mp3.getSize(); ++i)
            if (b[i] == 0xff && (b[i + 1] & 0xe0) == 0xe0)
                return i;
        return 0;
    }
}

// Damaged MP3s loaded while a file plays: each is refused with its name and the reason, or
// loads with no more than it holds and plays (finite samples) as far as it holds, and the
// file that was playing goes on when it is refused. JUCE's decoder wrote past its arrays on
// the 15-byte file and the damaged frame; the sanitizer build checks that no read or write
// leaves its buffer here.
TEST (AudioEngine, DamagedMp3sAreRefusedWithTheirReasonOrPlayAsFarAsTheyHold)
{
    const auto media = DataFolder::get().getChildFile ("damaged-mp3");
    ASSERT_TRUE (media.createDirectory().wasOk());
    const double rate = 44100.0;
    const int length = 44100;
    const auto good = media.getChildFile ("good.mp3");
    ASSERT_EQ (Mp3Files::encode (Mp3Files::source (rate, 2, length), rate, good, { "-b", "192" }), juce::String());
    const auto whole = bytesOf (good);
    const auto audioStart = secondFrame (whole);
    ASSERT_GT (audioStart, 100u);

    const auto cut = [&] (size_t bytes) { return juce::MemoryBlock (whole.getData(), bytes); };
    const auto turnedOver = [&] (size_t from, size_t count)
    {
        auto block = whole;
        for (size_t i = from; i < std::min (from + count, block.getSize()); ++i)
            block[i] = (char) ~block[i];
        return block;
    };

    enum class Expect { refused, cutShort, either };
    struct Case { const char* name; juce::MemoryBlock bytes; Expect expect; };
    const Case cases[] = {
        { "15-bytes.mp3", damagedMp3 (15), Expect::refused },
        { "one-damaged-frame.mp3", damagedMp3 (432), Expect::either },
        { "empty.mp3", juce::MemoryBlock(), Expect::refused },
        { "text.mp3", juce::MemoryBlock ("not a sound, only words", 23), Expect::refused },
        { "tag-only.mp3", cut (audioStart + 100), Expect::refused },
        { "cut-in-a-frame.mp3", cut (whole.getSize() * 3 / 5 + 101), Expect::cutShort },
        { "turned-over-after-the-header.mp3", turnedOver (4, whole.getSize()), Expect::either },
        { "turned-over-side-information.mp3", turnedOver (audioStart + 4, 32), Expect::either },
        { "turned-over-in-the-middle.mp3", turnedOver (whole.getSize() / 2, 200), Expect::either },
    };

    juce::WavAudioFormat wav;
    const auto playing = writeConstantFile (wav, "playing.wav", { 0.5f });
    EngineOnCar car (oneSpeaker (50));
    // Blocks go on while a file loads, as a device's would: the transport's stop waits for one.
    const auto loadWhilePlaying = [&] (const juce::File& file)
    {
        std::atomic<bool> loaded { false };
        std::thread audio ([&] {
            while (! loaded.load())
                car.device().pump (1);
        });
        const bool ok = car.engine.loadFile (file);
        loaded = true;
        audio.join();
        return ok;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (loadWhilePlaying (playing));
        ASSERT_TRUE (car.engine.startOutput (2));
        car.device().pump (2);

        const auto file = media.getChildFile (c.name);
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());   // an empty one too (replaceWithData deletes for no bytes)
        ASSERT_TRUE (c.bytes.getSize() == 0 || file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const bool loaded = loadWhilePlaying (file);
        if (! loaded)
        {
            EXPECT_NE (c.expect, Expect::cutShort) << car.engine.loadError;
            EXPECT_TRUE (car.engine.loadError.contains (c.name)) << car.engine.loadError;
            EXPECT_TRUE (car.engine.loadError.contains ("MP3")) << car.engine.loadError;
            EXPECT_EQ (car.engine.loadedFileName, "playing.wav");
            // The file that played goes on; its read-ahead thread may be a moment behind on a
            // busy machine, so blocks are pumped until it is heard again (or a bound is reached).
            const auto until = juce::Time::getMillisecondCounter() + 10000;
            do
                car.device().pump (1);
            while (! lastBlockIs (car.recorder.loopback, 0.5f) && juce::Time::getMillisecondCounter() < until);
            EXPECT_TRUE (lastBlockIs (car.recorder.loopback, 0.5f));
            continue;
        }

        EXPECT_NE (c.expect, Expect::refused);
        EXPECT_LE (car.engine.fileLengthSeconds.load(), length / rate);
        if (c.expect == Expect::cutShort)
        {
            // About three fifths of the frames, whole ones only.
            EXPECT_NEAR (car.engine.fileLengthSeconds.load(), 0.6, 3 * 1152 / rate);
        }

        car.recorder.clear();
        ASSERT_TRUE (car.engine.startOutput (2));
        car.engine.seekRequestSeconds = 0.25;
        car.device().pump (16);
        for (auto v : car.recorder.loopback)
            ASSERT_TRUE (std::isfinite (v));
    }
    media.deleteRecursively();
}

// A file opened in the background (an MP3's full scan, a cut file's count) is put in place on
// the message thread, and only the newest request is: one superseded while it opens, by
// another in the background or by a direct load, is dropped unheard and its callback never
// runs. A refusal keeps the file before it; an engine gone before its file opened is left alone.
TEST (AudioEngine, FilesOpenedInTheBackgroundArriveNewestFirstOnTheMessageThread)
{
    juce::WavAudioFormat wav;
    const auto a = writeConstantFile (wav, "bg-a.wav", { 0.5f }, 24000);
    const auto b = writeConstantFile (wav, "bg-b.wav", { -0.25f }, 48000);
    const auto c = writeConstantFile (wav, "bg-c.wav", { 0.125f }, 96000);
    const auto damaged = DataFolder::get().getChildFile ("media").getChildFile ("bg-damaged.wav");
    ASSERT_TRUE (damaged.replaceWithText ("not a sound file"));

    EngineOnCar car (oneSpeaker (50));
    auto& engine = car.engine;
    std::vector<std::pair<juce::String, bool>> done;
    const auto load = [&] (const juce::File& file)
    {
        engine.loadFileInBackground (file, [&done, name = file.getFileName()] (bool loaded) { done.emplace_back (name, loaded); });
    };
    const auto settled = [&] { return MessagePump::until ([&] { return ! engine.isLoadingFile(); }) && MessagePump::flush(); };

    // Nothing changes until the message thread puts the file in place.
    load (a);
    EXPECT_TRUE (engine.isLoadingFile());
    EXPECT_EQ (engine.loadingFileName, "bg-a.wav");
    EXPECT_EQ (engine.readerSource, nullptr);
    EXPECT_FALSE (engine.startOutput (2));
    ASSERT_TRUE (settled());
    ASSERT_EQ (done.size(), 1u);
    EXPECT_EQ (done[0], std::make_pair (juce::String ("bg-a.wav"), true));
    EXPECT_EQ (engine.loadedFileName, "bg-a.wav");
    EXPECT_DOUBLE_EQ (engine.fileLengthSeconds.load(), 0.5);

    // The newest of several requests, and it alone, arrives; a refusal keeps what played.
    done.clear();
    load (b);
    load (damaged);
    load (c);
    ASSERT_TRUE (settled());
    EXPECT_EQ (done, (std::vector<std::pair<juce::String, bool>> { { "bg-c.wav", true } }));
    EXPECT_EQ (engine.loadedFileName, "bg-c.wav");
    EXPECT_DOUBLE_EQ (engine.fileLengthSeconds.load(), 2.0);

    done.clear();
    load (damaged);
    ASSERT_TRUE (settled());
    EXPECT_EQ (done, (std::vector<std::pair<juce::String, bool>> { { "bg-damaged.wav", false } }));
    EXPECT_TRUE (engine.loadError.contains ("bg-damaged.wav")) << engine.loadError;
    EXPECT_EQ (engine.loadedFileName, "bg-c.wav");

    // A direct load supersedes one still opening.
    done.clear();
    load (b);
    ASSERT_TRUE (engine.loadFile (a));
    EXPECT_FALSE (engine.isLoadingFile());
    ASSERT_TRUE (MessagePump::flush (4));
    EXPECT_TRUE (done.empty());
    EXPECT_EQ (engine.loadedFileName, "bg-a.wav");

    // An engine that goes while its file opens waits for the opening and hears nothing of it.
    {
        AudioEngine gone;
        gone.loadFileInBackground (c, [&done] (bool) { done.emplace_back ("gone", true); });
    }
    ASSERT_TRUE (MessagePump::flush (4));
    EXPECT_TRUE (done.empty());
}
