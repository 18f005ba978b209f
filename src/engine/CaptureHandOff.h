#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Hands the end of a capture from an audio callback to the message thread without
    allocating or taking a lock on the audio thread. The callback stores what happened (a
    small kind) and the generation of its run in one atomic; a message-thread timer, running
    only while a capture is armed, picks it up and calls the handler. Posting a message from
    the callback would allocate: JUCE's Linux message queue frees its storage whenever it
    runs empty, so the next post grows it again.

    The owner removes its audio callback and disarms in the handler (or in its stop), and
    keeps its own generation check: a post of an older run is handed over like any other. */
class CaptureHandOff : private juce::Timer
{
public:
    using Handler = std::function<void (int kind, int generation)>;

    explicit CaptureHandOff (Handler messageThreadHandler, int pollIntervalMs = 5);
    ~CaptureHandOff() override;

    /** Message thread, before the callback is registered: forgets an undelivered post and
        starts polling. */
    void arm();

    /** Message thread: stops polling and forgets an undelivered post. */
    void disarm();

    /** Audio thread: records the end of the run (kind 0…255); never allocates or locks. */
    void post (int kind, int generation) noexcept;

    /** Message thread: calls the handler with the stored post, if any (what each poll does). */
    void deliver();

    bool isArmed() const { return isTimerRunning(); }
    bool hasPost() const noexcept { return pending.load() >= 0; }

private:
    void timerCallback() override { deliver(); }

    Handler handler;
    const int intervalMs;
    std::atomic<juce::int64> pending { -1 };

    JUCE_DECLARE_NON_COPYABLE (CaptureHandOff)
};
