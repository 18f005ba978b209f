/*
 * Records when a channel last changed in a way that measurements hear, and tells listeners. A
 * change passes the filter on its kind, gets its order number under the mutex, and is announced
 * after the lock is released. The listener list is outside that mutex.
 */
#include "model/HeardChanges.h"

#include "model/ChangeOrder.h"

#include <algorithm>

HeardChanges& HeardChanges::instance()
{
    static HeardChanges record;
    return record;
}

bool HeardChanges::heard (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::crossover:
        case Kind::dspValue:  return true;
        case Kind::liveEq:
        default:              return false;
    }
}

bool HeardChanges::note (const juce::String& key, Kind kind)
{
    if (! heard (kind) || key.isEmpty())
        return false;
    {
        // The lock ends with this block, so a listener may call lastHeard or isStale, which take
        // the same non-recursive mutex.
        const std::lock_guard<std::mutex> noting (guard);
        last[key] = ChangeOrder::next();
    }
    // A copy: a listener told may remove itself (or another) while being told.
    for (auto* l : std::vector<Listener*> (listeners))
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->heardChangeNoted (key);
    return true;
}

juce::int64 HeardChanges::lastHeard (const juce::String& key) const
{
    const std::lock_guard<std::mutex> reading (guard);
    const auto it = last.find (key);
    return it != last.end() ? it->second : 0;
}

void HeardChanges::addListener (Listener* listener)
{
    // A listener added twice is still told once per change.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void HeardChanges::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}
