/*
 * Passes one packed value from the audio thread to a polling timer on the message thread; -1 marks
 * the slot empty, and a newer post replaces one not yet delivered.
 */
#include "engine/CaptureHandOff.h"

static_assert (std::atomic<juce::int64>::is_always_lock_free, "the audio thread must not lock to post");

CaptureHandOff::CaptureHandOff (Handler messageThreadHandler, int pollIntervalMs)
    : handler (std::move (messageThreadHandler)), intervalMs (pollIntervalMs)
{
}

CaptureHandOff::~CaptureHandOff()
{
    stopTimer();
}

void CaptureHandOff::arm()
{
    pending = -1;
    startTimer (intervalMs);
}

void CaptureHandOff::disarm()
{
    stopTimer();
    pending = -1;
}

void CaptureHandOff::post (int kind, int generation) noexcept
{
    // Generation in the upper bits, kind in the lowest byte: one store, never a torn pair.
    pending.store ((juce::int64) ((juce::uint64) (juce::uint32) generation << 8) | (juce::int64) (kind & 0xff));
}

void CaptureHandOff::deliver()
{
    // Taking the value and emptying the slot in one step hands each post over at most once.
    const auto p = pending.exchange (-1);
    if (p < 0)
        return;
    if (handler)
        handler ((int) (p & 0xff), (int) (juce::uint32) ((juce::uint64) p >> 8));
}
