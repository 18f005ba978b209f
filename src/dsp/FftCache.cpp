#include "dsp/FftCache.h"

#include <map>
#include <memory>
#include <mutex>

const RealFft& cachedFft (int order)
{
    // Created once and never destroyed: at process exit JUCE's FFTW plan lock may already
    // be gone, and destroying a transform takes it.
    static auto* mutex = new std::mutex();
    static auto* transforms = new std::map<int, std::unique_ptr<RealFft>>();

    const std::lock_guard<std::mutex> lock (*mutex);
    auto& fft = (*transforms)[order];
    if (fft == nullptr)
        fft = std::make_unique<RealFft> (order);
    return *fft;
}
