#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** MP3 (and MPEG layers 1 and 2) read through libmpg123, in place of JUCE's own MP3 reader,
    which writes past its arrays on a damaged frame and keeps the encoder's delay.

    The reader plays from the file's first sample with its true length: the encoder's delay
    and padding are taken off (gapless decoding, from the LAME/Info frame), and the length is
    counted from the frames the file really holds (a full scan at opening, which also makes
    every seek exact). A file cut short plays what it holds; a frame the decoder cannot read
    ends the sound there (silence after it, never a read past a buffer). The decoder reads the
    bytes through the JUCE stream it was given, never by path. */
class Mp3AudioFormat final : public juce::AudioFormat
{
public:
    Mp3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    /** Reading only. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    /** A reader over @p stream, or null with why in Korean in @p problem (the stream is
        then deleted). */
    static std::unique_ptr<juce::AudioFormatReader> openReader (std::unique_ptr<juce::InputStream> stream,
                                                                juce::String& problem);

    static constexpr const char* formatName = "MP3 file (libmpg123)";
};
