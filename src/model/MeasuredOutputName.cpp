#include "model/MeasuredOutputName.h"

juce::String measuredOutputName (const juce::String& channelName)
{
    const auto prefix = juce::String::fromUTF8 ("출력: ");
    if (! channelName.startsWith (prefix))
        return channelName;
    const auto rest = channelName.substring (prefix.length());
    return rest == juce::String::fromUTF8 ("전체") ? juce::String::fromUTF8 ("모든 출력") : juce::String::fromUTF8 ("출력 ") + rest;
}
