#pragma once

#include <juce_core/juce_core.h>

/** How many samples a compressed music file really decodes to. JUCE's FLAC and Ogg Vorbis
    readers take their length from the stream's header (FLAC) or last page (Ogg) and fill
    whatever the file lacks with zeros, their read still reporting success: a file cut short
    would play its missing part as silence for as long as the header claims. These decode
    the stream themselves with the same libraries. A file whose last claimed sample decodes
    costs one seek and a frame; only a damaged one is decoded from its start. */
namespace DecodedLength
{
    /** The samples of a FLAC stream up to the first frame that does not decode whole (cut,
        or failing its checksum), at most @p claimed; 0 when not even the header is there. */
    juce::int64 flac (juce::InputStream& stream, juce::int64 claimed);

    /** The same for an Ogg Vorbis stream. */
    juce::int64 oggVorbis (juce::InputStream& stream, juce::int64 claimed);
}
