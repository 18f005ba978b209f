#pragma once

#include <juce_core/juce_core.h>

#include <set>

/** The set of switched-on channel ids and its file "channels_enabled.json" (one line:
    a JSON array of the ids in ascending code-point order). No GUI: the channels panel
    keeps the set, these functions read, write and reconcile it. */
namespace EnabledChannels
{
    using IdSet = std::set<juce::String>;

    /** "channels_enabled.json" in the data folder; File() when there is no data folder,
        so nothing is ever written relative to the working directory. */
    juce::File file();

    /** The file's text: ["fl_tw", "fr_tw", "sub_l"], [] for the empty set; raw UTF-8,
        quotes, backslashes and control characters escaped, no line end. */
    juce::String toJson (const IdSet& ids);

    /** The ids of a JSON array: strings as they are, numbers as their decimal text;
        other elements name no channel and are skipped. Anything but an array gives the
        empty set. */
    IdSet parse (const juce::String& json);

    /** parse of the file's text (a byte-order mark honoured); missing or unreadable:
        the empty set. */
    IdSet load (const juce::File& source);

    /** As load, but a file that is there and holds no JSON array (garbled, cut short,
        empty) is kept aside as ".damaged" before anything can overwrite it, and
        @p problem gets the Korean message for the user; the empty set is returned. */
    IdSet load (const juce::File& source, juce::String& problem);

    /** Writes the file atomically; false with a Korean reason when it could not. */
    bool save (const IdSet& ids, const juce::File& target, juce::String& error);

    struct Reconciled
    {
        IdSet enabled;
        bool shouldSave = false;   // a previous catalogue was known: write the result
    };

    /** The set after a look at the catalogue: ids the catalogue lacks are dropped; when
        a previous catalogue was known (@p knownIds not empty), ids new since then are
        switched on, and the result should be saved. The first look never saves, so a
        file with unknown ids keeps them until the next change. */
    Reconciled reconcile (const IdSet& enabled, const IdSet& catalogueIds, const IdSet& knownIds);
}
