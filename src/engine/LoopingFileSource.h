#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A music file's reader played in a loop, exactly what the file holds in every block
    whatever the block's length. JUCE's looping source reads one wrap per block at most: a
    file shorter than the block it is asked for (a read-ahead chunk is up to 2048 samples)
    left the rest of the block as it was, so what played there was whatever the buffer held
    before. Looping is always on; the reader is owned. */
class LoopingFileSource final : public juce::AudioFormatReaderSource
{
public:
    explicit LoopingFileSource (juce::AudioFormatReader* readerToOwn);

    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
};
