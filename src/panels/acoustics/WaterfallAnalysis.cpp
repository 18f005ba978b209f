/*
 * Turns an impulse response into a grid of dB levels and words the captions that go with it. The
 * hop length decides the FFT size, and the FFT size decides the lowest frequency, so those steps
 * run in that order. Levels are gathered slice by slice and shifted to a 0 dB peak at the end,
 * once the loudest cell is known.
 */
#include "panels/acoustics/WaterfallAnalysis.h"

#include "dsp/FftCache.h"
#include "guide/auto/VerdictNumbers.h"

#include <cmath>

namespace WaterfallAnalysis
{
    Result compute (const std::vector<float>& impulse, double sampleRate, float windowMs, float spanMs)
    {
        Result r;
        r.windowMs = windowMs;
        const int step = (int) (windowMs * 0.001 * sampleRate);
        const int count = (int) (spanMs / windowMs);

        int n = 1024;
        if (4 * step > 1)
        {
            // The transform spans at least four hops before the clamp: 10 ms at 48 kHz is 480
            // samples, so 1920 rounds up to 2048. At 50 ms, 9600 rounds up to 16384 and is cut to
            // 8192.
            n = 2;
            while (n < 4 * step)
                n <<= 1;
            n = juce::jlimit (1024, 8192, n);
        }
        int order = 0;
        while ((1 << order) < n)
            ++order;
        r.fftSize = n;

        const float f0 = juce::jmax ((float) (2.0 * sampleRate / n), 20.0f);
        r.lowestHz = f0;
        for (int j = 0; j < numFrequencies; ++j)
            r.freqs.push_back (f0 * powf (20000.0f / f0, (float) j / 60.0f));

        const auto& fft = cachedFft (order);
        // The real-only transform works in place and needs room for 2n floats, stored afterwards
        // as re/im pairs.
        std::vector<float> buffer ((size_t) (2 * n));
        const float df = (float) (sampleRate / n);
        const int length = (int) impulse.size();

        for (int s = 0; s < count; ++s)
        {
            const int start = s * step;
            if (start >= length)
                break;
            std::fill (buffer.begin(), buffer.end(), 0.0f);
            // Near the end of the impulse the Hann window shrinks to the samples that remain, and
            // the rest of the buffer stays zero.
            const int span = juce::jmin (length - start, n);
            for (int i = 0; i < span; ++i)
                buffer[(size_t) i] = impulse[(size_t) (start + i)]
                                   * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) span));
            fft.performRealOnlyForwardTransform (buffer.data(), false);

            std::vector<float> levels;
            for (float f : r.freqs)
            {
                // Bin 0 is kept out, so DC never enters a level.
                const int bin = juce::jlimit (1, n / 2, (int) (f / df));
                const float re = buffer[(size_t) (2 * bin)], im = buffer[(size_t) (2 * bin + 1)];
                levels.push_back (20.0f * std::log10 (juce::jmax (std::sqrt (re * re + im * im), 1.0e-10f)));
            }
            r.slices.push_back (std::move (levels));
        }

        float loudest = -1.0e30f;
        for (const auto& slice : r.slices)
            for (float v : slice)
                loudest = juce::jmax (loudest, v);
        // Without slices the sentinel is still in place and nothing is shifted.
        if (loudest > -1.0e29f)
            for (auto& slice : r.slices)
                for (auto& v : slice)
                    v -= loudest;
        return r;
    }

    juce::String statusText (const Result& r)
    {
        return juce::String ((int) r.slices.size()) + juce::String::fromUTF8 ("개 구간  |  ") + AutoFlow::formatGeneral (r.windowMs)
             + juce::String::fromUTF8 (" ms/구간  |  ") + juce::String (r.fftSize) + juce::String::fromUTF8 ("점 창 (")
             + AutoFlow::formatGeneral (r.lowestHz) + juce::String::fromUTF8 (" Hz 최소)");
    }

    juce::String delayText (float d)
    {
        return juce::String::fromUTF8 ("지연 보정 ") + (d >= 0.0f ? "+" : "") + juce::String (d, 3) + " ms";
    }
}
