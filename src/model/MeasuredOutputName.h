#pragma once

#include <juce_core/juce_core.h>

/** The measured output a distortion result keeps as its channel name is the text the
    output menu showed ("출력: 전체", "출력: 2"); in a sentence it reads as a name: "모든 출력",
    "출력 2". Any other name stays as it is. */
juce::String measuredOutputName (const juce::String& channelName);

/** What a measurement heard, named: up to three speakers by @p names, joined; more as
    "스피커 n개 함께"; with none known, @p output as it stands. */
juce::String measuredSpeakersName (const juce::StringArray& names, const juce::String& output);

/** The channel a distortion result names in a report: the speakers that played, by their
    catalogue names (a single speaker of the simulated car swept on every output is that
    speaker, not "출력: 전체"), else the output menu's text. */
juce::String distortionChannelName (const juce::String& channelName, const juce::StringArray& channelIds);
