#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens a music file for the player only when playing it can do no harm. JUCE's readers
    believe what a damaged header says: an AIFF whose frame works out to zero bytes divides
    by zero on the read-ahead thread, a reader claiming thousands of channels or an absurd
    rate makes the transport allocate or resample without end, and JUCE's MP3 decoder reads
    and writes past its arrays on a cut frame. What the reader reports is checked here
    before anything plays it, and an MP3 file reaches the decoder only after its frames
    were walked (Mp3Frames). */
namespace PlayableFile
{
    constexpr int maxChannels = 64;
    constexpr double minSampleRate = 1000.0;
    constexpr double maxSampleRate = 768000.0;

    /** Why a reader's stream cannot be played, in Korean; empty when it can. */
    juce::String problemWith (const juce::AudioFormatReader& reader);

    /** A reader for @p file from the first of @p formats that takes its extension and whose
        stream passes the checks; null with a Korean @p problem (naming the file) otherwise. */
    std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                   juce::String& problem);
}
