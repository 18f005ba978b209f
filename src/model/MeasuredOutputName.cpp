/*
 * Turns output menu texts and lists of speaker ids into the names shown to the user, falling back
 * to the text it was given when there is nothing better.
 */
#include "model/MeasuredOutputName.h"

#include "model/ChannelCatalogue.h"

juce::String measuredOutputName (const juce::String& channelName)
{
    const auto prefix = juce::String::fromUTF8 ("출력: ");
    if (! channelName.startsWith (prefix))
        return channelName;
    // Counted in characters, the space after the colon included: "출력: 2" leaves "2" and becomes
    // "출력 2".
    const auto rest = channelName.substring (prefix.length());
    return rest == juce::String::fromUTF8 ("전체") ? juce::String::fromUTF8 ("모든 출력") : juce::String::fromUTF8 ("출력 ") + rest;
}

juce::String measuredSpeakersName (const juce::StringArray& names, const juce::String& output)
{
    if (names.isEmpty())
        return output;
    if (names.size() <= 3)
        return names.joinIntoString (", ");
    return juce::String::fromUTF8 ("스피커 ") + juce::String (names.size()) + juce::String::fromUTF8 ("개 함께");
}

juce::String distortionChannelName (const juce::String& channelName, const juce::StringArray& channelIds)
{
    juce::StringArray names;
    for (const auto& id : channelIds)
    {
        const auto* def = ChannelCatalogue::instance().find (id);
        // An unknown or unnamed id stands for itself, so the number of speakers stays right: four
        // ids give "스피커 4개 함께".
        names.add (def != nullptr && def->name.isNotEmpty() ? def->name : id);
    }
    return measuredSpeakersName (names, channelName);
}
