#include "engine/AudioEngine.h"
#include "engine/PlayableFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr double fs = 48000.0;

    /** A stereo file from JUCE's own writer: a sine on the left, a constant 0.25 on the
        right, which no decoder gives as zero where it holds the sound. */
    juce::MemoryBlock encode (juce::AudioFormat& format, int samples, int quality)
    {
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), fs, 2, 16, {}, quality));
        if (writer == nullptr)
            return {};
        juce::AudioBuffer<float> source (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            source.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            source.setSample (1, i, 0.25f);
        }
        writer->writeFromAudioSampleBuffer (source, 0, samples);
        writer.reset();
        return bytes;
    }

    /** Everything JUCE's own reader gives for the file, zeros past the cut included. */
    juce::AudioBuffer<float> decodeAsJuceDoes (juce::AudioFormat& format, const juce::File& file, int samples)
    {
        juce::AudioBuffer<float> out (2, samples);
        out.clear();
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return out;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
        if (reader != nullptr)
            reader->read (&out, 0, samples, 0, true, true);
        return out;
    }

    /** Where the right channel, 0.25 throughout the source, stops: what really decodes. */
    int soundUntil (const juce::AudioBuffer<float>& decoded)
    {
        int end = 0;
        for (int i = 0; i < decoded.getNumSamples(); ++i)
            if (std::abs (decoded.getSample (1, i) - 0.25f) < 0.05f)
                end = i + 1;
        return end;
    }
}

// A FLAC or Ogg Vorbis file cut short: JUCE's readers keep the length the stream claims
// (FLAC's header; Ogg's last whole page) and read zeros past the cut, reporting success, so
// the missing part played as silence taken for music. Its length is now what decodes, each
// sample as the uncut file has it; a file with nothing that decodes (cut in its header or its
// first frame) is refused with the reason, naming the file. No cut point breaks anything.
TEST (PlayableFile, CutFlacAndOggPlayWhatTheyHold)
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    PlayableFile::registerFormats (formats);
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case { juce::AudioFormat* format; const char* ext; int samples; int quality; };
    for (const auto& c : { Case { &flac, "flac", 48000, 0 }, Case { &ogg, "ogg", 144000, 4 } })
    {
        SCOPED_TRACE (c.ext);
        const auto whole = encode (*c.format, c.samples, c.quality);
        ASSERT_GT (whole.getSize(), 1000u);
        const auto uncut = folder.getChildFile (juce::String ("whole.") + c.ext);
        ASSERT_TRUE (uncut.replaceWithData (whole.getData(), whole.getSize()));
        const auto reference = decodeAsJuceDoes (*c.format, uncut, c.samples);
        ASSERT_EQ (soundUntil (reference), c.samples);

        int refused = 0, shortened = 0, previous = 0;
        for (int step = 1; step <= 64; ++step)
        {
            const auto bytes = whole.getSize() * (size_t) step / 64;
            SCOPED_TRACE (juce::String ((int) bytes) + " bytes");
            const auto file = folder.getChildFile (juce::String ("cut ") + juce::String (step) + "." + c.ext);
            ASSERT_TRUE (file.replaceWithData (whole.getData(), bytes));
            const int truth = soundUntil (decodeAsJuceDoes (*c.format, file, c.samples));

            juce::String problem;
            auto reader = PlayableFile::open (formats, file, problem);
            if (reader == nullptr)
            {
                ++refused;
                EXPECT_EQ (truth, 0);
                EXPECT_TRUE (problem.contains (file.getFileName())) << problem;
                EXPECT_TRUE (problem.contains (utf8 ("소리 데이터가 없습니다"))) << problem;
                EXPECT_TRUE (problem.contains (utf8 ("잘린 파일"))) << problem;
                continue;
            }

            const auto length = (int) reader->lengthInSamples;
            EXPECT_EQ (length, truth);
            EXPECT_GE (length, previous);
            previous = length;
            shortened += length < c.samples;

            juce::AudioBuffer<float> held (2, length);
            ASSERT_TRUE (reader->read (&held, 0, length, 0, true, true));
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    worst = std::max (worst, std::abs (held.getSample (ch, i) - reference.getSample (ch, i)));
            EXPECT_LE (worst, c.format == &flac ? 0.0f : 1.0e-4f);
        }
        // Cut in the header, in the first frame or page, and mid-file, all met above.
        EXPECT_GE (refused, 2);
        EXPECT_GE (shortened, 3);
        EXPECT_EQ (previous, c.samples);
    }
}

// Through the engine: a cut FLAC lasts as long as it holds, one cut in its header is refused
// with its reason, and the file before it stays loaded.
TEST (PlayableFile, TheEngineTakesACutFlacsLengthFromWhatDecodes)
{
    TempFolder folder;
    juce::FlacAudioFormat flac;
    const auto whole = encode (flac, 48000, 0);
    const auto half = folder.getChildFile ("half.flac");
    ASSERT_TRUE (half.replaceWithData (whole.getData(), whole.getSize() / 2));
    const auto header = folder.getChildFile ("header.flac");
    ASSERT_TRUE (header.replaceWithData (whole.getData(), 30));

    AudioEngine engine;
    ASSERT_TRUE (engine.loadFile (half)) << engine.loadError;
    const double truth = soundUntil (decodeAsJuceDoes (flac, half, 48000)) / fs;
    EXPECT_GT (truth, 0.2);
    EXPECT_LT (truth, 0.8);
    EXPECT_DOUBLE_EQ (engine.fileLengthSeconds.load(), truth);

    EXPECT_FALSE (engine.loadFile (header));
    EXPECT_TRUE (engine.loadError.contains ("header.flac")) << engine.loadError;
    EXPECT_TRUE (engine.loadError.contains (utf8 ("FLAC 머리글"))) << engine.loadError;
    EXPECT_EQ (engine.loadedFileName, "half.flac");
}
