#include "engine/Mp3AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    class Mp3Reader final : public juce::AudioFormatReader
    {
    public:
        explicit Mp3Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, Mp3AudioFormat::formatName) {}

        ~Mp3Reader() override
        {
            if (handle != nullptr)
                mpg123_delete (handle);
        }

        /** Empty when the stream holds sound the decoder can play, why not otherwise. */
        juce::String open()
        {
            if (auto problem = start (0); problem.isNotEmpty())
                return problem;

            if (moreFollows())
                if (auto problem = takeTheWholeJoin(); problem.isNotEmpty())
                    return problem;
            return seekTo (0) ? juce::String() : utf8 ("MP3 파일을 처음부터 읽을 수 없습니다 (손상되었습니다)");
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            if (startSampleInFile != position && ! seekTo (startSampleInFile))
            {
                silence (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return true;
            }

            const int channels = (int) numChannels;
            int idleReads = 0;
            while (numSamples > 0)
            {
                const int wanted = std::min (numSamples, framesPerRead);
                size_t bytes = 0;
                const int result = mpg123_read (handle, interleaved.data(), (size_t) (wanted * channels) * sizeof (float), &bytes);
                const int frames = std::min (wanted, (int) (bytes / (sizeof (float) * (size_t) channels)));

                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                        for (int i = 0; i < frames; ++i)
                            dest[startOffsetInDestBuffer + i] = interleaved[(size_t) (i * channels + std::min (ch, channels - 1))];

                startOffsetInDestBuffer += frames;
                numSamples -= frames;
                position += frames;

                const bool goesOn = (result == MPG123_OK || (result == MPG123_NEW_FORMAT && formatUnchanged()))
                                 && (frames > 0 || ++idleReads < 4);
                if (! goesOn)
                {
                    // The end of what the file holds, or a frame it cannot decode: silence
                    // from there, and the next read finds its place anew.
                    silence (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                    position = -1;
                    break;
                }
            }
            return true;
        }

    private:
        /** Opens the decoder on the stream from its first byte with @p extraFlags, checks its
            format and counts its length. Empty when it holds sound to play, why not otherwise. */
        juce::String start (long extraFlags)
        {
            int error = MPG123_OK;
            handle = mpg123_new (nullptr, &error);
            if (handle == nullptr)
                return utf8 ("MP3 디코더를 시작할 수 없습니다");

            // Skipping the ID3v2 tag unread keeps a large cover picture out of memory; one
            // stream, one format (a stream that changes its rate or channels half way stops
            // there) and no resampling inside the decoder. Without the one-stream rule the
            // decoder's seek frees memory it does not own on damaged joins.
            const long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2
                             | MPG123_NO_FRANKENSTEIN | extraFlags;
            if (mpg123_param2 (handle, MPG123_FLAGS, flags, 0.0) != MPG123_OK || ! acceptFloat (0, MPG123_MONO | MPG123_STEREO))
                return utf8 ("MP3 디코더를 설정할 수 없습니다");

            if (! input->setPosition (0) || mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK
                || mpg123_open_handle (handle, this) != MPG123_OK)
                return utf8 ("파일을 열 수 없습니다");

            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK)
                return utf8 ("MP3 소리 프레임을 찾을 수 없습니다 (MP3 파일이 아니거나 손상되었습니다)");
            if ((channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32 || rate <= 0)
                return utf8 ("MP3 파일의 형식을 읽을 수 없습니다");

            // From here on this one format only.
            if (! acceptFloat (rate, channels))
                return utf8 ("MP3 디코더를 설정할 수 없습니다");

            // Counts the frames the file really holds (a header may promise more than a cut
            // file has) and indexes them, so a seek lands on its sample.
            if (mpg123_scan (handle) != MPG123_OK)
                return utf8 ("MP3 파일을 끝까지 훑을 수 없습니다 (손상되었습니다)");
            const auto length = mpg123_length (handle);
            if (length <= 0)
                return utf8 ("MP3 소리 프레임이 없습니다 (잘리거나 손상된 파일입니다)");

            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = (juce::int64) length;
            interleaved.resize ((size_t) (framesPerRead * channels));
            return {};
        }

        /** Files joined end to end (an album in one file): the first part's gapless tag counts
            only its own frames and the decoder ends there. The stream is read again as one,
            every tag frame as sound, and taken where that plays more than the first part's
            delay, tag and padding (a few frames) longer; otherwise the gapless reading is made
            again (the stream has moved under the first decoder). Empty, or why not. */
        juce::String takeTheWholeJoin()
        {
            const auto gaplessLength = lengthInSamples;
            replaceDecoder();
            if (start (MPG123_IGNORE_INFOFRAME).isEmpty() && lengthInSamples > gaplessLength + 3 * mpg123_spf (handle))
                return {};
            replaceDecoder();
            return start (0);
        }

        void replaceDecoder()
        {
            if (handle != nullptr)
                mpg123_delete (handle);
            handle = nullptr;
        }

        /** True when the decoder's end leaves more of the file than a closing tag would (an
            ID3v1 or APE tag, a few kilobytes). */
        bool moreFollows()
        {
            if (! seekTo (std::max<juce::int64> (0, lengthInSamples - 1)))
                return false;
            for (int reads = 0; reads < 8; ++reads)
            {
                size_t bytes = 0;
                if (mpg123_read (handle, interleaved.data(), interleaved.size() * sizeof (float), &bytes) != MPG123_OK)
                    break;
            }
            position = -1;
            const auto at = (juce::int64) mpg123_tell_stream (handle);
            return at > 0 && input->getTotalLength() - at > 16384;
        }

        bool acceptFloat (long rate, int channels)
        {
            if (mpg123_format_none (handle) != MPG123_OK)
                return false;
            if (rate > 0)
                return mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32) == MPG123_OK;

            const long* rates = nullptr;
            size_t count = 0;
            mpg123_rates (&rates, &count);
            for (size_t i = 0; i < count; ++i)
                if (mpg123_format (handle, rates[i], channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
                    return false;
            return count > 0;
        }

        bool formatUnchanged()
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            return mpg123_getformat (handle, &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate
                && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
        }

        bool seekTo (juce::int64 sample)
        {
            position = -1;
            if (mpg123_seek (handle, (off_t) sample, SEEK_SET) != (off_t) sample)
                return false;
            position = sample;
            return true;
        }

        static void silence (int* const* destChannels, int numDestChannels, int start, int numSamples)
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr && numSamples > 0)
                    juce::zeromem (destChannels[ch] + start, sizeof (int) * (size_t) numSamples);
        }

        static mpg123_ssize_t readFromStream (void* self, void* buffer, size_t bytes)
        {
            auto* stream = static_cast<Mp3Reader*> (self)->input;
            const auto got = stream->read (buffer, (int) std::min (bytes, (size_t) INT_MAX));
            return got < 0 ? -1 : (mpg123_ssize_t) got;
        }

        static off_t seekInStream (void* self, off_t offset, int whence)
        {
            auto* stream = static_cast<Mp3Reader*> (self)->input;
            juce::int64 base = 0;
            if (whence == SEEK_CUR)
                base = stream->getPosition();
            else if (whence == SEEK_END)
                base = stream->getTotalLength();
            else if (whence != SEEK_SET)
                return -1;

            if (base < 0 || (offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset))
                return -1;
            const auto target = base + (juce::int64) offset;
            if (target < 0 || ! stream->setPosition (target))
                return -1;
            return (off_t) stream->getPosition();
        }

        static constexpr int framesPerRead = 4096;

        mpg123_handle* handle = nullptr;
        juce::int64 position = 0;   // the sample the decoder gives next; -1 when unknown
        std::vector<float> interleaved;
    };
}

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat (formatName, ".mp3") {}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths()
{
    return {};
}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mp3Reader> (sourceStream);
    if (reader->open().isEmpty())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;   // the caller keeps its stream
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> Mp3AudioFormat::openReader (std::unique_ptr<juce::InputStream> stream,
                                                                     juce::String& problem)
{
    if (stream == nullptr)
    {
        problem = utf8 ("파일을 열 수 없습니다");
        return {};
    }
    auto reader = std::make_unique<Mp3Reader> (stream.release());
    problem = reader->open();
    if (problem.isNotEmpty())
        return {};
    return reader;
}
