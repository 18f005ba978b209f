/*
 * Turns the panel's menu choices into analyser settings, and a finished transfer-function result
 * into curves ready to draw. Curves::take is the main path: it copies a valid snapshot, then
 * corrects and smooths magnitude and phase in place, so the snapshot itself stays untouched. The
 * remaining functions are stateless helpers for smoothing and for describing how far an arrival
 * time lies from a stored one.
 */
#include "panels/level/SoundMeterResponse.h"

#include "dsp/CurveHelpers.h"
#include "model/MicCalibration.h"

#include <algorithm>
#include <cmath>

namespace SoundMeterResponse
{
TransferFunctionAnalyser::Settings analyserSettings (int fftChoice, int averagingId, int windowId, double sampleRate)
{
    TransferFunctionAnalyser::Settings s;
    s.fftOrder = 11 + std::clamp (fftChoice, 1, 5);
    s.averaging = averagingId == 2 ? 0.78f : averagingId == 3 ? 0.65f : 0.96f;
    s.minFrames = 20;
    s.irPreMs = 5.0f;
    // Frame length in ms, with the rate held to at least 1 so a zero rate cannot divide. Order 14
    // at 48 kHz gives 16384 samples, about 341 ms, and so an irPostMs of about 285.
    const float frameMs = (float) ((double) (1 << s.fftOrder) * 1000.0 / std::max (sampleRate, 1.0));
    s.irPostMs = std::clamp (frameMs * 0.85f - 5.0f, 50.0f, 3000.0f);
    s.windowType = std::clamp (windowId, 1, 4) - 1;
    return s;
}

int pointsPerOctave (int smoothingId) noexcept
{
    switch (smoothingId)
    {
        case 2: return 6;
        case 3: return 12;
        case 4: return 24;
        default: return 0;
    }
}

void smoothMagnitude (std::vector<float>& m, int ppo)
{
    const int n = (int) m.size();
    if (ppo <= 0 || n < 2)
        return;

    // Prefix sums of linear power make each average one subtraction, however wide the band. They
    // also hold the unsmoothed values, so m can be overwritten during the loop.
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + std::pow (10.0, m[(size_t) i] / 10.0);

    const double lower = std::pow (2.0, -1.0 / (2.0 * ppo));
    const double upper = std::pow (2.0, 1.0 / (2.0 * ppo));
    const auto edge = [n] (double v)
    {
        const int k = (int) v;
        return k <= 0 ? 1 : std::min (k, n - 1);
    };
    // With ppo 6 the edges are about 0.944i and 1.059i, cut to whole bins: bin 100 averages bins
    // 94 to 105. The 1e-20 keeps the logarithm finite for zero power.
    for (int i = 1; i < n; ++i)
    {
        const int lo = edge (lower * i), hi = edge (upper * i);
        if (lo < hi)
            m[(size_t) i] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
    m[0] = m[1];
}

juce::uint32 differenceColour (float d) noexcept
{
    // Judged on the hundredths shown, so float noise never paints "+0.10ms" green.
    if (std::abs (std::round (d * 100.0f)) < 10.0f)
        return 0xff34d399;
    return d > 0.0f ? 0xfffbbf24 : 0xfff87171;
}

juce::String signedMs (float d, const char* suffix)
{
    return (d >= 0.0f ? "+" : "") + juce::String (d, 2) + suffix;
}

DelayCheck delayCheck (float delayMs, float referenceDelayMs)
{
    // A negative reference means that no arrival time is stored.
    if (referenceDelayMs < 0.0f)
        return { "---", 0xff3d5978 };
    const float d = delayMs - referenceDelayMs;
    return { signedMs (d, " ms"), differenceColour (d) };
}

bool Curves::take (const TransferFunctionAnalyser::Snapshot& r, int ppo, float magnitudeOffsetDb, double sampleRate)
{
    if (! r.valid)
        return false;

    impulse = r.impulse;
    delayMs = r.delayMs;
    peakIndex = (float) r.peakIndex;

    magnitudeDb = r.magnitudeDb;
    MicCalibration::instance().applyTo (magnitudeDb, r.sampleRate);
    if (ppo > 0 && ! magnitudeDb.empty())
        smoothMagnitude (magnitudeDb, ppo);
    if (std::abs (magnitudeOffsetDb) > 0.001f)
        for (auto& v : magnitudeDb)
            v += magnitudeOffsetDb;

    phaseDeg = r.phaseDeg;
    coherence = r.coherence;
    if (! phaseDeg.empty())
    {
        // The arrival phase comes out before smoothing, because averaging across its steep
        // rotation would blur the curve.
        addDelayPhase (phaseDeg, sampleRate, r.peakMs);
        if (ppo > 0)
            smoothPhase (phaseDeg, sampleRate, 1.0f / (float) ppo, &coherence);
    }
    groupDelayMs = r.groupDelayMs;
    return true;
}
}
