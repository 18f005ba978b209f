#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** dB magnitude spectrum (N/2 + 1 bins, Hann window) of the newest N samples pushed.

    One thread pushes (the audio thread); readers on other threads take the latest
    spectrum through a triple buffer: the producer writes its own buffer and swaps it with
    the published one, a reader swaps the published one with its own, so no buffer is
    ever written while it is read, however long a reader is held up. The producer never
    locks; readers take turns among themselves. A reset from another thread is
    only requested here and carried out by the producer at its next push, so it can
    never tear a frame that is being computed. */
class SpectrumAnalyser
{
public:
    explicit SpectrumAnalyser (int size);

    void push (const float* samples, int count) noexcept;
    bool getSpectrum (std::vector<float>& out) const;
    void reset() noexcept;

    int getNumBins() const noexcept { return size / 2 + 1; }

    const int size;
    std::atomic<bool> hasData { false };

private:
    static int orderFor (int requestedSize) noexcept;
    void applyPendingReset() noexcept;

    const int order;
    juce::AudioBuffer<float> ring;
    int writePosition = 0;
    int filled = 0;
    std::vector<float> window;
    float amplitudeCorrection = 1.0f;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> fftBuffer;
    std::vector<float> frame;
    static constexpr int freshBit = 4;             // set in `published` until a reader takes it
    std::vector<float> db[3];
    int backIndex = 0;                             // producer only
    mutable int frontIndex = 1;                    // readers only, under readerLock
    mutable std::atomic<int> published { 2 };      // buffer index | freshBit
    mutable std::mutex readerLock;
    std::atomic<bool> resetPending { false };
};
