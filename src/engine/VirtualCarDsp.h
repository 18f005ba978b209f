#pragma once

#include "engine/SimulatedCarScenario.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <optional>

/** The saved settings of the simulated car's virtual DSP: per speaker (by its settings
    key, the channel id) the values the installer entered in the "가상 차량 DSP" window.
    They live in "virtual_car_dsp.json" in the data folder, so they survive a restart and
    a device that is opened again. */
namespace VirtualCarDsp
{
    /** Per speaker (settings key) its DSP values, the interface's microphone preamp and
        the car's background noise. */
    struct Settings
    {
        std::map<juce::String, SimulatedCarScenario::OutputDsp> speakers;
        std::optional<double> inputGainDb;   // none: the scenario's own (files from before it)
        std::optional<SimulatedCarScenario::Background> background;   // none: the scenario's own

        bool empty() const noexcept { return speakers.empty() && ! inputGainDb.has_value() && ! background.has_value(); }
    };

    juce::File settingsFile();

    /** The saved settings; empty when there are none. A file that cannot be used gives a
        Korean message in @p problem and, when @p keepDamaged is set, is kept aside as
        ".damaged". Entries that fail their range checks are left out and named in
        @p problem; with @p keepDamaged the file is then copied aside as ".damaged" and
        written again with the usable values. */
    Settings load (juce::String& problem, bool keepDamaged);

    /** The message of the last opening of a car whose saved settings could not all be
        used (withSavedSettings), once; empty when there is none. The start's "파일 문제"
        message shows it. */
    juce::String takeLoadProblem();

    /** Writes all settings at once; false with a Korean message when the write failed (the
        previous file stays). */
    bool save (const Settings& settings, juce::String& error);

    /** Forgets every saved setting (the scenario's own values apply again). */
    bool reset();

    /** @p scenario with the saved settings in place of its speakers' DSP values, input
        gain and background noise, when it is a car with a virtual DSP; unchanged otherwise. A damaged file is
        dealt with as load does with keepDamaged, its message kept for takeLoadProblem. */
    SimulatedCarScenario withSavedSettings (SimulatedCarScenario scenario);

    /** True while @p manager's device is a simulated car with a virtual DSP. */
    bool isCurrentDevice (juce::AudioDeviceManager& manager);

    /** Writes the values in force on @p manager's simulated car (every connected speaker,
        the input gain and the background noise); false with a Korean message when the write failed or the
        device is not a car with a virtual DSP. */
    bool saveCurrent (juce::AudioDeviceManager& manager, juce::String& error);

    /** Which speakers of the current car are on, by settings key; empty for another device. */
    std::map<juce::String, bool> speakersOn (juce::AudioDeviceManager& manager);

    /** The settings keys of the current car's speakers that sound when interface output
        @p outputIndex plays (-1: every output): connected, on, and fed by it through their
        DSP input. Empty for another device. */
    juce::StringArray speakersHeard (juce::AudioDeviceManager& manager, int outputIndex);

    /** Switches the current car's speakers back to @p states (keys missing there stay as
        they are), ends a hold (holdSpeakersOn) and saves; true when any speaker changed. */
    bool restoreSpeakersOn (juce::AudioDeviceManager& manager, const std::map<juce::String, bool>& states);

    /** While a measurement switches speakers on and off one at a time, the file keeps
        @p states (by settings key) as those speakers' switches instead of what the car
        plays: a program killed in the middle leaves the car as it was before, not one
        speaker on. Every other value is saved as it changes. Ends with restoreSpeakersOn or
        releaseSpeakersOn. */
    void holdSpeakersOn (const std::map<juce::String, bool>& states);
    void releaseSpeakersOn();

    /** The switches held by holdSpeakersOn; empty when none are. */
    std::map<juce::String, bool> heldSpeakersOn();

    /** The channel ids of the speakers of that car (connected ones, with a channel), empty
        when another device is open. */
    juce::StringArray currentCarChannels (juce::AudioDeviceManager& manager);
}
