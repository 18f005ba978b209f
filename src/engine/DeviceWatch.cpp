/*
 * Moves between two states on a 500 ms timer. With a device open, check compares the owner's
 * callback counter with the last value seen; with none open and lostName set, it waits for that
 * name to return. Both states share lastScanMs, which spaces out the device scans.
 */
#include "engine/DeviceWatch.h"

DeviceWatch::DeviceWatch (juce::AudioDeviceManager& m, const std::atomic<juce::uint32>& count)
    : manager (m), callbacks (count)
{
}

DeviceWatch::~DeviceWatch()
{
    stopTimer();
}

void DeviceWatch::start()
{
    // A negative time makes the next check take its own time as the starting point.
    lastMovedMs = -1.0;
    startTimer (500);
}

void DeviceWatch::stop()
{
    stopTimer();
}

void DeviceWatch::timerCallback()
{
    check (juce::Time::getMillisecondCounterHiRes());
}

bool DeviceWatch::lastDeviceIsListed()
{
    const auto setup = manager.getAudioDeviceSetup();
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != manager.getCurrentAudioDeviceType())
            continue;
        type->scanForDevices();
        // An empty name means that direction is not in use, so it cannot be missing.
        const bool outputListed = setup.outputDeviceName.isEmpty()
                                  || type->getDeviceNames (false).contains (setup.outputDeviceName);
        const bool inputListed = setup.inputDeviceName.isEmpty()
                                 || type->getDeviceNames (true).contains (setup.inputDeviceName);
        return outputListed && inputListed;
    }
    return false;
}

void DeviceWatch::check (double nowMs)
{
    const auto count = callbacks.load (std::memory_order_relaxed);

    if (manager.getCurrentAudioDevice() != nullptr)
    {
        if (lostName.isNotEmpty())
        {
            // Another device was chosen, or the lost one came back some other way.
            lostName = {};
            if (onChange)
                onChange();
        }
        if (count != lastCount || lastMovedMs < 0.0)
        {
            lastCount = count;
            lastMovedMs = nowMs;
            return;
        }
        // A counter last seen moving at 10000 ms leads to a scan from 12000 on, repeated at most
        // once a second while the device stays listed.
        if (nowMs - lastMovedMs < stallMs || nowMs - lastScanMs < scanIntervalMs)
            return;
        lastScanMs = nowMs;
        if (lastDeviceIsListed())
            return;

        const auto setup = manager.getAudioDeviceSetup();
        lostName = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
        // Closing keeps the last setup, which the reopening below restarts.
        manager.closeAudioDevice();
        if (onChange)
            onChange();
        return;
    }

    // Without a lost name the device was not closed by this watch, so it is not reopened here.
    if (lostName.isEmpty() || nowMs - lastScanMs < scanIntervalMs)
        return;
    lastScanMs = nowMs;
    if (! lastDeviceIsListed())
        return;

    manager.restartLastAudioDevice();
    // If reopening fails, lostName stays set and a later check tries again.
    if (manager.getCurrentAudioDevice() != nullptr)
    {
        lostName = {};
        // Counting the reopening as movement gives the device the full stall time to begin calling
        // back.
        lastCount = callbacks.load (std::memory_order_relaxed);
        lastMovedMs = nowMs;
        if (onChange)
            onChange();
    }
}
