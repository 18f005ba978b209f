#include "dsp/XoverResponse.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace XoverResponse
{
namespace
{
    /** The engine plays its corners within 1 Hz ... 0.98 × Nyquist. */
    float playedHz (float hz, double sampleRate)
    {
        const float top = std::max (1.0f, (float) (sampleRate * 0.5) * 0.98f);
        return std::clamp (hz, 1.0f, top);
    }

    // The engine raises a band's Q to this before designing it.
    constexpr float minPlayedQ = 0.05f;
}

std::vector<float> binFrequencies (double sampleRate)
{
    std::vector<float> f ((size_t) numBins);
    const auto df = (float) (sampleRate / fftSize);
    for (int j = 0; j < numBins; ++j)
        f[(size_t) j] = (float) j * df;
    return f;
}

float filterDb (float hz, float cornerHz, int slope, int type, bool highPass, double sampleRate)
{
    if (! (cornerHz > 0.0f))
        return 0.0f;

    const float fc = playedHz (cornerHz, sampleRate);
    const int order = FilterDesign::cascadeOrder (slope);
    const int sections = std::min (order / 2, FilterDesign::maxCascadeSections);
    const float r = hz / fc;
    const float v = r * r;

    float db = 0.0f;
    for (int j = 0; j < sections; ++j)
    {
        const float q = FilterDesign::cascadeSectionQ (type, j, order);
        const float den = std::max (1.0e-20f, (1.0f - v) * (1.0f - v) + v / (q * q));
        db += highPass ? 10.0f * std::log10 (v * v / den) : 10.0f * std::log10 (1.0f / den);
    }

    if (order % 2 == 1 && sections < FilterDesign::maxCascadeSections)
        db += highPass ? 10.0f * std::log10 (v / (v + 1.0f)) : -10.0f * std::log10 (v + 1.0f);

    return db;
}

float bandDb (float hz, const PeqBand& band, double sampleRate)
{
    if (! std::isfinite (band.gainDb) || std::abs (band.gainDb) < FilterDesign::identityBelowDb)
        return 0.0f;  // the engine passes such a band unchanged

    const float centre = playedHz (band.hz, sampleRate);
    const float q = band.q >= minPlayedQ ? band.q : minPlayedQ;  // NaN too
    const float o = hz / centre;
    const float a = std::pow (10.0f, band.gainDb / 40.0f);
    const float u = o * o - 1.0f;
    const float x = o / (a * q);
    const float d = x * x + u * u;
    if (d < 1.0e-12f)
        return band.gainDb;
    const float y = a * o / q;
    return 10.0f * std::log10 ((u * u + y * y) / d);
}
}

std::vector<float> predictXoverResponse (const XoverSettings& s, double sampleRate)
{
    const auto freqs = XoverResponse::binFrequencies (sampleRate);
    std::vector<float> db (freqs.size(), 0.0f);

    for (size_t i = 1; i < freqs.size(); ++i)
    {
        const float f = freqs[i];
        float v = XoverResponse::filterDb (f, s.hpfHz, s.hpfSlope, s.hpfType, true, sampleRate)
                + XoverResponse::filterDb (f, s.lpfHz, s.lpfSlope, s.lpfType, false, sampleRate);
        for (const auto& band : s.peqs)
            v += XoverResponse::bandDb (f, band, sampleRate);
        db[i] = v;
    }
    return db;
}
