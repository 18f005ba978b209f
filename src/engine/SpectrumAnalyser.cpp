#include "engine/SpectrumAnalyser.h"

#include "dsp/SpectrumDb.h"

#include <algorithm>
#include <cmath>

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
      ring (1, size),
      window ((size_t) size),
      fft (std::make_unique<juce::dsp::FFT> (order)),
      fftBuffer ((size_t) size * 2, 0.0f),
      frame ((size_t) size, 0.0f),
      db { std::vector<float> ((size_t) (size / 2 + 1), -120.0f), std::vector<float> ((size_t) (size / 2 + 1), -120.0f),
           std::vector<float> ((size_t) (size / 2 + 1), -120.0f) }
{
    ring.clear();
    double sumSquares = 0.0;

    for (int i = 0; i < size; ++i)
    {
        const double w = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / (size - 1)));
        window[(size_t) i] = (float) w;
        sumSquares += (double) window[(size_t) i] * (double) window[(size_t) i];
    }

    amplitudeCorrection = (float) (1.0 / std::sqrt (2.0 * sumSquares / size));
}

void SpectrumAnalyser::applyPendingReset() noexcept
{
    ring.clear();
    writePosition = 0;
    filled = 0;
    hasData.store (false);
    resetPending.store (false);
}

void SpectrumAnalyser::push (const float* samples, int count) noexcept
{
    if (resetPending.load())
        applyPendingReset();

    if (samples == nullptr || count <= 0)
        return;

    const int used = std::min (size, count);
    const float* src = samples + (count - used);
    float* r = ring.getWritePointer (0);

    for (int i = 0; i < used; ++i)
    {
        // A failing input that delivers NaN or infinity would blank every bin for a whole
        // frame; such samples count as silence.
        r[writePosition] = std::isfinite (src[i]) ? src[i] : 0.0f;
        writePosition = (writePosition + 1) & (size - 1);
    }

    filled = std::min (size, filled + used);
    if (filled < size)
        return;

    // Oldest first: the ring from the write position to its end, then from its start.
    const int tail = size - writePosition;
    juce::FloatVectorOperations::multiply (frame.data(), r + writePosition, window.data(), tail);
    juce::FloatVectorOperations::multiply (frame.data() + tail, r, window.data() + tail, writePosition);

    std::copy (frame.begin(), frame.end(), fftBuffer.begin());
    std::fill (fftBuffer.begin() + size, fftBuffer.end(), 0.0f);
    // Only bins 0..N/2 are read, so the conjugate upper half need not be filled.
    fft->performRealOnlyForwardTransform (fftBuffer.data(), true);

    const float scale = amplitudeCorrection / (float) (size / 2);
    powerSpectrumToDb (fftBuffer.data(), db[backIndex].data(), size / 2 + 1, scale * scale, 1.0e-20f);

    backIndex = published.exchange (backIndex | freshBit, std::memory_order_acq_rel) & 3;
    hasData.store (true);
}

bool SpectrumAnalyser::getSpectrum (std::vector<float>& out) const
{
    // A pending reset hides whatever frame a push still in flight may publish.
    if (resetPending.load() || ! hasData.load())
        return false;

    const std::lock_guard<std::mutex> lock (readerLock);
    if ((published.load (std::memory_order_acquire) & freshBit) != 0)
        frontIndex = published.exchange (frontIndex, std::memory_order_acq_rel) & 3;

    const auto& front = db[frontIndex];
    out.assign (front.begin(), front.end());
    return true;
}

void SpectrumAnalyser::reset() noexcept
{
    resetPending.store (true);
    hasData.store (false);
}
