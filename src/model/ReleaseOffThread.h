#pragma once

#include <thread>
#include <utility>

/** Frees @p value on a short-lived thread of its own. Giving hundreds of megabytes of curves
    back to the system (unmapping the pages) kept the window from its work for over 100 ms
    on some machines; what is handed here is no longer reachable from anywhere else. */
template <typename Value>
void releaseOffThread (Value&& value)
{
    std::thread ([held = std::forward<Value> (value)]() mutable
    {
        [[maybe_unused]] const auto gone = std::move (held);
    }).detach();
}
