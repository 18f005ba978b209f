#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens a music file for the player only when playing it can do no harm. JUCE's readers
    believe what a damaged header says: an AIFF whose frame works out to zero bytes divides
    by zero on the read-ahead thread, a reader claiming thousands of channels or an absurd
    rate makes the transport allocate or resample without end, and a file that claims more
    than it holds (a WAV or AIFF sound chunk, a FLAC header: a cut download, a header alone)
    would play the missing part as silence for as long as the header says. What the reader reports is
    checked here before anything plays it. MP3 goes through our own libmpg123 reader
    (Mp3AudioFormat), never JUCE's, whose decoder writes past its arrays on a damaged frame. */
namespace PlayableFile
{
    constexpr int maxChannels = 64;
    constexpr double minSampleRate = 1000.0;
    constexpr double maxSampleRate = 768000.0;

    /** What the file choosers offer. */
    constexpr const char* chooserPatterns = "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg";

    /** Registers the formats music files are read with (WAV first, the default; AIFF, FLAC,
        Ogg Vorbis, and MP3 through Mp3AudioFormat), in place of registerBasicFormats. */
    void registerFormats (juce::AudioFormatManager& formats);

    /** Why a reader's stream cannot be played, in Korean; empty when it can. */
    juce::String problemWith (const juce::AudioFormatReader& reader);

    /** A reader for @p file from the first of @p formats that takes its extension and whose
        stream passes the checks, as long as the samples the file really holds; null with a
        Korean @p problem (naming the file) otherwise. */
    std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                   juce::String& problem);
}
