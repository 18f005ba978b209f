#include "dsp/SweepNoiseAllowanceStep.h"

#include "dsp/Biquad.h"
#include "dsp/SweepWindowStep.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SweepSteps
{
    std::vector<float> bandNoiseDoubtDb (const std::vector<float>& ir, int n, double fs, double scale,
                                         const std::vector<double>& density)
    {
        if (density.size() < 2 || ir.size() < 16 || ! (scale > 0.0) || n < 2)
            return {};

        std::vector<float> magnitude, phase, window, unused;
        windowedSpectrum (ir, n, fs, magnitude, phase);
        windowedSpectrum (std::vector<float> (ir.size(), 1.0f), n, fs, window, unused);

        // The window's sum and energy (Parseval over the whole transform) give its noise bandwidth.
        const auto power = [] (float db) { return std::pow (10.0, (double) db / 10.0); };
        const double sum = std::sqrt (power (window.front()));
        double energy = 0.0;
        for (size_t k = 0; k < window.size(); ++k)
            energy += (k == 0 || k + 1 == window.size() ? 1.0 : 2.0) * power (window[k]);
        energy /= (double) n;
        if (! (sum > 0.0) || ! (energy > 0.0))
            return {};
        const double noiseBandwidthHz = fs * energy / (sum * sum);

        const double binHz = fs / n, densityHz = fs / (2.0 * (double) (density.size() - 1));
        std::vector<float> doubt;
        for (float centre : isoThirdOctaveCentres())
        {
            const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = std::min (centre * std::pow (2.0, 1.0 / 6.0), 0.5 * fs);
            double signal = 0.0;
            int bins = 0;
            for (auto k = (size_t) std::max (1.0, std::ceil (lo / binHz)); k < magnitude.size() && (double) k * binHz <= hi; ++k, ++bins)
                signal += power (magnitude[k]);

            double noise = 0.0;
            int values = 0;
            for (auto j = (size_t) std::max (1.0, std::floor (centre / std::sqrt (2.0) / densityHz));
                 j < density.size() && (double) j * densityHz <= centre * std::sqrt (2.0); ++j, ++values)
                noise += density[j];
            if (bins == 0 || values == 0 || ! (lo < hi))
            {
                doubt.push_back (0.0f);
                continue;
            }
            noise = noise / values * energy / (scale * scale) * bins;

            const double ratio = noise / std::max (signal, 1.0e-300);
            const double independent = std::max (1.0, (hi - lo) / noiseBandwidthHz);
            const double scatter = 10.0 / std::log (10.0) * std::sqrt ((2.0 * ratio + ratio * ratio) / independent);
            const double allowance = 10.0 * std::log10 (1.0 + ratio) + 3.0 * scatter;
            doubt.push_back ((float) juce::jlimit (0.0, 60.0, std::isfinite (allowance) ? allowance : 60.0));
        }
        // A fraction of a second of noise reads the bottom bands loosely (a few values each,
        // which can fall low by chance): each band allows at least what its neighbours do.
        auto widened = doubt;
        for (size_t i = 0; i < doubt.size(); ++i)
            for (size_t j = i > 0 ? i - 1 : 0; j <= i + 1 && j < doubt.size(); ++j)
                widened[i] = std::max (widened[i], doubt[j]);
        return widened;
    }
}
