/*
 * Predicts a driver's response in dB by adding crossover filters, tilt and gain to a measured
 * curve or to a default roll-off. simulateDriver handles one band and takes its filter levels from
 * filterMagnitudeDb; simulateSum runs it per band and adds the results as power. Output vectors
 * are overwritten before the measured curve is read, so they must be separate from the inputs.
 */
#include "dsp/ChannelTarget.h"

#include "dsp/FilterDesign.h"
#include "dsp/CurveFunctions.h"

#include <algorithm>
#include <cmath>

namespace ChannelTarget
{
double filterMagnitudeDb (double freqHz, double sampleRate, float cornerHz, int slope, int type, bool highPass)
{
    // A corner of 0 or below leaves that side open and adds 0 dB; the negated test also rejects a
    // NaN rate.
    if (cornerHz <= 0.0f || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;

    // The sections the engine's crossover preview plays, designed in double.
    DoubleBiquad sections[FilterDesign::maxCascadeSections];
    const int count = FilterDesign::cascade (sections, (double) cornerHz, slope, type, highPass, sampleRate);
    double db = 0.0;
    for (int i = 0; i < count; ++i)
        db += FilterDesign::magnitudeDb (sections[i], freqHz, sampleRate);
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
        // Without a curve the base is flat to 2 kHz and then falls 3 dB per octave, reaching -6 dB
        // at 8 kHz.
        const double base = haveCurve ? (double) interpolateCurve (measuredFreqs, measuredDb, f)
                                      : -3.0 * std::log2 (std::max (f, 2000.0f) / 2000.0f);
        // Tilt pivots at 1 kHz: -1 dB per octave gives +2 dB at 250 Hz and -2 dB at 4 kHz.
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

    // Phase plays no part, so two equal bands sum to 3 dB above one; the small floor keeps log10
    // finite.
    outDb.resize (power.size());
    for (size_t i = 0; i < power.size(); ++i)
        outDb[i] = (float) (10.0 * std::log10 (power[i] + 1.0e-30));
}
} // namespace ChannelTarget
