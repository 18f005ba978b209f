/*
 * Simulates a two-channel, 48 kHz audio interface whose presence hangs on a single flag shared by
 * the type and its devices. Clearing the flag empties the name list, makes creating and opening
 * fail and halts block delivery, yet an already running device still reports itself open and
 * playing. The usual order is create, open, start, then pump; audio callbacks run synchronously on
 * whichever thread calls pump.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <vector>

/** A device type with one interface that a test can unplug and plug in again, as an ALSA
    card comes and goes: it leaves and rejoins the type's list and reports no list change.
    Its device runs on a manual clock: pump() delivers blocks while it is plugged in. */
class PluggableDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Pluggable";
    static constexpr const char* deviceName = "USB Interface (hw:1)";

    PluggableDeviceType() : juce::AudioIODeviceType (typeName) {}

    class Device final : public juce::AudioIODevice
    {
    public:
        explicit Device (PluggableDeviceType& t)
            : juce::AudioIODevice (PluggableDeviceType::deviceName, PluggableDeviceType::typeName), type (t) {}
        ~Device() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
        int getDefaultBufferSize() override { return 512; }

        /* Requested channels, rate and buffer size are ignored: the device runs at its fixed 48
           kHz and 512 samples. */
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            /* Checked again here because the interface can vanish between createDevice() and this
               call; the non-empty text is how JUCE learns that opening failed. */
            if (! type.plugged)
                return "no such device";
            opened = true;
            return {};
        }

        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* cb) override
        {
            /* The callback prepares itself before it is stored, so pump() can't hand it a block
               first. */
            if (cb != nullptr)
                cb->audioDeviceAboutToStart (this);
            callback = cb;
        }

        void stop() override
        {
            if (auto* cb = callback)
            {
                /* Cleared before the notification, so isPlaying() is already false inside
                   audioDeviceStopped() and a nested or repeated stop() does not notify twice. */
                callback = nullptr;
                cb->audioDeviceStopped();
            }
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        /* A bit mask: 3 is binary 11, so channels 0 and 1 are active. */
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        /** Delivers @p blocks blocks; none once the interface is unplugged. */
        void pump (int blocks)
        {
            std::vector<float> in0 (512), in1 (512), out0 (512), out1 (512);
            const float* ins[] { in0.data(), in1.data() };
            float* outs[] { out0.data(), out1.data() };
            /* Both conditions are tested before each block, since a callback may unplug or stop
               the device: if that happens during block 3 of 10, the other 7 are dropped. Inputs
               stay silent and outputs are discarded. */
            for (int i = 0; i < blocks && type.plugged && callback != nullptr; ++i)
                callback->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        }

    private:
        /* A reference, so the type must outlive its devices. */
        PluggableDeviceType& type;
        juce::AudioIODeviceCallback* callback = nullptr;
        bool opened = false;
    };

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool) const override
    {
        return plugged ? juce::StringArray (deviceName) : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override
    {
        return d != nullptr && plugged && d->getName() == deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        /* An empty name means that direction is unused and is accepted; any other name must match. */
        if (! plugged || (output.isNotEmpty() && output != deviceName) || (input.isNotEmpty() && input != deviceName))
            return nullptr;
        /* The caller takes ownership. */
        return new Device (*this);
    }

    std::atomic<bool> plugged { true };
    /* Counts scan requests; scanning itself changes nothing, as the list follows the flag
       directly. */
    int scans = 0;
};
