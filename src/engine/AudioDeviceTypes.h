#pragma once

#include "engine/SimulatedCarDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** Gives a device manager the device types of this platform: JUCE's own (ALSA, and
    JACK where built) plus the simulated car. Call it on every manager before
    initialise: a real sound card then stays the default, and the simulated car is
    chosen only when no other type has a device. */
namespace AudioDeviceTypes
{
    void registerAll (juce::AudioDeviceManager& manager,
                      SimulatedCarDevice::Clock clock = SimulatedCarDevice::Clock::realTime);
}
