#include "engine/Mp3AudioFormat.h"
#include "engine/PlayableFile.h"

#include "support/Mp3Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Energy of (decoded shifted by @p lag) minus source, over the source's energy, in dB,
        from @p from to @p to of the source. */
    double errorDb (const float* source, const float* decoded, int length, int lag, int from, int to)
    {
        double error = 0.0, energy = 0.0;
        for (int i = std::max (from, -lag); i < std::min (to, length - lag); ++i)
        {
            const double d = decoded[i + lag] - source[i];
            error += d * d;
            energy += (double) source[i] * source[i];
        }
        return 10.0 * std::log10 (error / energy);
    }

    /** The shift of @p decoded against @p source (within ±@p range) that matches best over a
        stretch in the middle. */
    int bestLag (const float* source, const float* decoded, int length, int range)
    {
        const int from = length / 3, to = from + 4096;
        int best = 0;
        double bestSum = -1.0e30;
        for (int lag = -range; lag <= range; ++lag)
        {
            double sum = 0.0;
            for (int i = from; i < to; ++i)
                if (i + lag >= 0 && i + lag < length)
                    sum += (double) source[i] * decoded[i + lag];
            if (sum > bestSum)
            {
                bestSum = sum;
                best = lag;
            }
        }
        return best;
    }

    std::unique_ptr<juce::AudioFormatReader> openMp3 (const juce::File& file, juce::String& problem)
    {
        juce::AudioFormatManager formats;
        PlayableFile::registerFormats (formats);
        return PlayableFile::open (formats, file, problem);
    }

    juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> decoded ((int) reader.numChannels, (int) reader.lengthInSamples);
        EXPECT_TRUE (reader.read (&decoded, 0, decoded.getNumSamples(), 0, true, true));
        return decoded;
    }

    // Within this an encoding at these bit rates holds the source (-26 to -58 dB measured);
    // a shift of one sample misses it by far more (about -8 dB).
    constexpr double codecErrorDb = -20.0;
}

// MP3s made by an encoder from a known source, at both rates, mono and stereo, constant and
// variable bit rate: the reader gives exactly as many samples as went in, from the first
// (the encoder's delay and padding are taken off), each within the codec's error of its
// source. JUCE's own reader started about 1100 samples late and ran that much longer.
TEST (Mp3AudioFormat, PlaysItsSourceFromTheFirstSampleWithItsTrueLength)
{
    struct Case { double rate; int channels; juce::StringArray options; };
    const Case cases[] = {
        { 44100.0, 1, { "-b", "128" } },
        { 44100.0, 2, { "-b", "192" } },
        { 48000.0, 1, { "-V", "2" } },
        { 48000.0, 2, { "-b", "256" } },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.rate, 0) + "-" + juce::String (c.channels) + ".mp3";
        SCOPED_TRACE (name);
        const int length = (int) c.rate * 3 / 4 + 123;   // not a whole number of MP3 frames
        const auto source = Mp3Files::source (c.rate, c.channels, length);
        const auto mp3 = folder.getChildFile (name);
        ASSERT_EQ (Mp3Files::encode (source, c.rate, mp3, c.options), juce::String());

        juce::String problem;
        auto reader = openMp3 (mp3, problem);
        ASSERT_NE (reader, nullptr) << problem;
        EXPECT_EQ (reader->getFormatName(), Mp3AudioFormat::formatName);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        ASSERT_EQ (reader->lengthInSamples, (juce::int64) length);

        const auto decoded = readAll (*reader);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto* s = source.getReadPointer (ch);
            const auto* d = decoded.getReadPointer (ch);
            EXPECT_EQ (bestLag (s, d, length, 2000), 0) << "channel " << ch;
            EXPECT_LT (errorDb (s, d, length, 0, 0, length), codecErrorDb) << "channel " << ch;
            // The measure itself: one sample early or late fails it.
            EXPECT_GT (errorDb (s, d, length, 1, 0, length), codecErrorDb) << "channel " << ch;
            EXPECT_GT (errorDb (s, d, length, -1, 0, length), codecErrorDb) << "channel " << ch;
            // The first and the last thousand samples too.
            EXPECT_LT (errorDb (s, d, length, 0, 0, 1000), codecErrorDb) << "channel " << ch;
            EXPECT_LT (errorDb (s, d, length, 0, length - 1000, length), codecErrorDb) << "channel " << ch;
        }
    }
}

// The player reads from wherever it is asked (a seek, the loop's return to the start): every
// read gives the samples a read from the start gives there.
TEST (Mp3AudioFormat, ReadsFromAnyPlaceGiveTheSamplesOfThatPlace)
{
    TempFolder folder;
    const double rate = 44100.0;
    const int length = 30000;
    const auto mp3 = folder.getChildFile ("seek.mp3");
    ASSERT_EQ (Mp3Files::encode (Mp3Files::source (rate, 2, length), rate, mp3, { "-b", "160" }), juce::String());

    juce::String problem;
    auto reader = openMp3 (mp3, problem);
    ASSERT_NE (reader, nullptr) << problem;
    const auto whole = readAll (*reader);

    struct Read { juce::int64 start; int count; };
    const Read reads[] = { { 20000, 3000 }, { 1, 1 }, { 0, 700 }, { 1151, 2 }, { 29990, 100 },
                           { 9000, 9000 }, { 5, 4000 }, { 29999, 1 }, { 12345, 512 } };
    for (const auto& r : reads)
    {
        SCOPED_TRACE (juce::String (r.start) + " + " + juce::String (r.count));
        juce::AudioBuffer<float> part (2, r.count);
        part.clear();
        ASSERT_TRUE (reader->read (&part, 0, r.count, r.start, true, true));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < r.count; ++i)
            {
                const auto at = r.start + i;
                const float expected = at < length ? whole.getSample (ch, (int) at) : 0.0f;
                ASSERT_NEAR (part.getSample (ch, i), expected, 1.0e-6f) << "sample " << at << " channel " << ch;
            }
    }
}

// JUCE's contract for a format: a stream it cannot read stays with the caller when asked.
TEST (Mp3AudioFormat, AStreamItCannotReadStaysWithTheCallerWhenAsked)
{
    Mp3AudioFormat format;
    const char text[] = "not an MP3 at all, only text that goes on for a while to be looked through";
    juce::MemoryInputStream kept (text, sizeof (text), false);
    EXPECT_EQ (format.createReaderFor (&kept, false), nullptr);
    EXPECT_GE (kept.getTotalLength(), 1);

    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream (text, sizeof (text), true), true), nullptr);

    juce::String problem;
    EXPECT_EQ (Mp3AudioFormat::openReader (std::make_unique<juce::MemoryInputStream> (text, sizeof (text), false), problem),
               nullptr);
    EXPECT_TRUE (problem.contains ("MP3")) << problem;
}

// Files joined end to end (an album cut into one file, or a stream's parts) play whole: the
// first part's gapless tag counts only its own frames, and the decoder had ended there (20
// joined files showed 5:00 for 100 minutes). Read as one stream, each part keeps its encoder's
// delay, tag frame and padding. A part of another rate or channel count cannot play in the
// first one's format: the length ends where it begins, and the first part stays gapless.
TEST (Mp3AudioFormat, JoinedFilesPlayWholeAndStopWhereTheFormatChanges)
{
    TempFolder folder;
    const double rate = 44100.0;
    const int firstLength = 40000, secondLength = 50000;
    const auto first = Mp3Files::source (rate, 2, firstLength);
    juce::AudioBuffer<float> second (2, secondLength);   // the source again, the channels swapped
    const auto longer = Mp3Files::source (rate, 2, secondLength);
    second.copyFrom (0, 0, longer, 1, 0, secondLength);
    second.copyFrom (1, 0, longer, 0, 0, secondLength);
    const auto otherRate = Mp3Files::source (48000.0, 2, secondLength);

    const auto a = folder.getChildFile ("a.mp3"), b = folder.getChildFile ("b.mp3"), c = folder.getChildFile ("c.mp3");
    ASSERT_EQ (Mp3Files::encode (first, rate, a, { "-b", "192" }), juce::String());
    ASSERT_EQ (Mp3Files::encode (second, rate, b, { "-b", "192" }), juce::String());
    ASSERT_EQ (Mp3Files::encode (otherRate, 48000.0, c, { "-b", "192" }), juce::String());

    const auto join = [&] (const juce::File& one, const juce::File& two, const char* name)
    {
        juce::MemoryBlock bytes;
        one.loadFileAsData (bytes);
        juce::MemoryBlock more;
        two.loadFileAsData (more);
        bytes.append (more.getData(), more.getSize());
        const auto joined = folder.getChildFile (name);
        EXPECT_TRUE (joined.replaceWithData (bytes.getData(), bytes.getSize()));
        return joined;
    };

    {
        SCOPED_TRACE ("one format");
        juce::String problem;
        auto reader = openMp3 (join (a, b, "ab.mp3"), problem);
        ASSERT_NE (reader, nullptr) << problem;
        // Each part's delay, tag frame and padding: a few frames each.
        EXPECT_GE (reader->lengthInSamples, firstLength + secondLength);
        EXPECT_LE (reader->lengthInSamples, firstLength + secondLength + 6 * 1152);
        const auto decoded = readAll (*reader);
        const int length = (int) reader->lengthInSamples;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* all = decoded.getReadPointer (ch);
            const int firstLag = bestLag (first.getReadPointer (ch), all, firstLength, 3 * 1152);
            EXPECT_GE (firstLag, 0) << "channel " << ch;
            EXPECT_LT (errorDb (first.getReadPointer (ch), all, firstLength, firstLag, 0, firstLength - 1200), codecErrorDb)
                << "channel " << ch;
            // The second part follows, after the first's padding and its own delay, and plays
            // to its last sample.
            const auto* rest = all + firstLength + firstLag;
            const int lag = bestLag (second.getReadPointer (ch), rest, secondLength, 4 * 1152);
            EXPECT_GE (lag, 0) << "channel " << ch;
            EXPECT_LE (firstLength + firstLag + lag + secondLength, length) << "channel " << ch;
            EXPECT_LT (errorDb (second.getReadPointer (ch), rest, secondLength, lag, 0, secondLength), codecErrorDb)
                << "channel " << ch;
        }
    }
    {
        SCOPED_TRACE ("the second part at another rate");
        juce::String problem;
        auto reader = openMp3 (join (a, c, "ac.mp3"), problem);
        ASSERT_NE (reader, nullptr) << problem;
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->lengthInSamples, firstLength);
        const auto decoded = readAll (*reader);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (errorDb (first.getReadPointer (ch), decoded.getReadPointer (ch), firstLength, 0, 0, firstLength),
                       codecErrorDb) << "channel " << ch;
    }
}
