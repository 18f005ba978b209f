/*
 * Brings crossover values into usable ranges, one function per kind of value. Each returns a
 * corrected copy or a fallback and reports no error.
 */
#include "model/XoverChannelSettings.h"

#include <algorithm>
#include <cmath>

namespace XoverLimits
{
int slope (int s)
{
    return s >= 6 && s <= 48 && s % 6 == 0 ? s : 24;
}

int type (int t)
{
    return t >= 0 && t <= 2 ? t : 0;
}

float corner (float hz, double sampleRate)
{
    if (! std::isfinite (hz) || hz <= 0.0f)
        return 0.0f;
    // Without a known sample rate 48 kHz is assumed, hence 24000.
    const auto nyquist = (float) (sampleRate > 0.0 ? sampleRate * 0.5 : 24000.0);
    return std::min (hz, nyquist);
}

PeqBand band (const PeqBand& b, double sampleRate)
{
    PeqBand out;
    const auto nyquist = (float) (sampleRate > 0.0 ? sampleRate * 0.5 : 24000.0);
    // At 32 kHz the top is 16000 Hz. It never drops below minBandHz, because std::clamp needs its
    // lower bound no higher than its upper.
    const float top = std::max (minBandHz, std::min (maxBandHz, nyquist));
    out.hz = std::isfinite (b.hz) ? std::clamp (b.hz, minBandHz, top) : 1000.0f;
    out.gainDb = std::isfinite (b.gainDb) ? std::clamp (b.gainDb, -maxGainDb, maxGainDb) : 0.0f;
    out.q = std::isfinite (b.q) && b.q > 0.0f ? b.q : 1.0f;
    return out;
}
}
