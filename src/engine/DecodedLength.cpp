/*
 * Measures how much of a FLAC or Ogg Vorbis stream really decodes by running libFLAC and
 * vorbisfile over a JUCE stream through C callbacks. Both entry points try the claimed end first,
 * by seeking, and decode from the start only when that falls short. The result never exceeds the
 * claimed length. The stream stays the caller's, but its position is left wherever decoding
 * stopped.
 */
#include "engine/DecodedLength.h"

#include <FLAC/stream_decoder.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>

namespace
{
    //==============================================================================
    /** A libFLAC decoder over a JUCE stream that notes how far whole frames reach before
        the first error. */
    class FlacCount
    {
    public:
        // If the decoder cannot be created or initialised, ok stays false and both counting
        // methods report nothing.
        explicit FlacCount (juce::InputStream& s) : stream (s)
        {
            decoder = FLAC__stream_decoder_new();
            if (decoder == nullptr)
                return;
            // The MD5 sum covers the audio as a whole and could not tell where a break lies; the
            // error callback can.
            FLAC__stream_decoder_set_md5_checking (decoder, false);
            // An earlier pass leaves the stream wherever it stopped, so each decoder rewinds it
            // first.
            stream.setPosition (0);
            ok = FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, nullptr, error, this)
                 == FLAC__STREAM_DECODER_INIT_STATUS_OK;
        }

        ~FlacCount()
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        /** Whether the frame holding sample @p last decodes whole. */
        bool reaches (juce::int64 last)
        {
            if (! ok || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
                return false;
            failed = false;
            // The seek hands the frame holding the target to write, which moves wholeTo to that
            // frame's end. With 10000 samples claimed, last is 9999, and a final frame of 1808
            // samples from 8192 gives 10000, which passes.
            return FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) last) && ! failed && wholeTo > last;
        }

        /** Decodes from the start; the end of the last whole frame before any error. */
        juce::int64 countFromStart()
        {
            if (! ok)
                return 0;
            failed = false;
            wholeTo = 0;
            // The return value is not needed: wholeTo holds the end of the last good frame whether
            // decoding ran out or write aborted it.
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            return wholeTo;
        }

    private:
        static FlacCount& self (void* data) { return *static_cast<FlacCount*> (data); }

        static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
        {
            // JUCE reads take an int, so a larger request is cut down; libFLAC accepts a short
            // read and asks again.
            const int wanted = (int) std::min<size_t> (*bytes, INT_MAX);
            const int got = self (data).stream.read (buffer, wanted);
            if (got <= 0)
            {
                *bytes = 0;
                // A negative count is a read failure and aborts the decoder, while zero is an
                // ordinary end.
                return got < 0 ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }
            *bytes = (size_t) got;
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }

        static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
        {
            return self (data).stream.setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                        : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }

        static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
        {
            *offset = (FLAC__uint64) self (data).stream.getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* data)
        {
            *bytes = (FLAC__uint64) self (data).stream.getTotalLength();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool eof (const FLAC__StreamDecoder*, void* data)
        {
            return self (data).stream.isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const[], void* data)
        {
            auto& counter = self (data);
            // A frame after an error is not counted: what follows a hole is not played.
            if (counter.failed)
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            // libFLAC hands every frame with its first sample's number.
            const auto first = (juce::int64) frame->header.number.sample_number;
            counter.wholeTo = std::max (counter.wholeTo, first + (juce::int64) frame->header.blocksize);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
        {
            // libFLAC goes on searching for the next frame after an error; the flag makes write
            // abort when that frame arrives.
            self (data).failed = true;
        }

        juce::InputStream& stream;
        FLAC__StreamDecoder* decoder = nullptr;
        bool ok = false, failed = false;
        // One past the last sample of the furthest whole frame, so it doubles as a length.
        juce::int64 wholeTo = 0;
    };

    //==============================================================================
    size_t oggRead (void* buffer, size_t size, size_t count, void* data)
    {
        // Guards the division by size below.
        if (size == 0)
            return 0;
        const int got = static_cast<juce::InputStream*> (data)->read (buffer, (int) std::min<size_t> (size * count, INT_MAX));
        // As with fread, the result counts whole items rather than bytes, and a failed read counts
        // as none.
        return got > 0 ? (size_t) got / size : 0;
    }

    int oggSeek (void* data, ogg_int64_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (data);
        // JUCE positions are absolute, so an offset from the current place or the end is converted
        // first.
        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
            offset += in->getTotalLength();
        return in->setPosition (offset) ? 0 : -1;
    }

    long oggTell (void* data)
    {
        return (long) static_cast<juce::InputStream*> (data)->getPosition();
    }

    /** Samples read from the decoder's place on until its end or first error. */
    juce::int64 oggReadToEnd (OggVorbis_File& file)
    {
        juce::int64 count = 0;
        for (;;)
        {
            float** channels = nullptr;
            int section = 0;
            const long got = ov_read_float (&file, &channels, 4096, &section);
            // Zero is the end and a negative value a hole or corrupt data; stopping at either
            // keeps samples beyond a gap out of the count.
            if (got <= 0)
                return count;
            count += got;
        }
    }
}

namespace DecodedLength
{
    juce::int64 flac (juce::InputStream& stream, juce::int64 claimed)
    {
        if (claimed <= 0)
            return 0;
        {
            // The scope destroys this decoder before the next one takes over the same stream.
            FlacCount tail (stream);
            if (tail.reaches (claimed - 1))
                return claimed;
        }
        FlacCount whole (stream);
        return std::min (claimed, whole.countFromStart());
    }

    juce::int64 oggVorbis (juce::InputStream& stream, juce::int64 claimed)
    {
        if (claimed <= 0)
            return 0;

        // vorbisfile begins reading at the stream's current position, so it must be at the start.
        stream.setPosition (0);
        OggVorbis_File file {};
        // With no close callback, ov_clear leaves the caller's stream alone.
        const ov_callbacks callbacks { oggRead, oggSeek, nullptr, oggTell };
        if (ov_open_callbacks (&stream, &file, nullptr, 0, callbacks) != 0)
            return 0;

        // The last few thousand samples first: where they decode, the rest does too.
        const auto tailStart = std::max<juce::int64> (0, claimed - 8192);
        // With 100000 claimed, the tail starts at 91808. If 8192 samples decode from there, held
        // is 100000 and the full pass is skipped; if only 3000 do, held is 94808 and the count
        // restarts from 0.
        juce::int64 held = 0;
        if (ov_pcm_seek (&file, tailStart) == 0)
            held = tailStart + oggReadToEnd (file);
        // The full pass replaces the tail's figure instead of adding to it, since an earlier gap
        // may lie before the tail.
        if (held < claimed)
            held = ov_pcm_seek (&file, 0) == 0 ? oggReadToEnd (file) : 0;
        ov_clear (&file);
        return std::min (held, claimed);
    }
}
