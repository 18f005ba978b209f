#pragma once

#include "model/ChannelCatalogue.h"

/** Where a speaker sits in a car, and the short label the car plan gives it. */
enum SpeakerZone { frontZone = 0, centreZone = 1, rearZone = 2, subZone = 3 };

/** Sub for a subwoofer or a group naming "sub", else rear, centre ("center", "ctr",
    "centre") or front, by case-insensitive substrings tested in that order. */
int speakerZone (int driverType, const juce::String& group);

/** "TW L", "WF RR", "MW C", "SUB": the driver abbreviation and the side, with "R" before
    the side in the rear zone and "C" for every non-subwoofer in the centre zone. */
juce::String speakerShortLabel (const ChannelDef& channel);
