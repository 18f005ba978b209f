/*
 * Walks an MP3 stream from header to header without decoding any sound. problemWith steps over a
 * leading ID3v2 tag, then reads four bytes per frame, and readHeader turns them into the distance
 * to the next frame. Where no header is found, isTrailingTag decides whether the chain ended
 * properly or broke.
 */
#include "engine/Mp3Frames.h"

#include <algorithm>
#include <cstring>

namespace
{
    struct Header
    {
        int version = 0;       // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1 (the header's two bits)
        int sampleRate = 0;
        int frameBytes = 0;
    };

    /** A Layer III frame header, or nothing: free format, reserved values and the emphasis
        no encoder writes are refused, as the decoder handles none of them. */
    bool readHeader (const juce::uint8* b, Header& h)
    {
        // A frame starts with eleven set bits: the whole first byte and the top three of the
        // second.
        if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
            return false;
        const int version = (b[1] >> 3) & 3;
        const int layer = (b[1] >> 1) & 3;
        const int bitrateIndex = (b[2] >> 4) & 15;
        const int rateIndex = (b[2] >> 2) & 3;
        const int padding = (b[2] >> 1) & 1;
        const int emphasis = b[3] & 3;
        // This must come before the table lookups: rate index 3 would read past mpeg1Rates. In
        // these bits, layer value 1 means Layer III and version 1 is reserved.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || emphasis == 2)
            return false;

        static constexpr int mpeg1Kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
        static constexpr int mpeg2Kbps[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
        static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };

        const bool mpeg1 = version == 3;
        const int divider = version == 3 ? 1 : (version == 2 ? 2 : 4);
        h.version = version;
        h.sampleRate = mpeg1Rates[rateIndex] / divider;
        const int kbps = mpeg1 ? mpeg1Kbps[bitrateIndex] : mpeg2Kbps[bitrateIndex];
        // MPEG-1 at 128 kbps and 44100 Hz gives 417 bytes, or 418 with padding. The lower versions
        // hold half the samples per frame, hence 72000. The smallest result is 24 bytes, so the
        // walk always moves forward.
        h.frameBytes = (mpeg1 ? 144000 : 72000) * kbps / h.sampleRate + padding;
        return true;
    }

    /** The bytes of an ID3v2 tag at the start (0 when there is none), -1 when it is damaged. */
    juce::int64 id3v2Bytes (const juce::uint8* b, size_t available)
    {
        if (available < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
            return 0;
        juce::int64 size = 0;
        for (int i = 6; i < 10; ++i)
        {
            if ((b[i] & 0x80) != 0)
                return -1;
            // Seven bits count in each size byte, so 0, 0, 2, 1 means 2 * 128 + 1 = 257. A set
            // high bit therefore marks damage.
            size = (size << 7) | b[i];
        }
        const bool footer = (b[5] & 0x10) != 0;
        // The stored size leaves out the ten-byte header and the optional ten-byte footer.
        return 10 + size + (footer ? 10 : 0);
    }

    /** Whether what follows the last frame is a tag the decoder never reads as audio. */
    bool isTrailingTag (juce::InputStream& stream, juce::int64 at, juce::int64 end)
    {
        // Zeroed, so a short read compares against zeros and not leftover memory.
        char text[8] {};
        if (! stream.setPosition (at) || stream.read (text, (int) std::min<juce::int64> (8, end - at)) <= 0)
            return false;
        const juce::int64 rest = end - at;
        return (rest == 128 && text[0] == 'T' && text[1] == 'A' && text[2] == 'G')
            || (rest >= 32 && std::memcmp (text, "APETAGEX", 8) == 0)
            || (rest >= 11 && std::memcmp (text, "LYRICSBE", 8) == 0);
    }

    juce::String damaged() { return juce::String::fromUTF8 ("MP3 프레임이 손상되었거나 잘렸습니다"); }
}

namespace Mp3Frames
{
    juce::String problemWith (juce::InputStream& stream)
    {
        const auto start = stream.getPosition();
        const auto end = stream.getTotalLength();
        if (end <= start)
            return juce::String::fromUTF8 ("빈 파일입니다");

        juce::uint8 head[10] {};
        const auto got = stream.read (head, (int) sizeof (head));
        // A failed read counts as zero bytes, which id3v2Bytes takes as no tag.
        const auto tag = id3v2Bytes (head, got > 0 ? (size_t) got : 0);
        if (tag < 0)
            return damaged();

        juce::int64 at = start + tag;
        Header first;
        int frames = 0;
        while (at < end)
        {
            juce::uint8 b[4] {};
            Header h;
            if (! stream.setPosition (at) || stream.read (b, 4) != 4 || ! readHeader (b, h))
            {
                // A tag can end the chain only after one whole frame; a file holding nothing but a
                // tag is refused.
                if (frames > 0 && isTrailingTag (stream, at, end))
                    break;
                return frames == 0 ? juce::String::fromUTF8 ("MP3 프레임을 찾을 수 없습니다") : damaged();
            }
            // Later frames must match the first in version and sample rate; bitrate and padding
            // may vary from frame to frame.
            if (frames == 0)
                first = h;
            else if (h.version != first.version || h.sampleRate != first.sampleRate)
                return damaged();
            // A frame ending exactly at the end passes; a 417-byte frame with 400 bytes left does
            // not.
            if (at + h.frameBytes > end)
                return damaged();   // cut inside its last frame
            at += h.frameBytes;
            ++frames;
        }

        // The caller can then read the same bytes from where it handed the stream over.
        stream.setPosition (start);
        // No frames here means the ID3v2 tag's stated size reached or passed the end.
        return frames > 0 ? juce::String() : damaged();
    }
}
