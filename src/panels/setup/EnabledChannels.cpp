/*
 * Turns the set of switched-on channel ids into a one-line JSON array and back, and fits a stored
 * set to the current catalogue. The readers hand their text to SafeJson and the parsed value to
 * idsOf, so the rules for what counts as an id sit in one place. Nothing is kept between calls:
 * the caller holds the set and receives the messages.
 */
#include "panels/setup/EnabledChannels.h"

#include "model/AtomicFile.h"
#include "model/DamagedFile.h"
#include "model/DataFolder.h"
#include "model/JsonWriter.h"
#include "model/SafeJson.h"

namespace EnabledChannels
{
    juce::File file()
    {
        return DataFolder::file ("channels_enabled.json");
    }

    juce::String toJson (const IdSet& ids)
    {
        juce::Array<juce::var> list;
        for (const auto& id : ids)
            list.add (id);

        JsonWriter::Options oneLine;
        oneLine.multiLine = false;
        return JsonWriter::toText (juce::var (list), oneLine);
    }

    IdSet idsOf (const juce::var& parsed)
    {
        IdSet ids;
        // getArray gives null for a value that is no array, which leaves the set empty. The number
        // 3 and the string "3" both become the id "3" and count once.
        if (const auto* elements = parsed.getArray())
            for (const auto& element : *elements)
                if (element.isString() || element.isInt() || element.isInt64() || element.isDouble())
                    ids.insert (element.toString());
        return ids;
    }

    IdSet parse (const juce::String& json)
    {
        juce::var parsed;
        juce::String refusal;
        return SafeJson::parse (json, parsed, refusal) ? idsOf (parsed) : IdSet();
    }

    IdSet load (const juce::File& source)
    {
        if (source == juce::File() || ! source.existsAsFile())
            return {};
        juce::var parsed;
        juce::String refusal;
        return SafeJson::parseFile (source, parsed, refusal) ? idsOf (parsed) : IdSet();
    }

    IdSet load (const juce::File& source, juce::String& problem)
    {
        problem.clear();
        if (source == juce::File() || ! source.existsAsFile())
            return {};
        juce::var parsed;
        juce::String refusal;
        // An array with no elements is a valid choice and returns here without a message; an
        // object or a bare number is treated like garbled text.
        if (SafeJson::parseFile (source, parsed, refusal) && parsed.isArray())
            return idsOf (parsed);

        // The user's choice of channels is not silently forgotten: the file stays aside.
        bool kept = false;
        problem = DamagedFile::keepAside (source, kept);
        return {};
    }

    bool save (const IdSet& ids, const juce::File& target, juce::String& error)
    {
        return AtomicFile::writeText (target, toJson (ids), false, error);
    }

    Reconciled reconcile (const IdSet& enabled, const IdSet& catalogueIds, const IdSet& knownIds)
    {
        Reconciled r;
        for (const auto& id : enabled)
            if (catalogueIds.count (id) != 0)
                r.enabled.insert (id);

        // With {a, b} enabled, {b, c} in the catalogue and {a, b} known, a is dropped, c is
        // switched on and {b, c} is to be saved.
        r.shouldSave = ! knownIds.empty();
        if (r.shouldSave)
            for (const auto& id : catalogueIds)
                if (knownIds.count (id) == 0)
                    r.enabled.insert (id);
        return r;
    }
}
