/*
 * Computes target levels in dB from piecewise formulas, or from the user's gains by interpolation.
 * target() calls shapeDb for each frequency and adds the tilt. Frequencies must be above zero,
 * because the formulas take logarithms of them. The only lasting state is the grid, built on first
 * use.
 */
#include "dsp/TargetCurves.h"

#include "dsp/Biquad.h"

#include <cmath>

namespace TargetCurves
{
namespace
{
    // The pieces meet at their borders: 2 dB at 60 Hz, 0 at 200 Hz, -3 at 10 kHz, and on to -9 at
    // 20 kHz. Moving one border means refitting its neighbour.
    float harmanInCarDb (float f)
    {
        if (f < 60.0f)     return 3.0f * std::log10 (60.0f / f) + 2.0f;
        if (f < 200.0f)    return 2.0f * (1.0f - (f - 60.0f) / 140.0f);
        if (f < 2000.0f)   return 0.0f;
        if (f < 10000.0f)  return -3.0f * (f - 2000.0f) / 8000.0f;
        return -3.0f - 6.0f * (f - 10000.0f) / 10000.0f;
    }

    float userDb (float f, const std::vector<float>& g)
    {
        const auto& fc = isoThirdOctaveCentres();
        // The sizes must match because both lists are read with the same index below.
        if (g.size() != fc.size() || g.empty())
            return 0.0f;
        if (f <= fc.front())
            return g.front();
        if (f >= fc.back())
            return g.back();

        size_t j = 1;
        // Needs no bounds check: f lies below the last centre here, so the search stops in time,
        // and starting at 1 keeps j - 1 valid.
        while (fc[j] < f)
            ++j;
        const float span = std::log (fc[j]) - std::log (fc[j - 1]);
        // Between centres at 1000 and 1250 Hz, 1118 Hz gives t = 0.5, the mean of the two gains.
        const float t = span > 1.0e-6f ? (std::log (f) - std::log (fc[j - 1])) / span : 0.0f;
        return g[j - 1] + (g[j] - g[j - 1]) * t;
    }
}

const std::vector<float>& grid()
{
    static const std::vector<float> f = []
    {
        std::vector<float> v ((size_t) gridPoints);
        // The divisor 300 is gridPoints - 1, which puts the last point at 20 kHz; changing one
        // without the other moves the top of the grid.
        for (int i = 0; i < gridPoints; ++i)
            v[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / 300.0f);
        return v;
    }();
    return f;
}

float shapeDb (int shape, float f, const std::vector<float>& userGains)
{
    switch (shape)
    {
        case harmanInCar:
            return harmanInCarDb (f);

        case harman2015:
            if (f < 80.0f)   return 2.0f * std::log10 (80.0f / f) + 2.0f;
            if (f < 250.0f)  return 2.0f * (1.0f - (f - 80.0f) / 170.0f);
            if (f < 2000.0f) return 0.0f;
            // Falls 2 dB per octave without a floor: -2 dB at 4 kHz, -6 dB at 16 kHz.
            return -2.0f * std::log2 (f / 2000.0f);

        case harman2018:
            if (f < 100.0f)   return 2.5f * std::log10 (100.0f / f) + 2.5f;
            if (f < 300.0f)   return 2.5f * (1.0f - (f - 100.0f) / 200.0f);
            if (f < 2000.0f)  return 0.0f;
            if (f < 12000.0f) return -4.0f * (f - 2000.0f) / 10000.0f;
            return -4.0f - 8.0f * (f - 12000.0f) / 8000.0f;

        case flat:
            return 0.0f;

        case houseCurve:
            return f <= 500.0f ? 0.0f : -std::log2 (f / 500.0f);

        case bassBoost:
            // The added term is zero at 200 Hz, so no step appears there. At 100 Hz it adds 3 dB
            // to 1.43, giving 4.43 dB.
            return harmanInCarDb (f) + (f < 200.0f ? 3.0f * std::log2 (200.0f / f) : 0.0f);

        case smile:
            if (f < 150.0f)  return 5.0f * std::log10 (150.0f / f) + 5.0f;
            if (f < 800.0f)  return 5.0f * (1.0f - (f - 150.0f) / 650.0f);
            if (f < 3000.0f) return -2.0f * (f - 800.0f) / 2200.0f;
            // Climbs from -2 dB at 3 kHz to 3 dB at 8 kHz, where the last piece takes over at the
            // same level.
            if (f < 8000.0f) return 5.0f * (f - 3000.0f) / 5000.0f - 2.0f;
            return 2.0f * std::log2 (f / 8000.0f) + 3.0f;

        case bruelKjaer:
            if (f < 100.0f)  return 3.0f;
            if (f < 1000.0f) return 3.0f * (1.0f - (f - 100.0f) / 900.0f);
            if (f < 3000.0f) return 0.0f;
            return -10.0f * (f - 3000.0f) / 17000.0f;

        case diffuseField:
            if (f < 1000.0f) return 0.0f;
            if (f < 3000.0f) return 7.0f * (f - 1000.0f) / 2000.0f;
            // Comes down from the 7 dB peak at 3 kHz to 0 at 8 kHz.
            if (f < 8000.0f) return 7.0f - 7.0f * (f - 3000.0f) / 5000.0f;
            return -3.0f * std::log2 (f / 8000.0f);

        case xCurve:
            return f <= 2000.0f ? 0.0f : -3.0f * std::log2 (f / 2000.0f);

        case user:
            return userDb (f, userGains);

        default:
            return 0.0f;
    }
}

std::vector<float> target (int shape, float tilt, const std::vector<float>& userGains, const std::vector<float>& freqs)
{
    std::vector<float> db (freqs.size());
    // The tilt is zero at 1 kHz: a tilt of -1 adds 1 dB at 500 Hz and takes 1 dB off at 2 kHz.
    for (size_t i = 0; i < freqs.size(); ++i)
        db[i] = shapeDb (shape, freqs[i], userGains) + tilt * std::log2 (freqs[i] / 1000.0f);
    return db;
}
}
