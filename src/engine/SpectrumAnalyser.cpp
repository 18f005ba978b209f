#include "engine/SpectrumAnalyser.h"

#include "dsp/FftCache.h"
#include "dsp/FftPreparation.h"
#include "dsp/SpectrumDb.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Room for the producer to write this many frames while a reader copies one.
    constexpr int ringFrames = 4;
    constexpr int minimumRing = 4096;
    constexpr int copyAttempts = 4;
}

int SpectrumAnalyser::orderFor (int requestedSize) noexcept
{
    // At least 4 points: the Hann window of 1 or 2 points is all zero (or undefined), and
    // its amplitude correction would divide by zero.
    int o = 2;
    while ((1 << o) < std::max (1, requestedSize) && o < 24)
        ++o;
    return o;
}

SpectrumAnalyser::SpectrumAnalyser (int requestedSize)
    : size (1 << orderFor (requestedSize)),
      order (orderFor (requestedSize)),
      ringMask ((std::uint32_t) std::max (ringFrames * size, minimumRing) - 1),
      ring ((size_t) ringMask + 1),
      window ((size_t) size),
      fftBuffer ((size_t) size * 2, 0.0f),
      db ((size_t) (size / 2 + 1), -120.0f)
{
    for (auto& v : ring)
        v.store (0.0f, std::memory_order_relaxed);

    double sumSquares = 0.0;
    for (int i = 0; i < size; ++i)
    {
        const double w = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / (size - 1)));
        window[(size_t) i] = (float) w;
        sumSquares += (double) window[(size_t) i] * (double) window[(size_t) i];
    }

    amplitudeCorrection = (float) (1.0 / std::sqrt (2.0 * sumSquares / size));
    // Planned once per size for the process, on the preparation thread from now on: the
    // window opens meanwhile, and the first read (long after) finds the plan made.
    FftPreparation::prepareInBackground (order);
}

void SpectrumAnalyser::push (const float* samples, int count) noexcept
{
    if (resetPending.load())
    {
        // Published before any sample of the new run, so a reader that sees those samples
        // also sees where the run began.
        validFrom.store (producerWritten, std::memory_order_release);
        hasData.store (false);
        resetPending.store (false);
    }

    if (samples == nullptr || count <= 0)
        return;

    const int used = std::min (size, count);
    const float* src = samples + (count - used);
    const std::uint64_t end = producerWritten + (std::uint64_t) used;

    writeLimit.store (end, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < used; ++i)
    {
        // A failing input that delivers NaN or infinity would blank every bin for a whole
        // frame; such samples count as silence.
        const float v = std::isfinite (src[i]) ? src[i] : 0.0f;
        ring[(size_t) ((std::uint32_t) (producerWritten + (std::uint64_t) i) & ringMask)].store (v, std::memory_order_relaxed);
    }

    producerWritten = end;
    written.store (end, std::memory_order_release);
    if (end - validFrom.load (std::memory_order_relaxed) >= (std::uint64_t) size)
        hasData.store (true);
}

bool SpectrumAnalyser::copyNewestFrame (std::uint64_t end) const noexcept
{
    // Oldest first, windowed, into the transform's buffer.
    const std::uint64_t start = end - (std::uint64_t) size;
    for (int j = 0; j < size; ++j)
        fftBuffer[(size_t) j] = ring[(size_t) ((std::uint32_t) (start + (std::uint64_t) j) & ringMask)].load (std::memory_order_relaxed)
                                * window[(size_t) j];

    // The fence pairs with the one in push: any sample of a newer block that was copied
    // makes that block's limit visible here. A producer that reached a whole ring past the
    // frame's start may have overwritten part of it.
    std::atomic_thread_fence (std::memory_order_acquire);
    return writeLimit.load (std::memory_order_relaxed) - start <= (std::uint64_t) (ringMask + 1);
}

bool SpectrumAnalyser::getSpectrum (std::vector<float>& out) const
{
    // A pending reset hides whatever the producer pushed before it.
    if (resetPending.load() || ! hasData.load())
        return false;

    const std::lock_guard<std::mutex> lock (readerLock);

    for (int attempt = 0; attempt < copyAttempts; ++attempt)
    {
        const auto end = written.load (std::memory_order_acquire);
        const auto from = validFrom.load (std::memory_order_acquire);
        if (end < from || end - from < (std::uint64_t) size)
            return false;  // a reset was carried out since hasData was read

        if (transformed && end == transformedEnd && from == transformedFrom)
            break;  // nothing new since the last reader

        if (! copyNewestFrame (end))
            continue;

        std::fill (fftBuffer.begin() + size, fftBuffer.end(), 0.0f);
        // Only bins 0..N/2 are read, so the conjugate upper half need not be filled.
        cachedFft (order).performRealOnlyForwardTransform (fftBuffer.data(), true);

        const float scale = amplitudeCorrection / (float) (size / 2);
        powerSpectrumToDb (fftBuffer.data(), db.data(), size / 2 + 1, scale * scale, 1.0e-20f);
        transformed = true;
        transformedEnd = end;
        transformedFrom = from;
        break;
    }

    // A producer outrunning every copy leaves the previous spectrum of this run, if any.
    if (! transformed || transformedFrom != validFrom.load (std::memory_order_acquire))
        return false;

    out.assign (db.begin(), db.end());
    return true;
}

void SpectrumAnalyser::reset() noexcept
{
    resetPending.store (true);
    hasData.store (false);
}
