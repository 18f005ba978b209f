#include "engine/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    /** 10 log10 of a power of at least 0, floored at 1e-20 (-200 dB), within about
        3e-5 dB of the exact value. It works on the float's bits with integer selects
        only, so the loop over the bins vectorises: the library log10f would cost most
        of an engine block at 16384 points. */
    inline float powerToDb (float power) noexcept
    {
        constexpr std::int32_t floorBits = 0x1e3ce508;  // 1e-20f; non-negative floats order as their bits
        constexpr std::int32_t sqrtTwoBits = 0x3fb504f3;

        std::int32_t bits;
        std::memcpy (&bits, &power, sizeof (bits));
        bits = bits > floorBits ? bits : floorBits;

        // power = 2^e * m with m in [sqrt(1/2), sqrt(2)), then ln m = 2 atanh t with
        // t = (m - 1)/(m + 1), |t| < 0.172, so five terms reach float precision.
        const std::int32_t mantissa = (bits & 0x007fffff) | 0x3f800000;
        const std::int32_t high = mantissa > sqrtTwoBits ? 1 : 0;
        const float exponent = (float) ((bits >> 23) - 127 + high);
        const std::int32_t reducedBits = mantissa - (high << 23);
        float m;
        std::memcpy (&m, &reducedBits, sizeof (m));

        const float t = (m - 1.0f) / (m + 1.0f);
        const float t2 = t * t;
        const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
        constexpr float ln2 = 0.693147180559945f;
        constexpr float dbPerNeper = 4.34294481903252f;  // 10 / ln 10
        return dbPerNeper * (exponent * ln2 + lnM);
    }
}

int SpectrumAnalyser::orderFor (int requestedSize) noexcept
{
    int o = 0;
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
      dbA ((size_t) (size / 2 + 1), -120.0f),
      dbB ((size_t) (size / 2 + 1), -120.0f)
{
    ring.clear();
    double sumSquares = 0.0;

    for (int i = 0; i < size; ++i)
    {
        const double w = size > 1 ? 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / (size - 1)))
                                  : 1.0;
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
    std::fill (dbA.begin(), dbA.end(), -120.0f);
    std::fill (dbB.begin(), dbB.end(), -120.0f);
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
        r[writePosition] = src[i];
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
    fft->performRealOnlyForwardTransform (fftBuffer.data(), false);

    const float scale = amplitudeCorrection / (float) (size / 2);
    auto& back = frontIsSecond.load() ? dbA : dbB;

    // The floor of 1e-10 on the magnitude is 1e-20 on the power.
    const float powerScale = scale * scale;
    for (int k = 0; k <= size / 2; ++k)
    {
        const float re = fftBuffer[(size_t) (2 * k)];
        const float im = fftBuffer[(size_t) (2 * k + 1)];
        back[(size_t) k] = powerToDb ((re * re + im * im) * powerScale);
    }

    frontIsSecond.exchange (! frontIsSecond.load());
    hasData.store (true);
}

bool SpectrumAnalyser::getSpectrum (std::vector<float>& out) const
{
    // A pending reset hides whatever frame a push still in flight may publish.
    if (resetPending.load() || ! hasData.load())
        return false;

    const auto& front = frontIsSecond.load() ? dbB : dbA;
    out.assign (front.begin(), front.end());
    return true;
}

void SpectrumAnalyser::reset() noexcept
{
    resetPending.store (true);
    hasData.store (false);
}
