#include "dsp/SweepWindowStep.h"

#include "dsp/FftCache.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SweepSteps
{
    int samplesIn (double seconds, double sampleRate) { return (int) (seconds * sampleRate); }

    int transformOrder (int size)
    {
        int order = 0;
        while ((1 << order) < size)
            ++order;
        return order;
    }

    void windowedSpectrum (const std::vector<float>& ir, int n, double fs, std::vector<float>& magnitude, std::vector<float>& phase)
    {
        const int length = (int) ir.size();
        const int before = samplesIn (0.005, fs), after = samplesIn (0.25, fs);

        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        const int used = std::min (length, n);
        std::copy (ir.begin(), ir.begin() + used, buffer.begin());

        // Half-cosine fades keep the window's edges from ringing across the spectrum.
        const int fadeIn = std::min (length / 8, before);
        for (int j = 0; j < fadeIn && j < used; ++j)
            buffer[(size_t) j] *= (1.0f - std::cos (juce::MathConstants<float>::pi * (float) j / (float) fadeIn)) / 2.0f;
        const int fadeOut = std::min (length / 4, after / 4);
        for (int j = 0; j < fadeOut; ++j)
        {
            const int i = length - fadeOut + j;
            if (i < used)
                buffer[(size_t) i] *= (std::cos (juce::MathConstants<float>::pi * (float) j / (float) fadeOut) + 1.0f) / 2.0f;
        }

        cachedFft (transformOrder (n)).performRealOnlyForwardTransform (buffer.data(), true);

        const int bins = n / 2 + 1;
        magnitude.resize ((size_t) bins);
        phase.resize ((size_t) bins);
        constexpr double toDegrees = 180.0 / juce::MathConstants<double>::pi;
        for (int k = 0; k < bins; ++k)
        {
            const float re = buffer[2 * (size_t) k], im = buffer[2 * (size_t) k + 1];
            magnitude[(size_t) k] = 20.0f * std::log10 (std::sqrt (re * re + im * im) + 1.0e-10f);
            phase[(size_t) k] = (float) (std::atan2 ((double) im, (double) re) * toDegrees);
        }
    }

    int risingFrom (const std::vector<float>& h, int w, int earliest, double fs)
    {
        const int n = (int) h.size(), step = std::max (1, samplesIn (0.002, fs));
        if (w < 0 || w >= n)
            return w;
        const auto largest = [&h] (int from, int to)
        {
            float m = 0.0f;
            for (int i = std::max (0, from); i < to; ++i)
                m = std::max (m, std::abs (h[(size_t) i]));
            return m;
        };
        const float threshold = 0.05f * largest (w - step, std::min (n, w + step));
        const int limit = std::max (earliest, w - samplesIn (0.03, fs));
        const int first = w - samplesIn (0.001, fs);
        int onset = first;
        while (onset - step >= limit && largest (onset - step, onset) >= threshold)
            onset -= step;
        return onset < first ? onset : w;
    }

    int responseLead (const LogSweep& sweep, double fs)
    {
        const double rate = std::log (sweep.endHz / sweep.startHz);
        const double secondHarmonic = rate > 0.0 ? sweep.durationSec / rate * std::log (2.0) : 0.0;
        return samplesIn (std::min (0.125, 0.5 * secondHarmonic), fs);
    }

    ImpulseWindow impulseWindow (const std::vector<float>& h, int w, int zeroDelay, double fs, const LogSweep& sweep)
    {
        ImpulseWindow window;
        const int before = samplesIn (0.005, fs), after = samplesIn (0.25, fs);
        // A low driver's first lobe rises well before its peak (a subwoofer's some 10 ms): the
        // window opens ahead of where the arrival starts to rise, not of its peak, or it cuts
        // that lobe and misreads the band (a crossed-over subwoofer read 1.3 dB low at 80 Hz
        // and 5.7 dB high at 160 Hz).
        window.start = risingFrom (h, w, std::min (zeroDelay, w), fs) - before;
        if (window.start < 1)
            window.start = 0;
        window.end = std::min (w + after, (int) h.size());
        // The response is read from the impulse divided by the sweep's own, in a window that
        // opens well before the peak (see responseLead). A window 5 ms before the arrival on
        // the impulse itself cut the ring of the sweep's 20 Hz edge: a flat system read
        // 0.8 dB low at 40 Hz and 0.3 dB low at 20 kHz (1 s sweep). The arrival, polarity and
        // the impulse kept for the views stay as they are.
        window.responseStart = std::max (0, std::min (window.start, w - responseLead (sweep, fs)));
        return window;
    }
}
