#include "dsp/FftCache.h"

#include <map>
#include <memory>
#include <mutex>

const juce::dsp::FFT& cachedFft (int order)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<juce::dsp::FFT>> transforms;

    const std::lock_guard<std::mutex> lock (mutex);
    auto& fft = transforms[order];
    if (fft == nullptr)
        fft = std::make_unique<juce::dsp::FFT> (order);
    return *fft;
}
