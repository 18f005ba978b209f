/*
 * Turns the noise density of an impulse into a decibel allowance for each third-octave band. The
 * impulse and a window of ones go through the same windowedSpectrum, so the second yields the
 * window's energy and noise bandwidth. One pass over the bands then gathers signal power, bin
 * count, independent values and noise, and the later loops read these by band index. The optional
 * share uses the plain noise mean, the allowance the raised one.
 */
#include "dsp/SweepNoiseAllowanceStep.h"

#include "dsp/Biquad.h"
#include "dsp/ChannelTarget.h"
#include "dsp/SweepWindowStep.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SweepSteps
{
    std::vector<float> bandNoiseDoubtDb (const std::vector<float>& ir, int n, double fs, double scale,
                                         const std::vector<double>& density,
                                         std::vector<float>* noiseShare)
    {
        if (noiseShare != nullptr)
            noiseShare->clear();
        // Two density values are the least that give a spacing, since densityHz divides by size -
        // 1. The negated test also turns away a NaN scale.
        if (density.size() < 2 || ir.size() < 16 || ! (scale > 0.0) || n < 2)
            return {};

        std::vector<float> magnitude, phase, window, unused;
        windowedSpectrum (ir, n, fs, magnitude, phase);
        windowedSpectrum (std::vector<float> (ir.size(), 1.0f), n, fs, window, unused);

        // The window's sum and energy (Parseval over the whole transform) give its noise bandwidth.
        const auto power = [] (float db) { return std::pow (10.0, (double) db / 10.0); };
        // Bin 0 of the window's spectrum is the plain sum of its weights.
        const double sum = std::sqrt (power (window.front()));
        double energy = 0.0;
        // Inner bins count twice for their mirrored halves; 0 Hz and half the sample rate occur
        // once.
        for (size_t k = 0; k < window.size(); ++k)
            energy += (k == 0 || k + 1 == window.size() ? 1.0 : 2.0) * power (window[k]);
        energy /= (double) n;
        if (! (sum > 0.0) || ! (energy > 0.0))
            return {};
        // An unfaded window of 4800 samples at 48 kHz would give 48000 * 4800 / 4800² = 10 Hz; the
        // fades widen it.
        const double noiseBandwidthHz = fs * energy / (sum * sum);

        const double binHz = fs / n, densityHz = fs / (2.0 * (double) (density.size() - 1));
        // The noise per density value between two frequencies, raised by twice its own
        // uncertainty: a Hann-windowed spectrum holds one independent value per 1.5 of its bins.
        const auto plainNoiseBetween = [&] (double from, double to)
        {
            double total = 0.0;
            int values = 0;
            // Rounding down takes in the value just below the band, so a narrow band still finds
            // one; 0 Hz is left out.
            for (auto j = (size_t) std::max (1.0, std::floor (from / densityHz)); j < density.size() && (double) j * densityHz <= to; ++j, ++values)
                total += density[j];
            return values == 0 ? -1.0 : total / values;
        };
        const auto noiseBetween = [&] (double from, double to)
        {
            int values = 0;
            for (auto j = (size_t) std::max (1.0, std::floor (from / densityHz)); j < density.size() && (double) j * densityHz <= to; ++j)
                ++values;
            const double mean = plainNoiseBetween (from, to);
            // Six values count as four independent ones and double the mean; a single value
            // triples it.
            return mean < 0.0 ? -1.0 : mean * (1.0 + 2.0 / std::sqrt (std::max (1.0, values / 1.5)));
        };

        const auto& centres = isoThirdOctaveCentres();
        std::vector<double> noisePerValue, plainNoise, signal, bins, independent;
        for (float centre : centres)
        {
            const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = std::min (centre * std::pow (2.0, 1.0 / 6.0), 0.5 * fs);
            double s = 0.0;
            int count = 0;
            for (auto k = (size_t) std::max (1.0, std::ceil (lo / binHz)); k < magnitude.size() && (double) k * binHz <= hi; ++k, ++count)
                s += power (magnitude[k]);
            signal.push_back (s);
            // Zero bins marks a band above half the sample rate, or one too narrow to hold a bin.
            bins.push_back (lo < hi ? count : 0);
            independent.push_back (std::max (1.0, (hi - lo) / noiseBandwidthHz));
            // The -1 of a range without values loses to the other reading, so the result is
            // negative only when both are empty.
            noisePerValue.push_back (std::max (noiseBetween (lo, hi), noiseBetween (centre / std::sqrt (2.0), centre * std::sqrt (2.0))));
            plainNoise.push_back (plainNoiseBetween (lo, hi));
        }

        if (noiseShare != nullptr)
            for (size_t b = 0; b < centres.size(); ++b)
            {
                // The impulse was divided by scale, so the noise power is divided by its square to
                // compare with signal.
                const double noise = plainNoise[b] * energy / (scale * scale) * bins[b];
                const double share = bins[b] > 0 && plainNoise[b] >= 0.0 && signal[b] > 0.0 ? noise / signal[b] : 0.0;
                noiseShare->push_back ((float) juce::jlimit (0.0, 1.0, std::isfinite (share) ? share : 0.0));
            }

        std::vector<float> doubt;
        for (size_t b = 0; b < centres.size(); ++b)
        {
            // A fraction of a second of noise reads the bottom bands loosely (a few values each,
            // which can fall low by chance): each band's noise is at least its neighbours'.
            double perValue = noisePerValue[b];
            for (size_t j = b > 0 ? b - 1 : 0; j <= b + 1 && j < centres.size(); ++j)
                perValue = std::max (perValue, noisePerValue[j]);
            // Still negative here means neither the band nor its neighbours had a density value. A
            // zero is pushed to keep the result aligned with the centres.
            if (bins[b] == 0 || perValue < 0.0)
            {
                doubt.push_back (0.0f);
                continue;
            }
            const double noise = perValue * energy / (scale * scale) * bins[b];
            const double k = independent[b];
            const double own = signal[b] - noise;
            // How far the band's power moves with the noise, one standard deviation.
            const double spread = std::sqrt ((noise * noise + 2.0 * std::max (own, 0.0) * noise) / k);
            // With noise 1 and k 4, own 3 fails (three spreads are 3.97) and own 10 passes (6.87).
            // Own power of zero or NaN fails too.
            if (! (own > 3.0 * spread) || ! std::isfinite (own))
            {
                doubt.push_back (ChannelTarget::notMeasurableDb);
                continue;
            }
            const double ratio = noise / own;
            const double scatter = 10.0 / std::log (10.0) * std::sqrt ((2.0 * ratio + ratio * ratio) / k);
            // Continuing with own 10: ratio 0.1 gives 0.41 dB of bias and a scatter of 0.99 dB, so
            // about 3.4 dB.
            const double allowance = 10.0 * std::log10 (1.0 + ratio) + 3.0 * scatter;
            doubt.push_back ((float) juce::jlimit (0.0, (double) ChannelTarget::notMeasurableDb,
                                                   std::isfinite (allowance) ? allowance : (double) ChannelTarget::notMeasurableDb));
        }
        return doubt;
    }
}
