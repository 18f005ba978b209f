#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Waiting in tests: for a condition, never for a fixed time, so a busy machine only makes
    a test slower, never wrong. The bounds are generous; they only keep a broken test from
    hanging the suite. */
namespace MessagePump
{
    constexpr int generousMs = 20000;

    /** Runs the message loop until @p done holds or @p timeoutMs have passed; returns
        whether it holds. */
    inline bool until (const std::function<bool()>& done, int timeoutMs = generousMs)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return done();
            mm->runDispatchLoopUntil (1);
        }
        return true;
    }

    /** Delivers every message posted before the call: the queue is first in, first out, so
        once a marker posted now has run, so has everything ahead of it. Repeated @p rounds
        times, it also delivers what those messages post in turn. */
    inline bool flush (int rounds = 2)
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto ran = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([ran] { ran->store (true); });
            if (! until ([ran] { return ran->load(); }))
                return false;
        }
        return true;
    }

    /** Waits on a plain thread (no message loop) until @p done holds. */
    inline bool untilOnThisThread (const std::function<bool()>& done, int timeoutMs = generousMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return done();
            juce::Thread::sleep (1);
        }
        return true;
    }
}
