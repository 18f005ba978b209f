/*
 * Counts up from 1 in one atomic, so two threads cannot get the same number.
 */
#include "model/ChangeOrder.h"

#include <atomic>

namespace ChangeOrder
{
    juce::int64 next() noexcept
    {
        static std::atomic<juce::int64> last { 0 };
        return ++last;
    }
}
