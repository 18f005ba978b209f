#include "dsp/HarmonicDistortion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace
{
    constexpr int highestHarmonic = 10;
    constexpr int noiseReferenceOrder = 12;   // where a 12th harmonic would lie: beyond all analysed ones
    constexpr int minimumPoints = 5;
    constexpr float strongRatio = 0.3162f;    // within 10 dB of the strongest fundamental
    constexpr float usableRatio = 0.0178f;    // within 35 dB of it
    constexpr float noiseMargin = 4.0f;       // fundamental at least 12 dB above the noise reference

    int fftSizeFor (int halfWidth)
    {
        const long long wanted = 4LL * halfWidth;
        if (wanted <= 1)
            return 2048;
        const long long size = 1LL << SweepDsp::fftOrderAtLeast (wanted);
        return (int) juce::jlimit (2048LL, 32768LL, size);
    }

    float rootSumSquare (const float* values, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += values[i] * values[i];
        return std::sqrt (sum);
    }
}

namespace SweepDsp
{
    float spectrumPeakAt (const std::vector<float>& magnitudes, double freqHz, double binWidthHz)
    {
        if (magnitudes.size() < 2 || ! (binWidthHz > 0.0))
            return 0.0f;

        const double bin = std::trunc (freqHz / binWidthHz);
        if (! (bin > 0.0) || bin >= (double) magnitudes.size() - 1.0)
            return 0.0f;

        const auto k = (size_t) bin;
        return std::max (magnitudes[k], magnitudes[k + 1]);
    }

    float harmonicPercent (const std::vector<float>& harmonicSpectrum, int k, double freqHz,
                           double binWidthHz, float fundamental)
    {
        if (harmonicSpectrum.empty() || ! (fundamental > 0.0f) || ! std::isfinite (fundamental))
            return 0.0f;
        return spectrumPeakAt (harmonicSpectrum, k * freqHz, binWidthHz) / fundamental * 100.0f;
    }

    HarmonicProfile harmonicDistortion (const SweepImpulse& ir, const LogSweep& sweep)
    {
        HarmonicProfile profile;
        // An impulse assembled elsewhere may hold NaN or a peak outside it: not analysable.
        const double L = sweep.sweepRate();
        if (! ir.valid || ir.impulse.empty() || L <= 0.0 || ir.peakIndex < 0
            || (size_t) ir.peakIndex >= ir.impulse.size() || ! allFinite (ir.impulse))
            return profile;

        const auto& impulse = ir.impulse;
        const double fs = sweep.sampleRate;
        const int peak = ir.peakIndex;

        // Half the window: 0.45 of the gap between the 2nd and 3rd harmonic responses, 2 … 30 ms.
        const double halfWidth = std::floor (juce::jlimit (0.002, 0.03, 0.45 * L * std::log (1.5)) * fs);
        if (halfWidth > (double) (1 << 28))
            return profile;
        const int hw = (int) halfWidth;
        const int F = fftSizeFor (hw);

        const auto fundamental = windowedSpectrum (impulse, peak, hw, F);
        if (fundamental.empty())
            return profile;

        // The response of harmonic k lies ln(k)·L seconds before the linear peak. A window
        // that would start before the impulse leaves that and every higher harmonic empty.
        const auto offset = [&] (int k) { return std::round (std::log ((double) k) * L * fs); };
        std::array<std::vector<float>, highestHarmonic + 1> harmonics;
        for (int k = 2; k <= highestHarmonic; ++k)
        {
            const double centre = peak - offset (k);
            if (centre - hw < 0.0)
                break;
            harmonics[(size_t) k] = windowedSpectrum (impulse, (int) centre, hw, F);
        }

        const double df = fs / F;
        const double noiseCentre = std::max ((double) hw, peak - offset (noiseReferenceOrder));
        const auto noise = windowedSpectrum (impulse, (int) noiseCentre, hw, F);

        const double lowest = std::max (20.0, 1.2 * sweep.startHz);
        const double ceiling = std::min (fs / 2.0, sweep.endHz);
        float strongest = 0.0f;
        for (int i = 0; i <= 200; ++i)
            strongest = std::max (strongest, spectrumPeakAt (fundamental, lowest * std::pow (ceiling / lowest, i / 200.0), df));

        // The 5th harmonic of the highest point must still lie inside the sweep.
        const double top = std::min (fs / 10.0, sweep.endHz / 5.0);
        if (lowest * 1.05 >= top)
            return profile;

        const int steps = std::max (8, (int) std::floor (12.0 * std::log2 (top / lowest)));
        double noiseSum = 0.0;
        int noiseCount = 0;

        for (int l = 0; l <= steps; ++l)
        {
            const double f = lowest * std::pow (top / lowest, (double) l / steps);
            const float G = spectrumPeakAt (fundamental, f, df);
            if (G <= 1.0e-9f || G < usableRatio * strongest)
                continue;
            if (! noise.empty() && noiseMargin * spectrumPeakAt (noise, f, df) > G)
                continue;

            std::array<float, highestHarmonic + 1> H {};
            for (int k = 2; k <= highestHarmonic; ++k)
                H[(size_t) k] = harmonicPercent (harmonics[(size_t) k], k, f, df, G);
            const float thd = rootSumSquare (&H[2], 4);
            const float highOrder = rootSumSquare (&H[6], 5);

            if (! noise.empty())
            {
                noiseSum += spectrumPeakAt (noise, 3.0 * f, df) / G * 100.0;
                ++noiseCount;
            }

            if (profile.firstHz <= 0.0f)
                profile.firstHz = (float) f;
            profile.lastHz = (float) f;
            profile.freqHz.push_back ((float) f);
            profile.thdPct.push_back (thd);
            profile.h2Pct.push_back (H[2]);
            profile.h3Pct.push_back (H[3]);
            profile.h4Pct.push_back (H[4]);
            profile.h5Pct.push_back (H[5]);
            profile.highOrderPct.push_back (highOrder);

            if (G >= strongRatio * strongest)
            {
                if (profile.firstStrongHz <= 0.0f)
                    profile.firstStrongHz = (float) f;
                if (thd > profile.worstThdPct && thd <= 100.0f)
                {
                    profile.worstThdPct = thd;
                    profile.worstThdHz = (float) f;
                }
                if (highOrder > profile.worstHighOrderPct && highOrder <= 100.0f)
                {
                    profile.worstHighOrderPct = highOrder;
                    profile.worstHighOrderHz = (float) f;
                }
            }
        }

        profile.noisePct = noiseCount > 0 ? (float) (noiseSum / noiseCount) : 0.0f;
        profile.tooFewPoints = (int) profile.freqHz.size() < minimumPoints;
        profile.valid = ! profile.tooFewPoints;
        return profile;
    }
}
