// The files a user can open, or that the program reads back from its data folder, each through
// the program's own entry point (the session file has its own target). SORVEX_FUZZ_READER names
// the reader: "audio" (a music file through AudioEngine::loadFile and then played), "calibration"
// (a microphone calibration file), "settings" (a settings file: reference levels, AUTO progress,
// updates, last session folder), "catalogue" (channel_catalogue.json) or "cardsp"
// (virtual_car_dsp.json). Anything the sanitizers catch is a fault, and so is a broken promise:
// a refused music file whose message does not name it, a NaN in a calibrated spectrum.
#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "model/MicCalibration.h"
#include "model/SettingsLoader.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
    /** Just enough of a sound card for the engine to prepare its player. */
    class FuzzDevice final : public juce::AudioIODevice
    {
    public:
        FuzzDevice() : juce::AudioIODevice ("fuzz", "fuzz") {}
        juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
        juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        static constexpr int blockSize = 512;
    };

    const juce::File& folder()
    {
        static const juce::File f = [] {
            auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("sorvex-fuzz-" + juce::String ((int) ::getpid()));
            dir.createDirectory();
            DataFolder::setOverride (dir);
            return dir;
        }();
        return f;
    }

    juce::File write (const juce::String& name, const std::uint8_t* data, size_t size)
    {
        auto file = folder().getChildFile (name);
        file.deleteFile();
        file.replaceWithData (data, size);
        return file;
    }

    [[noreturn]] void fault (const juce::String& what)
    {
        std::cerr << what.toStdString() << std::endl;
        std::abort();
    }

    void audio (const std::uint8_t* data, size_t size)
    {
        static AudioEngine* engine = [] {
            juce::MessageManager::getInstance();
            auto* e = new AudioEngine();   // lives for the run: one per input would spend it on threads
            static FuzzDevice device;
            e->audioDeviceAboutToStart (&device);
            return e;
        }();
        if (size < 1)
            return;

        static const char* const extensions[] = { "wav", "aiff", "flac", "ogg", "mp3" };
        const auto file = write (juce::String ("in.") + extensions[data[0] % 5], data + 1, size - 1);
        if (! engine->loadFile (file))
        {
            if (! engine->loadError.contains (file.getFileName()))
                fault ("refused without naming the file: " + engine->loadError);
            return;
        }

        // Played as the device would: the read-ahead thread decodes, the callback pulls.
        std::vector<float> in (FuzzDevice::blockSize, 0.0f), left (FuzzDevice::blockSize), right (FuzzDevice::blockSize);
        const float* inputs[] = { in.data(), in.data() };
        float* outputs[] = { left.data(), right.data() };
        const auto pull = [&]
        {
            engine->audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, FuzzDevice::blockSize, {});
            for (auto v : left)
                if (! std::isfinite (v))
                    fault ("a sample that is not a number reached the output");
        };
        engine->startOutput (2);
        engine->seekRequestSeconds = 0.01 * (data[0] / 5);
        for (int block = 0; block < 16; ++block)
            pull();

        // The transport's stop waits (up to a second) for a callback to see it: blocks go on
        // meanwhile, as a device's would.
        std::atomic<bool> stopped { false };
        std::thread stopper ([&] { engine->transportSource.stop(); stopped = true; });
        while (! stopped.load())
            pull();
        stopper.join();
        engine->stopOutput();
    }

    void calibration (const std::uint8_t* data, size_t size)
    {
        auto& cal = MicCalibration::instance();
        static const bool quiet = [&cal] { cal.setPathStore ({ [] { return juce::String(); }, [] (const juce::String&) {} }); return true; }();
        juce::ignoreUnused (quiet);

        juce::String error;
        if (! cal.load (write ("cal.txt", data, size), error))
        {
            if (error.isEmpty())
                fault ("a refused calibration without a message");
            return;
        }
        std::vector<float> spectrum (4097, 0.0f);
        cal.applyTo (spectrum, 48000.0);
        for (size_t i = 0; i < spectrum.size(); ++i)
            if (! std::isfinite (spectrum[i]))
                fault ("calibrated bin " + juce::String ((int) i) + " is " + juce::String (spectrum[i]));
        cal.clear();
    }

    void settings (const std::uint8_t* data, size_t size)
    {
        juce::String problem;
        auto file = SettingsLoader::open (write ("Sorvex Fuzz.settings", data, size), problem);
        if (file != nullptr)
            juce::ignoreUnused (file->getAllProperties().size());
    }

    void catalogue (const std::uint8_t* data, size_t size)
    {
        write ("channel_catalogue.json", data, size);
        folder().getChildFile ("channel_catalogue.json.damaged").deleteFile();
        ChannelCatalogue::instance().load();
        if (ChannelCatalogue::instance().channels.empty())
            fault ("a catalogue with no channel");
    }

    void carDsp (const std::uint8_t* data, size_t size)
    {
        write ("virtual_car_dsp.json", data, size);
        folder().getChildFile ("virtual_car_dsp.json.damaged").deleteFile();
        juce::String problem;
        juce::ignoreUnused (VirtualCarDsp::load (problem, true));
    }

    using Reader = void (*) (const std::uint8_t*, size_t);

    Reader chosenReader()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("SORVEX_FUZZ_READER", {});
        if (name == "audio")        return audio;
        if (name == "calibration")  return calibration;
        if (name == "settings")     return settings;
        if (name == "catalogue")    return catalogue;
        if (name == "cardsp")       return carDsp;
        std::cerr << "SORVEX_FUZZ_READER: audio, calibration, settings, catalogue or cardsp" << std::endl;
        std::exit (2);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const Reader reader = chosenReader();
    reader (data, size);
    return 0;
}
