/*
 * Turns the embedded dashboard recordings into two-channel buffers at the device's sample rate.
 * loadRealSounds passes each file to decodeRecording, which finds a format that can read it,
 * decodes it whole, resamples if the rates differ and copies mono to both sides. A file that fails
 * leaves an empty buffer in its slot, so the others keep their positions.
 */
#include "panels/image/DashSounds.h"

#include "engine/PlayableFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <SorvexAssets.h>

#include <cmath>

namespace DashSounds
{
    juce::AudioBuffer<float> decodeRecording (const void* data, size_t size, double fs)
    {
        juce::AudioFormatManager formats;
        PlayableFile::registerFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader;
        // Each known format is tried in turn until one yields a reader. An attempt consumes its
        // stream, so every format gets a new one over the same bytes.
        for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        {
            // With false the stream refers to the caller's memory instead of copying it, so data
            // must stay valid until decoding is done.
            auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
            // The format takes the released stream over, and true makes it delete the stream when
            // it cannot open it.
            reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.release(), true));
        }
        if (reader == nullptr || reader->lengthInSamples <= 0)
            return juce::AudioBuffer<float> (2, 0);

        // Channels beyond the second are dropped.
        const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
        const int length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> read (channels, length);
        reader->read (&read, 0, length, 0, true, channels > 1);

        juce::AudioBuffer<float> out;
        const double rate = reader->sampleRate;
        if (fs <= 0.0 || std::abs (rate - fs) < 0.5)
        {
            out = std::move (read);
        }
        else
        {
            // Rounded up so the tail is kept: 132300 samples at 44100 Hz become 144000 at 48000
            // Hz.
            const int outLength = (int) std::ceil (length * fs / rate);
            out.setSize (channels, outLength);
            for (int c = 0; c < channels; ++c)
            {
                // The interpolator remembers past samples, so each channel needs its own; sharing
                // one would carry the end of the left into the start of the right.
                juce::LagrangeInterpolator interpolator;
                // The ratio is input samples per output sample, 0.91875 for 44100 to 48000. The
                // final 0 means no wrap-around, so input needed past the end counts as silence.
                interpolator.process (rate / fs, read.getReadPointer (c), out.getWritePointer (c), outLength, length, 0);
            }
        }

        if (out.getNumChannels() == 1)
        {
            juce::AudioBuffer<float> stereo (2, out.getNumSamples());
            stereo.copyFrom (0, 0, out, 0, 0, out.getNumSamples());
            stereo.copyFrom (1, 0, out, 0, 0, out.getNumSamples());
            return stereo;
        }
        return out;
    }

    std::array<juce::AudioBuffer<float>, numPoints> loadRealSounds (double fs)
    {
        // The array order is the point order, from left to right, and the panel indexes the result
        // by point.
        const std::pair<const char*, int> files[numPoints] = {
            { SorvexAssets::dash_point1_ogg, SorvexAssets::dash_point1_oggSize },
            { SorvexAssets::dash_point2_ogg, SorvexAssets::dash_point2_oggSize },
            { SorvexAssets::dash_point3_ogg, SorvexAssets::dash_point3_oggSize },
            { SorvexAssets::dash_point4_ogg, SorvexAssets::dash_point4_oggSize },
            { SorvexAssets::dash_point5_ogg, SorvexAssets::dash_point5_oggSize },
        };
        std::array<juce::AudioBuffer<float>, numPoints> recordings;
        for (int i = 0; i < numPoints; ++i)
            recordings[(size_t) i] = decodeRecording (files[i].first, (size_t) files[i].second, fs);
        return recordings;
    }

}
