#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

/** Notices an audio device that went away and reopens it when it is back.

    JUCE's ALSA type reports no device-list changes: an unplugged interface simply stops
    calling back and its device stays "open". So, on the message thread, the watch looks
    at the count of callbacks the owner keeps: when it has not moved for a while, the
    device's type is scanned again, and a device whose name has left the list is closed
    and remembered as lost. While it is lost the list is scanned each second; once the
    name is listed again the device reopens with its last setup. A device that stalls but
    is still listed (a busy machine, a manual clock) is left alone. */
class DeviceWatch final : private juce::Timer
{
public:
    DeviceWatch (juce::AudioDeviceManager& manager, const std::atomic<juce::uint32>& callbackCount);
    ~DeviceWatch() override;

    void start();
    void stop();

    /** One look at the device at message-thread time @p nowMs (the timer calls it). */
    void check (double nowMs);

    /** The name of the device that was lost and is not back yet; empty otherwise. */
    const juce::String& getLostDeviceName() const noexcept { return lostName; }

    /** Called on the message thread when a device is lost or reopened. */
    std::function<void()> onChange;

    static constexpr double stallMs = 2000.0;
    static constexpr double scanIntervalMs = 1000.0;

private:
    void timerCallback() override;
    bool lastDeviceIsListed();

    juce::AudioDeviceManager& manager;
    const std::atomic<juce::uint32>& callbacks;
    juce::uint32 lastCount = 0;
    double lastMovedMs = -1.0, lastScanMs = -1.0e12;
    juce::String lostName;
};
