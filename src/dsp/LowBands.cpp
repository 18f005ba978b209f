/*
 * Reads every band again from the longer look, then mixes those readings into the frame's levels
 * in place, weighted by where each band falls in the frame's bins.
 */
#include "dsp/LowBands.h"

#include "dsp/BandPower.h"

#include <algorithm>
#include <cmath>

namespace LowBands
{
    void takeFromLongerLook (std::vector<float>& levelsDb, const std::vector<float>& frequencies, int frameBins,
                             const std::vector<float>& longBinsDb, double sampleRate, float widthOctaves)
    {
        if (levelsDb.size() != frequencies.size() || frameBins < 4 || (int) longBinsDb.size() <= frameBins)
            return;

        const auto longer = bandPowerAt (longBinsDb, sampleRate, frequencies, widthOctaves);
        if (longer.size() != levelsDb.size())
            return;

        // Bins span 0 Hz to half the rate inclusive, so 8193 bins at 96 kHz lie 5.86 Hz apart.
        const double frameBinHz = sampleRate * 0.5 / (frameBins - 1);
        const double blendFrom = 0.75 * longLookBelowBins;
        for (size_t i = 0; i < levelsDb.size(); ++i)
        {
            const double position = frequencies[i] / frameBinHz;
            if (position >= longLookBelowBins)
                continue;
            // Weight is 1 up to bin 48, 0.5 at bin 56, and reaches 0 at 64.
            const double fromLonger = std::clamp ((longLookBelowBins - position) / (longLookBelowBins - blendFrom), 0.0, 1.0);
            const double power = fromLonger * std::pow (10.0, longer[i] / 10.0)
                               + (1.0 - fromLonger) * std::pow (10.0, levelsDb[i] / 10.0);
            // The tiny addend keeps the logarithm finite at zero power.
            levelsDb[i] = (float) (10.0 * std::log10 (power + 1e-20));
        }
    }
}
