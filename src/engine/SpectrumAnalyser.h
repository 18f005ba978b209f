#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** dB magnitude spectrum (N/2 + 1 bins, Hann window) of the newest N samples pushed.

    One thread pushes (the audio thread) and only copies the samples into a ring. The
    transform runs on the thread that reads: getSpectrum takes the newest N samples the
    producer has finished writing and transforms them, once per new block however many
    readers ask, so the result is what a transform at every push would have published
    last, at the cost of the readers' rate instead of the device's. The producer never
    locks and never waits; readers take turns among themselves. A reader whose copy the
    producer overran (a ring lap during the copy) copies again, and keeps the previous
    spectrum when the producer keeps outrunning it. A reset from another thread is only
    requested here and carried out by the producer at its next push, so it can never tear
    a frame. */
class SpectrumAnalyser
{
public:
    explicit SpectrumAnalyser (int size);

    void push (const float* samples, int count) noexcept;
    bool getSpectrum (std::vector<float>& out) const;
    void reset() noexcept;

    int getNumBins() const noexcept { return size / 2 + 1; }

    const int size;
    /** At least N samples arrived since the last reset (a spectrum can be read). */
    std::atomic<bool> hasData { false };

private:
    static int orderFor (int requestedSize) noexcept;
    bool copyNewestFrame (std::uint64_t end) const noexcept;

    const int order;
    const std::uint32_t ringMask;
    // Relaxed atomics: no data race when a reader's copy overlaps a push, which the
    // reader then detects and discards.
    std::vector<std::atomic<float>> ring;
    std::vector<float> window;
    float amplitudeCorrection = 1.0f;

    // Producer side. written: samples written since construction; writeLimit: where the
    // block being written ends, announced before its samples; validFrom: written at the
    // last reset the producer carried out.
    std::uint64_t producerWritten = 0;
    std::atomic<std::uint64_t> written { 0 };
    std::atomic<std::uint64_t> writeLimit { 0 };
    std::atomic<std::uint64_t> validFrom { 0 };
    std::atomic<bool> resetPending { false };

    // Reader side, under readerLock.
    mutable std::mutex readerLock;
    mutable std::vector<float> fftBuffer;
    mutable std::vector<float> db;
    mutable std::uint64_t transformedEnd = 0;   // `written` of the frame in db
    mutable std::uint64_t transformedFrom = 0;  // validFrom it belonged to
    mutable bool transformed = false;
};
