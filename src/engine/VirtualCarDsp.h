#pragma once

#include "engine/SimulatedCarScenario.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

/** The saved settings of the simulated car's virtual DSP: per speaker (by its settings
    key, the channel id) the values the installer entered in the "가상 차량 DSP" window.
    They live in "virtual_car_dsp.json" in the data folder, so they survive a restart and
    a device that is opened again. */
namespace VirtualCarDsp
{
    using Settings = std::map<juce::String, SimulatedCarScenario::OutputDsp>;

    juce::File settingsFile();

    /** The saved settings; empty when there are none. A file that cannot be used is kept
        aside as ".damaged" when @p keepDamaged is set, with a Korean message in @p problem;
        entries that fail their range checks are skipped. */
    Settings load (juce::String& problem, bool keepDamaged);

    /** Writes all settings at once; false with a Korean message when the write failed (the
        previous file stays). */
    bool save (const Settings& settings, juce::String& error);

    /** Forgets every saved setting (the scenario's own values apply again). */
    bool reset();

    /** @p scenario with the saved settings in place of its speakers' DSP values, when it
        is a car with a virtual DSP; unchanged otherwise. */
    SimulatedCarScenario withSavedSettings (SimulatedCarScenario scenario);

    /** True while @p manager's device is a simulated car with a virtual DSP. */
    bool isCurrentDevice (juce::AudioDeviceManager& manager);

    /** The channel ids of the speakers of that car (connected ones, with a channel), empty
        when another device is open. */
    juce::StringArray currentCarChannels (juce::AudioDeviceManager& manager);
}
