// Writes the five recordings of the dashboard-position test into a folder as
// dash_point1.ogg … dash_point5.ogg (Ogg Vorbis, 48 kHz stereo), synthesised by
// DashSounds::synthesiseRecording. Run once after changing the synthesis; the files are
// kept in assets/ and built into the program.
//
//     cmake --build build --target sorvex_make_dash_sounds && build/sorvex_make_dash_sounds assets

#include "panels/image/DashSounds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sorvex_make_dash_sounds <folder>\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory().wasOk())
        return 1;

    juce::OggVorbisAudioFormat ogg;
    for (int point = 0; point < DashSounds::numPoints; ++point)
    {
        const auto buffer = DashSounds::synthesiseRecording (point, 48000.0);
        const auto file = folder.getChildFile ("dash_point" + juce::String (point + 1) + ".ogg");
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return 1;
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        if (writer == nullptr)
            return 1;
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return 1;
        writer.reset();
        std::cout << file.getFullPathName() << "  " << file.getSize() << " bytes\n";
    }
    return 0;
}
