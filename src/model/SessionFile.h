#pragma once

#include "model/SessionData.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** The session file (".sorvex"): one JSON object, UTF-8 without a byte-order mark, CR LF
    line ends, "format" 2 in a fixed key order. Files of format 1 and 2 are read. Failures
    are returned with a Korean message. Nothing here touches shared state, so saving and
    loading may run on any thread; the file is written and read as bytes in one pass, at
    about the speed of the disk. */
namespace Session
{
    /** Writes every field but createdAt (the time of saving is written instead) and format
        (always 2). A failed write keeps the previous file, and the new one appears whole or
        not at all. @p progress, when given, goes from 0 to 1. */
    bool save (const Data& data, const juce::File& target, juce::String& error,
               std::atomic<float>* progress = nullptr);

    /** Reads the file into @p data; on failure @p data is left as it was. Values that would
        reach the audio path or a division are brought into their valid ranges. A file whose
        first bytes cannot begin a session is refused without reading the rest. @p progress,
        when given, goes from 0 to 1. Setting @p stop, when given, ends the reading soon
        after (another thread may set it): the load then fails and @p data is untouched. */
    bool load (Data& data, const juce::File& source, juce::String& error,
               std::atomic<float>* progress = nullptr, const std::atomic<bool>* stop = nullptr);

    juce::var channelToJson (const ChannelMeasurement& m);
    ChannelMeasurement channelFromJson (const juce::var& v);

    /** A JSON array with one number per float; reading gives an empty list for anything
        but an array, and 0 for an element that is not a finite float. */
    juce::var numbersToJson (const std::vector<float>& values);
    std::vector<float> numbersFromJson (const juce::var& v);

    /** The raw little-endian float32 bytes as standard base64 with padding. Reading is
        strict: any character outside the alphabet, misplaced padding or a short group
        gives an empty list. */
    juce::String floatsToBase64 (const std::vector<float>& values);
    std::vector<float> floatsFromBase64 (const juce::String& text);

    /** A local time in the file's ISO 8601 form, "2026-03-04T05:06:07.089+09:00" (or "Z" for
        UTC), independent of the locale. */
    juce::String isoTimestamp (juce::Time time);

    /** Files above this size are refused before they are read, as too large; a save that
        would write more is refused before anything is written. It holds, with room to
        spare, 19 channels and their baseline with curves of 480,000 samples (292 MB). */
    constexpr juce::int64 maxFileBytes = (juce::int64) 512 << 20;

    /** The longest channel list (results or baseline) a file may hold. */
    constexpr size_t maxChannels = 256;

    /** The most values one curve or number list may hold (87 s at 48 kHz). */
    constexpr size_t maxValues = (size_t) 1 << 22;

    /** The most entries any other list (EQ entries, history, crossovers, bands, AUTO
        steps) may hold. */
    constexpr size_t maxEntries = 10000;

    /** Why a save would be refused as too large (empty when it fits): the channel
        count, a list's length or the size of the file, in a Korean sentence. */
    juce::String tooLargeToSave (const Data& data);

    /** Files nested deeper than this (the format needs 6 levels) are refused before parsing. */
    constexpr int maxNesting = 8;
}
