#pragma once

#include <juce_core/juce_core.h>

/** The measured output a distortion result keeps as its channel name is the text the
    output menu showed ("출력: 전체", "출력: 2"); in a sentence it reads as a name: "모든 출력",
    "출력 2". Any other name stays as it is. */
juce::String measuredOutputName (const juce::String& channelName);
