#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

/** MP3 files made by an encoder (Debian's lame, which scripts/install-deps.sh installs) from
    a source the test knows, so a decoder is judged against the samples that went in. */
namespace Mp3Files
{
    /** Tones across the band and a sweep, different in each channel: a shift of one sample
        moves the upper tones by a large part of their period. */
    inline juce::AudioBuffer<float> source (double rate, int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            double sweepPhase = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double t = i / rate;
                const double sweepHz = 200.0 * std::pow (40.0, (double) i / length);   // 200 Hz to 8 kHz
                sweepPhase += twoPi * sweepHz / rate;
                x[i] = (float) (0.2 * std::sin (twoPi * (330.0 + 110.0 * ch) * t)
                                + 0.15 * std::sin (twoPi * (2750.0 + 500.0 * ch) * t + ch)
                                + 0.1 * std::sin (twoPi * 7300.0 * t)
                                + 0.15 * std::sin (sweepPhase));
            }
        }
        return buffer;
    }

    /** Writes @p samples as a 16-bit WAV beside @p mp3 and encodes it with lame and
        @p options (e.g. "-b", "192"); empty on success, else what went wrong. */
    inline juce::String encode (const juce::AudioBuffer<float>& samples, double rate, const juce::File& mp3,
                                const juce::StringArray& options)
    {
        const auto wav = mp3.withFileExtension ("source.wav");
        wav.deleteFile();
        mp3.deleteFile();
        {
            std::unique_ptr<juce::OutputStream> out (wav.createOutputStream());
            if (out == nullptr)
                return "cannot write " + wav.getFullPathName();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (out.get(), rate, (unsigned int) samples.getNumChannels(), 16, {}, 0));
            if (writer == nullptr)
                return "no WAV writer";
            out.release();
            if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
                return "cannot write " + wav.getFullPathName();
        }

        juce::StringArray command { "lame", "--quiet" };
        command.addArray (options);
        command.add (wav.getFullPathName());
        command.add (mp3.getFullPathName());
        juce::ChildProcess lame;
        if (! lame.start (command))
            return "lame did not start (scripts/install-deps.sh installs it)";
        const auto output = lame.readAllProcessOutput();
        if (! lame.waitForProcessToFinish (60000) || lame.getExitCode() != 0 || ! mp3.existsAsFile())
            return "lame failed: " + output;
        wav.deleteFile();
        return {};
    }
}
