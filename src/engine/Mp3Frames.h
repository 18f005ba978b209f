#pragma once

#include <juce_core/juce_core.h>

/** A check of an MP3 file's frame chain before JUCE's MP3 decoder reads it. That decoder
    trusts what it reads: a file cut inside a frame, or a damaged frame header, makes it
    read and write past its own arrays (a 15-byte file is enough). Only a file that is a
    chain of whole MPEG Layer III frames of one version and sample rate, from after an
    ID3v2 tag to the end (or to an ID3v1, APE or Lyrics tag), reaches the decoder. */
namespace Mp3Frames
{
    /** Empty when @p stream (read from its current position to its end) is such a chain;
        otherwise a short Korean reason. */
    juce::String problemWith (juce::InputStream& stream);
}
