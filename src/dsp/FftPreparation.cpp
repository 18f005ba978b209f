/*
 * Runs preparation jobs one after another on a single background thread, so that a transform is
 * already in the cachedFft table when it is first needed. The namespace functions hand their work
 * to one process-wide Preparer, which queues it under a mutex. Its thread starts with the first
 * job and sleeps on one condition variable, while waiters sleep on another until the queue has
 * drained.
 */
#include "dsp/FftPreparation.h"

#include "dsp/FftCache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#if defined (__linux__)
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
    class Preparer
    {
    public:
        void ask (int order)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // An order stays in the set for good, so a second request for it queues nothing.
                // The lock must end with this block, because add() takes the same non-recursive
                // mutex.
                if (! asked.insert (order).second)
                    return;
            }
            add ([order] { cachedFft (order); });
        }

        void add (std::function<void()> job)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.push_back (std::move (job));
            if (! started)
            {
                started = true;
                // Detached: the thread and this object live until the process ends, and a
                // plan still being made at exit belongs to nobody.
                std::thread ([this] { run(); }).detach();
            }
            wake.notify_all();
        }

        bool waitUntilEmpty (int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            // A running job has already left the queue, so busy is what keeps it counted as
            // outstanding. Jobs added during the wait extend it.
            return done.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return queue.empty() && ! busy; });
        }

    private:
        void run()
        {
           #if defined (__linux__)
            // Behind the message and audio threads: the plan is wanted seconds from now.
            setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
           #endif
            std::unique_lock<std::mutex> lock (mutex);
            for (;;)
            {
                wake.wait (lock, [this] { return ! queue.empty(); });
                auto job = std::move (queue.front());
                queue.pop_front();
                busy = true;
                // Callers can go on queueing while a slow plan is being made.
                lock.unlock();
                job();
                // Whatever the job captured is released outside the lock and before waiters are
                // told the work is done.
                job = nullptr;
                lock.lock();
                busy = false;
                done.notify_all();
            }
        }

        std::mutex mutex;
        std::condition_variable wake, done;
        std::deque<std::function<void()>> queue;
        std::set<int> asked;
        bool started = false, busy = false;
    };

    std::atomic<bool> planningAhead { true };

    Preparer& preparer()
    {
        // Never destroyed: its thread may still be planning when statics are torn down.
        static auto* instance = new Preparer();
        return *instance;
    }
}

namespace FftPreparation
{
    void prepareInBackground (int order)
    {
        if (order >= 1 && order <= 30 && planningAhead.load())
            preparer().ask (order);
    }

    void setAdvancePlanning (bool enabled)
    {
        planningAhead = enabled;
    }

    void runInBackground (std::function<void()> job)
    {
        if (job != nullptr)
            preparer().add (std::move (job));
    }

    bool waitUntilPrepared (int timeoutMs)
    {
        return preparer().waitUntilEmpty (timeoutMs);
    }
}
