#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <vector>

/** The one rule for readings that are out of date. A reading of a channel (a sweep, a live
    pink-noise average, the score and advice made from them) is out of date once something
    the measurement hears of that channel has changed since it was taken: its crossover,
    edited on the crossover screen or in the car's DSP window, or a value typed into that
    window (delay, polarity, gain, EQ bands, the output that feeds it). A change no
    measurement plays through (the live EQ on the program's own output) leaves every reading
    as it was, and so does switching a speaker off and on, which changes no value.

    Changes are ordered with ChangeOrder, as readings are (0: loaded from a file, before
    anything done in this run). Message thread for the listeners; the record itself is
    guarded and may be read from any thread. */
class HeardChanges
{
public:
    enum class Kind
    {
        crossover,   // a channel's high- or low-pass, wherever it was edited
        dspValue,    // a value of the car's DSP for the channel: delay, polarity, gain, EQ, input
        liveEq       // the live EQ: what no measurement plays through
    };

    /** Told of every change that outdates readings, on the thread that noted it. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void heardChangeNoted (const juce::String& key) = 0;
    };

    /** The program's record (the screens and the simulated car note into it). */
    static HeardChanges& instance();

    /** Whether a change of @p kind reaches what a measurement hears. */
    static bool heard (Kind kind) noexcept;

    /** Whether a reading taken at @p takenAt is outdated by a change at @p changedAt (both
        ChangeOrder; 0 for none or from before this run). */
    static bool outdates (juce::int64 changedAt, juce::int64 takenAt) noexcept { return changedAt > takenAt; }

    /** Notes a change of @p kind to channel @p key now; true when it outdates the channel's
        readings (a change not heard is not kept). */
    bool note (const juce::String& key, Kind kind);

    /** When the last heard change to @p key was noted (ChangeOrder); 0: none in this run. */
    juce::int64 lastHeard (const juce::String& key) const;

    /** Whether a reading of @p key taken at @p takenAt is out of date. */
    bool isStale (const juce::String& key, juce::int64 takenAt) const { return outdates (lastHeard (key), takenAt); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    mutable std::mutex guard;
    std::map<juce::String, juce::int64> last;
    std::vector<Listener*> listeners;   // message thread
};
