#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

/** dB magnitude spectrum (N/2 + 1 bins, Hann window) of the newest N samples pushed.

    One thread pushes (the audio thread); readers on other threads take the latest
    spectrum through a double buffer without locking. A reset from another thread is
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
    std::atomic<bool> frontIsSecond { false };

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
    std::vector<float> dbA, dbB;
    std::atomic<bool> resetPending { false };
};
