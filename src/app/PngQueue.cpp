#include "app/PngQueue.h"

#include "app/PngEncoder.h"
#include "model/AtomicFile.h"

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
    while ((int) pending.size() >= maxInFlight)
        writeOldest();

    pending.push_back ({ file, std::async (std::launch::async, [image] { return PngEncoder::encodeFast (image); }) });
}

bool PngQueue::finish()
{
    while (! pending.empty())
        writeOldest();
    return allWritten;
}

void PngQueue::writeOldest()
{
    auto next = std::move (pending.front());
    pending.pop_front();

    const auto png = next.png.get();
    juce::String error;
    if (png.isEmpty())
        error = juce::String::fromUTF8 ("PNG로 만들 수 없습니다");
    else if (AtomicFile::write (next.file, png.getData(), png.getSize(), error))
        return;

    allWritten = false;
    if (onFailure)
        onFailure (next.file, error);
}
