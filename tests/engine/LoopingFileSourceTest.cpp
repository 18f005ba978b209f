#include "engine/LoopingFileSource.h"
#include "support/EngineOnCar.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Sample i of a file of n: every one different, none zero, exact in a float WAV. */
    float sampleOf (int i, int n) { return 0.25f + 0.5f * (float) (i + 1) / (float) (n + 1); }

    /** A 32-bit float mono WAV at 48 kHz of @p n samples; channel 1, where asked for, the
        negated samples. */
    juce::File writeWav (const TempFolder& folder, int n, int channels = 1)
    {
        const auto file = folder.getChildFile ("loop-" + juce::String (n) + ".wav");
        auto out = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (out.get(), 48000.0, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
            return {};
        out.release();
        juce::AudioBuffer<float> samples (channels, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                samples.setSample (ch, i, ch == 0 ? sampleOf (i, n) : -sampleOf (i, n));
        writer->writeFromAudioSampleBuffer (samples, 0, n);
        return file;
    }

    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    }
}

// Blocks shorter than, as long as, and longer than the file, read one after another into a
// buffer full of other samples: each block holds the file's samples in turn and nothing
// else. JUCE's looping source read one wrap per block, so a block longer than the file
// kept what the buffer held before in its tail (a block of n + 1 got one sample).
TEST (LoopingFileSource, EveryBlockHoldsTheFileInTurnWhateverItsLength)
{
    TempFolder folder;
    for (const int n : { 1, 5, 511, 512, 513 })
    {
        const auto file = writeWav (folder, n, 2);
        for (const int block : { 1, n - 1, n, n + 1, 2 * n + 3, 2048 })
        {
            if (block < 1)
                continue;
            SCOPED_TRACE (juce::String (n) + " samples, blocks of " + juce::String (block));
            LoopingFileSource source (readerFor (file).release());
            source.prepareToPlay (block, 48000.0);

            juce::AudioBuffer<float> buffer (2, block + 7);
            juce::int64 played = 0;
            for (int round = 0; round < 5; ++round)
            {
                buffer.clear();
                juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 9.0f, buffer.getNumSamples());
                juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 9.0f, buffer.getNumSamples());
                source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 3, block));

                int wrong = 0;
                for (int i = 0; i < block; ++i)
                {
                    const float expected = sampleOf ((int) ((played + i) % n), n);
                    wrong += buffer.getSample (0, 3 + i) != expected || buffer.getSample (1, 3 + i) != -expected;
                }
                EXPECT_EQ (wrong, 0) << "round " << round;
                // Around the block, nothing was written.
                EXPECT_EQ (buffer.getSample (0, 2), 9.0f);
                EXPECT_EQ (buffer.getSample (0, 3 + block), 9.0f);
                played += block;
                EXPECT_EQ (source.getNextReadPosition(), played % n);
            }
        }
    }
}

// Through the engine as a user plays it (read-ahead, transport, mono mix, every output): a
// file of a few samples, and files of one device block and one read-ahead chunk, each one
// sample either side, loop exactly their samples once the first block has come through.
TEST (LoopingFileSource, TheEnginePlaysAShortFileAsItsSamplesOverAndOver)
{
    TempFolder folder;
    for (const int n : { 5, EngineOnCar::blockSize - 1, EngineOnCar::blockSize, EngineOnCar::blockSize + 1, 2047, 2048, 2049 })
    {
        SCOPED_TRACE (n);
        EngineOnCar car (oneSpeaker (50));
        ASSERT_TRUE (car.engine.loadFile (writeWav (folder, n))) << car.engine.loadError;
        ASSERT_TRUE (car.engine.startOutput (2));
        car.device().pump (10);

        // The loopback carries the file from where the interface's latency and the first
        // block of the read-ahead bring it: the file's first sample starts it.
        const auto& played = car.recorder.loopback;
        size_t first = 0;
        while (first < played.size() && played[first] == 0.0f)
            ++first;
        ASSERT_LT (first + 2 * (size_t) n, played.size());
        EXPECT_EQ (played[first], sampleOf (0, n));

        int wrong = 0;
        for (size_t i = first; i < played.size(); ++i)
            wrong += played[i] != sampleOf ((int) ((i - first) % (size_t) n), n);
        EXPECT_EQ (wrong, 0);
    }
}
