/*
 * Opens a file through PlayableFile, reads it into one float buffer and returns it as a shared,
 * read-only buffer at the requested rate. Each failure returns null with a message in error.
 */
#include "engine/HeadUnitFile.h"

#include "engine/PlayableFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace HeadUnitFile
{
std::shared_ptr<const juce::AudioBuffer<float>> load (const juce::File& file, double sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    PlayableFile::registerFormats (formats);
    // The player's checks: a damaged header would otherwise fault here, on the message thread.
    auto reader = PlayableFile::open (formats, file, error);
    if (reader == nullptr)
        return {};

    const int channels = juce::jmin (2, (int) reader->numChannels);
    // The cut is made in source samples, before resampling: at 48000 Hz, 600 s is 28,800,000
    // samples, which fits an int.
    const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) (maxSeconds * reader->sampleRate));
    juce::AudioBuffer<float> source (channels, length);
    if (! reader->read (&source, 0, length, 0, true, channels > 1))
    {
        error = "\"" + file.getFileName() + juce::String::fromUTF8 ("\"을(를) 끝까지 읽지 못했습니다.");
        return {};
    }

    const double ratio = reader->sampleRate / sampleRate;   // source samples per output sample
    if (std::abs (ratio - 1.0) < 1.0e-9)
        return std::make_shared<const juce::AudioBuffer<float>> (std::move (source));

    // From 44100 to 48000 Hz the ratio is 0.91875, so 44100 samples become 48000. At least one
    // sample is kept.
    const int outLength = juce::jmax (1, (int) std::floor (length / ratio));
    auto resampled = std::make_shared<juce::AudioBuffer<float>> (channels, outLength);
    for (int ch = 0; ch < channels; ++ch)
    {
        // The interpolator carries past samples, so each channel starts with a fresh one.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (ch), resampled->getWritePointer (ch), outLength,
                              length, 0);
    }
    return resampled;
}
}
