#include "dsp/RoomAcoustics.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace RoomAcoustics
{
namespace
{
    // floor(seconds * sampleRate) as a sample count within 0..count; 0 for a NaN rate.
    int samplesIn (double seconds, double sampleRate, int count)
    {
        const double samples = std::floor (seconds * sampleRate);
        return std::isnan (samples) ? 0 : (int) std::clamp (samples, 0.0, (double) std::max (count, 0));
    }
}

std::vector<float> schroederCurve (const float* samples, int count, double /*sampleRate*/)
{
    if (samples == nullptr || count <= 0)
        return {};

    std::vector<float> curve ((size_t) count, 0.0f);
    // Summed in the same order as the backward integration below, so that the curve
    // starts at exactly 0 dB.
    double total = 0.0;
    for (int i = count - 1; i >= 0; --i)
        total += (double) samples[i] * samples[i];
    if (total < 1.0e-30)
        return curve;

    double remaining = 0.0;
    for (int i = count - 1; i >= 0; --i)
    {
        remaining += (double) samples[i] * samples[i];
        curve[(size_t) i] = (float) (10.0 * std::log10 (remaining / total + 1.0e-30));
    }
    return curve;
}

DecayFit fitDecay (const std::vector<float>& curveDb, double sampleRate, float startDb, float endDb, int maxIndex)
{
    DecayFit fit;
    if (maxIndex < 0)
        return fit;
    const int count = std::min ((int) curveDb.size(), maxIndex);
    if (count < 8 || ! (sampleRate > 0.0))
        return fit;

    int s = 0;
    while (s < count && ! (curveDb[(size_t) s] <= startDb))
        ++s;
    int e = s;
    while (e < count && ! (curveDb[(size_t) e] <= endDb))
        ++e;
    if (e >= count || e - s <= 3) // at least five points
        return fit;

    const double msPerSample = 1000.0 / sampleRate;
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0, syy = 0.0;
    for (int k = s; k <= e; ++k)
    {
        const double t = k * msPerSample, y = curveDb[(size_t) k];
        st += t; sy += y; stt += t * t; sty += t * y; syy += y * y;
    }

    const double n = e - s + 1;
    const double den = n * stt - st * st;
    if (std::abs (den) < 1.0e-9)
        return fit;
    const double slope = (n * sty - sy * st) / den; // dB per ms
    // A curve holding an infinite level (a silent stretch of a degenerate impulse) gives
    // no slope at all: no fit, rather than a "valid" NaN decay time.
    if (! std::isfinite (slope) || slope >= -1.0e-6)
        return fit;

    const double intercept = (sy - slope * st) / n;
    double ssRes = 0.0;
    for (int k = s; k <= e; ++k)
    {
        const double r = curveDb[(size_t) k] - slope * k * msPerSample - intercept;
        ssRes += r * r;
    }
    const double ssTot = syy - sy * sy / n;

    fit.rt60Ms = (float) (-60.0 / slope);
    fit.r2 = ssTot > 1.0e-9 ? std::clamp (1.0 - ssRes / ssTot, 0.0, 1.0) : 0.0;
    fit.valid = true;
    return fit;
}

int fitEndIndex (int impulseLength, int segmentLength, float irPostMs, double sampleRate)
{
    // A window length that is not a number cuts nothing (as a window of 0 ms).
    const double windowSamples = irPostMs * sampleRate / 1000.0;
    const int window = std::isnan (windowSamples) ? 0 : (int) std::clamp (windowSamples, -1.0e9, 1.0e9);
    // In 64 bits: a huge segment minus a negative cut would overflow an int.
    const auto end = (std::int64_t) segmentLength - std::min (impulseLength / 4, window / 4);
    return (int) std::clamp<std::int64_t> (end, 0, std::max (segmentLength, 0));
}

float impulseToNoiseRatio (const float* samples, int count, double sampleRate, int limit)
{
    if (samples == nullptr || count <= 0)
        return 0.0f;

    const int end = std::clamp (limit > 0 ? limit : count, 0, count);
    int early = samplesIn (0.005, sampleRate, end);
    if (early < 1)
        early = 1;
    if (end < 64)
        return 0.0f;

    const int tail = end / 5;
    const int tailStart = end - tail;
    if (early >= tailStart)
        return 0.0f;

    double earlyEnergy = 0.0, tailEnergy = 0.0;
    for (int i = 0; i < early; ++i)
        earlyEnergy += (double) samples[i] * samples[i];
    for (int i = tailStart; i < end; ++i)
        tailEnergy += (double) samples[i] * samples[i];

    const double tailPower = tailEnergy / tail;
    if (tailPower <= 0.0)
        return 120.0f;
    return (float) (10.0 * std::log10 ((earlyEnergy / early) / tailPower));
}

double tailNoisePower (const float* samples, int count, int limit)
{
    if (samples == nullptr || count <= 0)
        return 0.0;
    const int end = std::clamp (limit > 0 ? limit : count, 0, count);
    const int tail = end / 5;
    if (end < 64 || tail < 1)
        return 0.0;

    double energy = 0.0;
    for (int i = end - tail; i < end; ++i)
        energy += (double) samples[i] * samples[i];
    return energy / tail;
}

CompensatedDecay compensatedDecay (const float* samples, int count, int limit)
{
    CompensatedDecay d;
    if (samples == nullptr || count <= 0)
        return d;

    const int end = std::clamp (limit > 0 ? limit : count, 0, count);
    d.noisePower = tailNoisePower (samples, count, end);
    d.curveDb.assign ((size_t) count, 0.0f);

    // Every sample carries the noise's energy too; left in, it keeps the integral high
    // at the end and bends the decay flat, so it is taken out before integrating. What
    // lies after `end` (the faded end of a window) is left out of the integral.
    double remaining = 0.0;
    std::vector<double> integral ((size_t) end + 1, 0.0);
    for (int i = end - 1; i >= 0; --i)
    {
        remaining += (double) samples[i] * samples[i] - d.noisePower;
        integral[(size_t) i] = remaining;
    }
    d.energy = integral[0];
    if (! (d.energy > 1.0e-30))
    {
        d.energy = 0.0;
        return d;
    }

    for (int i = 0; i < count; ++i)
    {
        const double r = i < end ? integral[(size_t) i] : 0.0;
        d.curveDb[(size_t) i] = (float) (10.0 * std::log10 (std::max (r / d.energy, 0.0) + 1.0e-30));
    }
    return d;
}

bool decayRangeCovers (const CompensatedDecay& decay, const DecayFit& fit, float endDb, double sampleRate)
{
    if (! fit.valid || ! (fit.rt60Ms > 0.0f) || ! (sampleRate > 0.0) || ! (decay.energy > 0.0))
        return false;
    if (decay.noisePower <= 0.0)
        return true;

    // For an exponential decay the integral from t on is the energy density at t times
    // the decay's time constant, so the density where the range ends follows from the
    // curve's level there and the fitted slope.
    const double samplesPerRt60 = (double) fit.rt60Ms * sampleRate / 1000.0;
    const double nepersPerSample = std::log (1.0e6) / samplesPerRt60;
    const double densityAtEnd = decay.energy * std::pow (10.0, endDb / 10.0) * nepersPerSample;
    return densityAtEnd >= std::pow (10.0, minNoiseMarginDb / 10.0) * decay.noisePower;
}

bool rangeLastsLongEnough (const DecayFit& fit, float startDb, float endDb)
{
    return fit.valid && (double) fit.rt60Ms * (double) (startDb - endDb) / 60.0 >= (double) minEvaluationMs;
}

DecayFigures decayFigures (const float* samples, int count, double sampleRate, int fitEnd)
{
    DecayFigures figures;
    const auto decay = compensatedDecay (samples, count, fitEnd);
    figures.edt = fitDecay (decay.curveDb, sampleRate, 0.0f, -10.0f, fitEnd);
    figures.t20 = fitDecay (decay.curveDb, sampleRate, -5.0f, -25.0f, fitEnd);
    figures.t30 = fitDecay (decay.curveDb, sampleRate, -5.0f, -35.0f, fitEnd);
    figures.inrDb = impulseToNoiseRatio (samples, count, sampleRate, fitEnd);
    figures.t20Reliable = decayRangeCovers (decay, figures.t20, -25.0f, sampleRate) && rangeLastsLongEnough (figures.t20, -5.0f, -25.0f);
    figures.t30Reliable = decayRangeCovers (decay, figures.t30, -35.0f, sampleRate) && rangeLastsLongEnough (figures.t30, -5.0f, -35.0f);
    return figures;
}

Clarity clarity (const float* samples, int count, double sampleRate)
{
    Clarity c;
    if (samples == nullptr || count <= 0 || ! (sampleRate > 0.0))
        return c;

    const int b50 = samplesIn (0.05, sampleRate, count);
    const int b80 = samplesIn (0.08, sampleRate, count);
    // The late sums are accumulated on their own: total minus early would lose a late
    // part far below the early one.
    double total = 0.0, early50 = 0.0, late50 = 0.0, early80 = 0.0, late80 = 0.0, moment = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double e = (double) samples[i] * samples[i];
        total += e;
        (i < b50 ? early50 : late50) += e;
        (i < b80 ? early80 : late80) += e;
        moment += e * (i * 1000.0 / sampleRate);
    }

    c.c50Db = (float) (10.0 * std::log10 ((early50 + 1.0e-30) / (late50 + 1.0e-30)));
    c.c80Db = (float) (10.0 * std::log10 ((early80 + 1.0e-30) / (late80 + 1.0e-30)));
    c.d50Pct = (float) (early50 * 100.0 / (total + 1.0e-30));
    c.tsMs = (float) (moment / (total + 1.0e-30));
    return c;
}

DoubleBiquad bandPass (double centreHz, double sampleRate, double q)
{
    DoubleBiquad s;
    FilterDesign::bandPass (s, centreHz, q, sampleRate);
    return s;
}

std::vector<BandDecay> bandDecay (const float* samples, int count, double sampleRate, int limit)
{
    std::vector<BandDecay> bands;
    if (samples == nullptr || count < 32 || ! (sampleRate > 0.0))
        return bands;

    std::vector<float> filtered ((size_t) count);
    for (float centre : decayBandCentres)
    {
        if (centre > 0.45 * sampleRate)
            break;

        auto first = bandPass (centre, sampleRate, 1.4142);
        auto second = first;
        for (int i = 0; i < count; ++i)
            filtered[(size_t) i] = (float) second.process (first.process (samples[i]));

        const auto decay = compensatedDecay (filtered.data(), count, limit);
        const auto t20 = fitDecay (decay.curveDb, sampleRate, -5.0f, -25.0f, limit);
        const auto t30 = fitDecay (decay.curveDb, sampleRate, -5.0f, -35.0f, limit);
        bands.push_back ({ centre, t20.rt60Ms, t30.rt60Ms,
                           decayRangeCovers (decay, t20, -25.0f, sampleRate) && rangeLastsLongEnough (t20, -5.0f, -25.0f),
                           decayRangeCovers (decay, t30, -35.0f, sampleRate) && rangeLastsLongEnough (t30, -5.0f, -35.0f) });
    }
    return bands;
}
} // namespace RoomAcoustics
