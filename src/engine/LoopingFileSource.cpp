#include "engine/LoopingFileSource.h"

LoopingFileSource::LoopingFileSource (juce::AudioFormatReader* readerToOwn)
    : juce::AudioFormatReaderSource (readerToOwn, true)
{
    setLooping (true);
}

void LoopingFileSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* fileReader = getAudioFormatReader();
    const auto length = fileReader != nullptr ? fileReader->lengthInSamples : 0;
    if (info.numSamples <= 0)
        return;
    if (length <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // The read-ahead asks for positions that keep counting past the end: wrapped here, as
    // many times as the block needs.
    auto position = ((getNextReadPosition() % length) + length) % length;
    int done = 0;
    while (done < info.numSamples)
    {
        const int count = (int) std::min<juce::int64> (info.numSamples - done, length - position);
        fileReader->read (info.buffer, info.startSample + done, count, position, true, true);
        done += count;
        position = (position + count) % length;
    }
    setNextReadPosition (position);
}
