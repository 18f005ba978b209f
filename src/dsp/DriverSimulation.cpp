#include "dsp/ChannelTarget.h"

#include "dsp/CascadeQ.h"
#include "dsp/CurveFunctions.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ChannelTarget
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // dB magnitude at angular frequency w of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    double sectionDb (double b0, double b1, double b2, double a1, double a2, double w)
    {
        const auto z1 = std::polar (1.0, -w);
        const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
        return 20.0 * std::log10 (std::abs (h) + 1.0e-30);
    }
}

double filterMagnitudeDb (double freqHz, double sampleRate, float cornerHz, int slope, int type, bool highPass)
{
    if (cornerHz <= 0.0f || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;

    int order = slope / 6;
    if (order < 2)
        order = 1;
    const int sections = std::min (order / 2, 4);

    const double w0 = 2.0 * pi * cornerHz / sampleRate, w = 2.0 * pi * freqHz / sampleRate;
    const double c = std::cos (w0);
    double db = 0.0;
    for (int i = 0; i < sections; ++i)
    {
        const double alpha = std::sin (w0) / (2.0 * (double) cascadeSectionQ (type, i, order)), a0 = 1.0 + alpha;
        const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) * 0.5 / a0;
        const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        db += sectionDb (b0, b1, b0, -2.0 * c / a0, (1.0 - alpha) / a0, w);
    }

    if (order % 2 == 1)
    {
        const double k = std::tan (w0 / 2.0);
        const double b0 = highPass ? 1.0 / (k + 1.0) : k / (k + 1.0);
        db += sectionDb (b0, highPass ? -b0 : b0, 0.0, (k - 1.0) / (k + 1.0), 0.0, w);
    }
    return db;
}

void simulateDriver (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                     const Band& band, const Trim& trim, double sampleRate,
                     std::vector<float>& outFreqs, std::vector<float>& outDb)
{
    const double fs = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    const bool haveCurve = ! measuredDb.empty() && measuredFreqs.size() == measuredDb.size();

    outFreqs = frequencyGrid (240);
    outDb.resize (outFreqs.size());
    for (size_t i = 0; i < outFreqs.size(); ++i)
    {
        const float f = outFreqs[i];
        const double base = haveCurve ? (double) interpolateCurve (measuredFreqs, measuredDb, f)
                                      : -3.0 * std::log2 (std::max (f, 2000.0f) / 2000.0f);
        outDb[i] = (float) (trim.tiltDbPerOct * std::log2 (f / 1000.0f)
                            + filterMagnitudeDb (f, fs, band.hpHz, band.hpSlope, band.hpType, true)
                            + base
                            + filterMagnitudeDb (f, fs, band.lpHz, band.lpSlope, band.lpType, false)
                            + trim.gainDb);
    }
}

void simulateSum (const std::vector<float>& measuredFreqs, const std::vector<float>& measuredDb,
                  const std::vector<Band>& bands, const Trim& trim, double sampleRate,
                  std::vector<float>& outFreqs, std::vector<float>& outDb)
{
    outFreqs.clear();
    outDb.clear();
    if (bands.size() == 1)
        simulateDriver (measuredFreqs, measuredDb, bands[0], trim, sampleRate, outFreqs, outDb);
    if (bands.size() <= 1)
        return;

    std::vector<double> power;
    std::vector<float> freqs, db;
    for (const auto& band : bands)
    {
        simulateDriver (measuredFreqs, measuredDb, band, trim, sampleRate, freqs, db);
        if (power.empty())
            power.assign (db.size(), 0.0);
        if (db.size() == power.size())
            for (size_t i = 0; i < db.size(); ++i)
                power[i] += std::pow (10.0, db[i] / 10.0);
        outFreqs = freqs;
    }

    outDb.resize (power.size());
    for (size_t i = 0; i < power.size(); ++i)
        outDb[i] = (float) (10.0 * std::log10 (power[i] + 1.0e-30));
}
} // namespace ChannelTarget
