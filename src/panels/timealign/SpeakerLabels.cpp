/*
 * Sorts speakers into zones and builds their short labels, such as "TW RL" for side 0 and
 * driverType 0 in a rear group; speakerShortLabel asks speakerZone for the zone and adjusts the
 * side letter by it.
 */
#include "panels/timealign/SpeakerLabels.h"

// The first match wins, so the order matters: a group named "Rear Sub" gives subZone, and one that
// matches nothing gives frontZone.
int speakerZone (int driverType, const juce::String& group)
{
    if (driverType == 4 || group.containsIgnoreCase ("sub"))
        return subZone;
    if (group.containsIgnoreCase ("rear"))
        return rearZone;
    if (group.containsIgnoreCase ("center") || group.containsIgnoreCase ("ctr") || group.containsIgnoreCase ("centre"))
        return centreZone;
    return frontZone;
}

juce::String speakerShortLabel (const ChannelDef& channel)
{
    static const char* const abbreviations[] = { "TW", "MR", "MW", "WF", "SUB" };
    // A driverType outside 0 to 4 has no entry in the table, so the first three characters of the
    // name stand in.
    const juce::String abbreviation = channel.driverType >= 0 && channel.driverType <= 4
                                          ? juce::String (abbreviations[channel.driverType])
                                          : channel.name.substring (0, 3).toUpperCase();

    juce::String side = channel.side == 0 ? "L" : channel.side == 1 ? "R" : channel.side == 2 ? "C" : "";
    const int zone = speakerZone (channel.driverType, channel.group);
    if (zone == rearZone && side.isNotEmpty())
        side = "R" + side;
    if (zone == centreZone && channel.driverType != 4)
        side = "C";
    if (channel.driverType == 4 && channel.side == 2)
        side = {};

    return side.isEmpty() ? abbreviation : abbreviation + " " + side;
}
