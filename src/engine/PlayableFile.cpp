#include "engine/PlayableFile.h"

#include "engine/DecodedLength.h"
#include "engine/Mp3AudioFormat.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A device or pipe picked as a music file would block the reader for ever. */
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** Formats whose reader reads whole frames of plain samples, sized from the header. */
    bool isPlainSamples (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName().startsWithIgnoreCase ("WAV") || reader.getFormatName().startsWithIgnoreCase ("AIFF");
    }

    /** The stream under a WAV or AIFF reader, noting a read that came back short: JUCE's
        readers fill what the file lacks with zeros, so that is the one sign of a frame the
        file does not hold. */
    class WatchedStream final : public juce::InputStream
    {
    public:
        explicit WatchedStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const int got = source->read (destBuffer, maxBytesToRead);
            if (got < maxBytesToRead)
                shortRead = true;
            return got;
        }

        bool shortRead = false;

    private:
        std::unique_ptr<juce::InputStream> source;
    };

    /** Whether the file holds every byte of frame @p index, read as the reader reads it. */
    bool holdsFrame (juce::AudioFormatReader& reader, WatchedStream& stream, juce::int64 index)
    {
        int samples[PlayableFile::maxChannels] {};
        int* channels[PlayableFile::maxChannels] {};
        for (int ch = 0; ch < (int) reader.numChannels; ++ch)
            channels[ch] = samples + ch;

        stream.shortRead = false;
        return reader.read (channels, (int) reader.numChannels, index, 1, false) && ! stream.shortRead;
    }

    /** How many of the frames the header announces the file really holds: they lie one
        after another, so the first one missing is found by halving. */
    juce::int64 framesHeld (juce::AudioFormatReader& reader, WatchedStream& stream)
    {
        const auto claimed = reader.lengthInSamples;
        if (claimed <= 0 || holdsFrame (reader, stream, claimed - 1))
            return claimed;

        juce::int64 held = 0, missing = claimed - 1;   // frames before held are there; missing is not
        while (held < missing)
        {
            const auto middle = held + (missing - held) / 2;
            if (holdsFrame (reader, stream, middle))
                held = middle + 1;
            else
                missing = middle;
        }
        return held;
    }

    bool isFlac (juce::AudioFormat& format) { return dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr; }
    bool isOggVorbis (juce::AudioFormat& format) { return dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr; }

    /** Whether the file's first bytes are @p mark. */
    bool startsWith (const juce::File& file, const char* mark)
    {
        const auto length = (int) std::strlen (mark);
        char head[8] {};
        juce::FileInputStream in (file);
        return in.openedOk() && in.read (head, length) == length && std::memcmp (head, mark, (size_t) length) == 0;
    }

    juce::String seconds (juce::int64 frames, double rate)
    {
        return juce::String ((double) frames / rate, 1) + utf8 ("초");
    }
}

namespace PlayableFile
{
    void registerFormats (juce::AudioFormatManager& formats)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
        formats.registerFormat (new Mp3AudioFormat(), false);
    }

    juce::String problemWith (const juce::AudioFormatReader& reader)
    {
        const auto channels = reader.numChannels;
        if (channels < 1 || channels > (unsigned int) maxChannels)
            return utf8 ("채널 수가 ") + juce::String (channels) + utf8 ("개입니다 (1~")
                 + juce::String (maxChannels) + utf8 ("개만 재생합니다)");

        const auto bits = reader.bitsPerSample;
        const bool bitsOk = isPlainSamples (reader) ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                                    : (bits >= 1 && bits <= 32);
        if (! bitsOk)
            return utf8 ("샘플당 비트 수가 ") + juce::String (bits) + utf8 ("입니다 (8, 16, 24, 32비트만 재생합니다)");

        const auto rate = reader.sampleRate;
        if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
            return utf8 ("샘플레이트가 ") + juce::String (rate, 0) + utf8 (" Hz입니다 (1 kHz~768 kHz만 재생합니다)");

        if (reader.lengthInSamples <= 0)
            return utf8 ("소리 데이터가 없습니다");

        return {};
    }

    std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                   juce::String& problem)
    {
        const auto refuse = [&] (const juce::String& reason)
        {
            problem = "\"" + file.getFileName() + utf8 ("\"을(를) 재생할 수 없습니다: ") + reason;
            return std::unique_ptr<juce::AudioFormatReader>();
        };

        if (file.getFullPathName().isEmpty() || ! file.exists())
            return refuse (utf8 ("파일을 찾을 수 없습니다"));
        if (! isRegularFile (file))
            return refuse (utf8 ("보통 파일이 아닙니다 (폴더, 장치 또는 파이프)"));

        juce::String reason;
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (! format->canHandleFile (file))
                continue;

            std::unique_ptr<juce::InputStream> stream (file.createInputStream());
            if (stream == nullptr)
                return refuse (utf8 ("파일을 열 수 없습니다"));

            std::unique_ptr<juce::AudioFormatReader> reader;
            WatchedStream* watched = nullptr;
            if (dynamic_cast<Mp3AudioFormat*> (format) != nullptr)
            {
                // The decoder reads a few bytes at a time (each frame's header while it
                // counts them): through a buffer, not a system call each.
                reader = Mp3AudioFormat::openReader (std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true),
                                                     reason);
            }
            else
            {
                auto watching = std::make_unique<WatchedStream> (std::move (stream));
                watched = watching.get();
                reader.reset (format->createReaderFor (watching.release(), true));
            }
            if (reader == nullptr)
            {
                // JUCE's FLAC and Ogg readers give nothing for a stream whose header is cut:
                // the stream's own mark says which file it was meant to be.
                if ((isFlac (*format) && startsWith (file, "fLaC")) || (isOggVorbis (*format) && startsWith (file, "OggS")))
                    return refuse (utf8 ("소리 데이터가 없습니다 (") + (isFlac (*format) ? "FLAC" : "Ogg Vorbis")
                                   + utf8 (" 머리글이 끝나기 전에 파일이 끝나거나 손상되었습니다: 잘린 파일입니다)"));
                continue;
            }
            if (const auto notPlayable = problemWith (*reader); notPlayable.isNotEmpty())
            {
                // An Ogg Vorbis file cut before its first whole page of sound says nothing
                // of its length: it has no sample that decodes.
                if (reader->lengthInSamples <= 0 && (isFlac (*format) || isOggVorbis (*format)))
                    return refuse (utf8 ("소리 데이터가 없습니다 (파일에 재생할 수 있는 샘플이 하나도 없습니다: 비었거나 잘린 파일입니다)"));
                reason = notPlayable;
                continue;
            }

            // What the file really holds: for WAV and AIFF the frames its bytes reach, for
            // FLAC and Ogg Vorbis the samples that decode.
            const auto claimed = reader->lengthInSamples;
            auto held = claimed;
            if (watched != nullptr && isPlainSamples (*reader))
            {
                held = framesHeld (*reader, *watched);
            }
            else if (isFlac (*format) || isOggVorbis (*format))
            {
                std::unique_ptr<juce::InputStream> counting (file.createInputStream());
                if (counting == nullptr)
                    return refuse (utf8 ("파일을 열 수 없습니다"));
                held = isFlac (*format) ? DecodedLength::flac (*counting, claimed) : DecodedLength::oggVorbis (*counting, claimed);
            }

            if (held <= 0)
                return refuse (utf8 ("소리 데이터가 없습니다 (머리글은 ") + seconds (claimed, reader->sampleRate)
                               + utf8 ("라고 하지만 파일에는 샘플이 하나도 없습니다: 잘린 파일입니다)"));
            if (held < claimed)
                return std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, held, true);
            return reader;
        }

        return refuse (reason.isNotEmpty() ? reason
                                           : utf8 ("읽을 수 있는 소리 파일(WAV, AIFF, FLAC, Ogg Vorbis, MP3)이 아닙니다"));
    }
}
