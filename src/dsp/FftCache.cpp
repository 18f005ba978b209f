#include "dsp/FftCache.h"

#include <map>
#include <memory>
#include <mutex>

namespace
{
    struct Slot
    {
        std::once_flag planned;
        std::unique_ptr<RealFft> fft;
    };
}

const RealFft& cachedFft (int order)
{
    // Created once and never destroyed: at process exit JUCE's FFTW plan lock may already
    // be gone, and destroying a transform takes it.
    static auto* mutex = new std::mutex();
    static auto* slots = new std::map<int, std::unique_ptr<Slot>>();

    Slot* slot = nullptr;
    {
        const std::lock_guard<std::mutex> lock (*mutex);
        auto& s = (*slots)[order];
        if (s == nullptr)
            s = std::make_unique<Slot>();
        slot = s.get();
    }

    // Planned outside the table's lock: a size being planned (up to a second at 2^22) makes
    // only the callers of that size wait, never those of a size already planned.
    std::call_once (slot->planned, [slot, order] { slot->fft = std::make_unique<RealFft> (order); });
    return *slot->fft;
}
