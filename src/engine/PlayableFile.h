#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens a music file for the player only when playing it can do no harm. JUCE's readers
    believe what a damaged header says: an AIFF whose frame works out to zero bytes divides
    by zero on the read-ahead thread, a reader claiming thousands of channels or an absurd
    rate makes the transport allocate or resample without end, and JUCE's MP3 decoder writes
    past its arrays on a damaged frame (a 15-byte file is enough, and so is one whole frame
    with a damaged side information). What the reader reports is checked here before
    anything plays it, and MP3 files are refused with their reason. */
namespace PlayableFile
{
    constexpr int maxChannels = 64;
    constexpr double minSampleRate = 1000.0;
    constexpr double maxSampleRate = 768000.0;

    /** Why a reader's stream cannot be played, in Korean; empty when it can. */
    juce::String problemWith (const juce::AudioFormatReader& reader);

    /** A reader for @p file from the first of @p formats that takes its extension and whose
        stream passes the checks; null with a Korean @p problem (naming the file) otherwise.
        MP3 is refused before its decoder sees a byte. */
    std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                   juce::String& problem);
}
