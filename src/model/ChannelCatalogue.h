#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** One loudspeaker channel of the car. */
struct ChannelDef
{
    juce::String id;          // unique key: lower-case letters, digits and underscores ("fl_tw")
    juce::String name;        // display name ("FL Tweeter")
    juce::String group;       // group name ("Front Left")
    juce::String bandLabel;   // usual band of the driver type ("1k-20kHz")
    juce::uint32 colour = 0;  // trace colour, 32-bit ARGB (juce::Colour (colour) on screen)
    int driverType = 5;       // 0 tweeter, 1 midrange, 2 midwoofer, 3 woofer, 4 subwoofer, 5 other
    int side = 3;             // 0 left, 1 right, 2 centre, 3 none
    juce::String pairId;      // id of the left/right partner, empty when none
};

/** One group of channels as the channel lists show it, in catalogue order. */
struct ChannelGroupDef
{
    juce::String name;
    std::vector<ChannelDef> channels;
};

/** "1k-20kHz" … "20-200Hz" for driver types 0 … 4, empty otherwise. */
juce::String bandLabelForDriverType (int driverType);

/** Korean name of a driver type; "기타" for 5 and anything unknown. */
juce::String driverTypeLabel (int driverType);

/** Korean name of a side; "없음" for 3 and anything unknown. */
juce::String sideLabel (int side);

/** The group name without "Left" and "Right": "Front Left" and "Front Right" give "Front". */
juce::String groupBaseName (const juce::String& group);

/** A channel id from a display name: letters (of any script) and digits in lower case,
    every run of other characters one underscore, none at either end; "ch" when nothing is
    left. "FL Tweeter" gives "fl_tweeter", "미드 우퍼" gives "미드_우퍼". */
juce::String makeChannelId (const juce::String& name);

/** The process-wide list of loudspeaker channels, kept in "channel_catalogue.json" in the
    data folder and loaded on first use. Every edit writes the whole file and then calls
    onChanged. Message thread only. */
class ChannelCatalogue
{
public:
    static ChannelCatalogue& instance();

    std::function<void()> onChanged;
    std::vector<ChannelDef> channels;

    /** The channel with exactly this id, or nullptr. Valid until the next add or remove. */
    ChannelDef* find (const juce::String& id);

    /** Appends a channel (blank name "Channel", blank group "Custom"), pairs it, saves,
        notifies; returns its new unique id. */
    juce::String add (juce::String name, juce::String group, int driverType, int side);

    /** Renames (blank keeps the old text), re-derives the band label, re-pairs, saves and
        notifies. Unknown id: nothing happens. */
    void update (const juce::String& id, juce::String name, juce::String group, int driverType, int side);

    /** Removes the channel and every pair link to it, saves, notifies. */
    void remove (const juce::String& id);

    /** Recomputes the partner of one channel: the first channel of the same driver type on
        the opposite side in a group of the same base name. Neither saves nor notifies. */
    void linkPair (const juce::String& id);

    std::vector<juce::String> getGroupNames() const;
    std::vector<ChannelGroupDef> getGroups() const;
    std::vector<ChannelDef> getGroupChannels (const juce::String& group) const;

    /** Writes the whole catalogue. Returns false when it could not be written (no data
        folder, folder or file not writable); getLastSaveError then says why in Korean and
        the file on disk is left as it was. */
    bool save();

    /** Empty after a successful save; the Korean reason after a failed one. Editors show
        it after an edit, whose change is kept in memory either way. */
    juce::String getLastSaveError() const { return lastSaveError; }

    /** Reads the file: the 19 defaults (and a first write) when there is none. A file that
        cannot be used (damaged, refused, or without one usable channel) is kept aside as
        "channel_catalogue.json.damaged" before anything is written, the defaults are used
        and getLoadProblem says so; should the file not move, nothing is saved over it. A
        file of which only some entries are usable (an id repeated, an entry without id) is
        copied aside the same way, written again with the usable ones and reported too.
        Runs once on first use; tests run it again to start over. */
    void load();

    /** The Korean message about a damaged file found by the last load; empty otherwise. */
    juce::String getLoadProblem() const { return loadProblem; }

    static std::vector<ChannelDef> defaults();

    /** The palette colour of a new channel appended after @p channelCount channels. */
    static juce::uint32 nextColour (size_t channelCount);

    /** "channel_catalogue.json" in the data folder; File() when there is no data folder. */
    static juce::File catalogueFile();

private:
    ChannelCatalogue();

    juce::String lastSaveError;
    juce::String loadProblem;
    bool damagedFileInPlace = false;  // a damaged file that could not be moved: never written over
};
