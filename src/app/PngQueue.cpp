/*
 * Encodes and writes pictures on background tasks, with a limit on how many are pending. add
 * queues a future for each; finishOldest waits for the front one and reports its failure on the
 * calling thread. The destructor waits for all that remain.
 */
#include "app/PngQueue.h"

#include "app/PngEncoder.h"
#include "model/AtomicFile.h"

#include <algorithm>

// With a limit of 0, add would take the oldest from an empty queue.
PngQueue::PngQueue (int maxPictures, Failure failure)
    : maxInFlight (juce::jmax (1, maxPictures)), onFailure (std::move (failure))
{
}

PngQueue::~PngQueue()
{
    finish();
}

void PngQueue::add (const juce::Image& image, const juce::File& file)
{
    // The same file still being written: that write ends first, so the later picture stays.
    while (std::any_of (pending.begin(), pending.end(), [&file] (const Pending& p) { return p.file == file; }))
        finishOldest();
    while ((int) pending.size() >= maxInFlight)
        finishOldest();

    // The copied image shares its pixels with the caller's, so these must not change until the
    // write ends.
    pending.push_back ({ file, std::async (std::launch::async, [image, file]
    {
        Outcome outcome;
        const auto png = PngEncoder::encodeFast (image);
        if (png.isEmpty())
            outcome.error = juce::String::fromUTF8 ("PNG로 만들 수 없습니다");
        else
            outcome.written = AtomicFile::write (file, png.getData(), png.getSize(), outcome.error);
        return outcome;
    }) });
}

bool PngQueue::finish()
{
    while (! pending.empty())
        finishOldest();
    return allWritten;
}

void PngQueue::finishOldest()
{
    auto next = std::move (pending.front());
    pending.pop_front();

    const auto outcome = next.outcome.get();
    if (outcome.written)
        return;

    // Stays false from the first failure on, so each later finish reports it too.
    allWritten = false;
    if (onFailure)
        onFailure (next.file, outcome.error);
}
