#include "engine/PlayableFile.h"

#include <cmath>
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

    bool isMp3 (const juce::AudioFormat& format)
    {
        return format.getFormatName().startsWithIgnoreCase ("MP3");
    }
}

namespace PlayableFile
{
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

            // JUCE's MP3 decoder writes past its arrays on a damaged frame, even one whose
            // header and length are sound: no check short of decoding makes it safe.
            if (isMp3 (*format))
                return refuse (utf8 ("MP3 파일은 재생하지 않습니다 (손상된 MP3를 안전하게 읽을 수 없습니다). "
                                     "WAV나 FLAC으로 바꿔서 여세요"));

            auto stream = file.createInputStream();
            if (stream == nullptr)
                return refuse (utf8 ("파일을 열 수 없습니다"));

            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
            if (reader == nullptr)
                continue;
            if (const auto notPlayable = problemWith (*reader); notPlayable.isNotEmpty())
            {
                reason = notPlayable;
                continue;
            }
            return reader;
        }

        return refuse (reason.isNotEmpty() ? reason
                                           : utf8 ("읽을 수 있는 소리 파일(WAV, AIFF, FLAC, Ogg Vorbis)이 아닙니다"));
    }
}
