#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <functional>
#include <future>

/** Encodes pictures to PNG and writes their files on worker threads while the caller draws
    the next one (a file's write waits on a disk busy with other work: on the caller's
    thread it held up the drawing). Failures are reported on the caller's thread in the
    order the files were added; a file added twice ends with the later picture. At most a
    few pictures are held at a time. */
class PngQueue
{
public:
    /** Called on the caller's thread for a file that could not be written. */
    using Failure = std::function<void (const juce::File& file, const juce::String& error)>;

    PngQueue (int maxInFlight, Failure onFailure);
    ~PngQueue();

    void add (const juce::Image& image, const juce::File& file);

    /** Writes everything still pending; true when every file added so far was written. */
    bool finish();

private:
    struct Outcome
    {
        bool written = false;
        juce::String error;
    };

    struct Pending
    {
        juce::File file;
        std::future<Outcome> outcome;
    };

    void finishOldest();

    const int maxInFlight;
    Failure onFailure;
    std::deque<Pending> pending;
    bool allWritten = true;
};
