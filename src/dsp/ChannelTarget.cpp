#include "dsp/ChannelTarget.h"

#include "model/ChannelCatalogue.h"

#include "dsp/CurveFunctions.h"
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace ChannelTarget
{
Band defaultBandForDriverType (int driverType)
{
    static constexpr float corners[][2] = { { 2500.0f, 0.0f }, { 300.0f, 5000.0f }, { 70.0f, 3000.0f },
                                            { 50.0f, 2000.0f }, { 0.0f, 80.0f } };
    Band band;
    if (driverType >= 0 && driverType < 5)
    {
        band.hpHz = corners[driverType][0];
        band.lpHz = corners[driverType][1];
    }
    return band;
}

Band defaultBand (const juce::String& channelId)
{
    if (const auto* def = ChannelCatalogue::instance().find (channelId))
        return defaultBandForDriverType (def->driverType);
    return Band();
}

bool detectPassband (const std::vector<float>& magnitudeDb, double sampleRate, Band& out)
{
    out = Band();
    const int n = (int) magnitudeDb.size();
    if (n < 16 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;

    const double df = (sampleRate / 2.0) / std::max (n - 1, 1);
    const auto freqs = frequencyGrid (160);
    std::vector<float> levels (freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i)
        levels[i] = bandLevelDb (magnitudeDb, df, freqs[i], 1.0f / 6.0f);

    // Slope over about a third of an octave centred on each point, in dB per octave.
    const double step = std::log2 (1000.0) / 159.0;
    const int h = std::max (1, (int) std::lround (0.333 / step * 0.5));
    const auto slopeAt = [&] (int j) {
        const int lo = std::max (0, j - h), hi = std::min (j + h, 159);
        return lo < hi ? ((double) levels[(size_t) hi] - levels[(size_t) lo]) / ((hi - lo) * step) : 0.0;
    };

    const int peak = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    for (int j = peak; j >= 1; --j)
        if (slopeAt (j) >= 12.0)
        {
            out.hpHz = freqs[(size_t) j];
            break;
        }
    for (int j = peak; j <= 158; ++j)
        if (slopeAt (j) <= -12.0)
        {
            out.lpHz = freqs[(size_t) j];
            break;
        }

    // Corners at the edges of the audio band are the measurement's, not the driver's.
    if (out.hpHz < 22.0f)
        out.hpHz = 0.0f;
    if (out.lpHz > 19000.0f)
        out.lpHz = 0.0f;

    return ! (out.hpHz > 0.0f && out.lpHz > 0.0f && out.lpHz < 2.0f * out.hpHz);
}

void scoringRange (const Band& band, float& loHz, float& hiHz)
{
    const float thirdOctave = 1.259921f;
    loHz = std::clamp (band.hpHz > 0.0f ? band.hpHz * thirdOctave : 20.0f, 20.0f, 20000.0f);
    hiHz = std::clamp (band.lpHz > 0.0f ? band.lpHz / thirdOctave : 20000.0f, 20.0f, 20000.0f);
}

Score scoreAgainstTarget (const std::vector<float>& responseDb, double sampleRate,
                          const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                          const Band& band)
{
    Score result;
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    scoringRange (band, result.loHz, result.hiHz);
    if (result.hiHz < 2.0f * result.loHz)
        return result;

    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    const auto deviation = [&] (float hz, float widthOct) {
        return bandLevelDb (responseDb, df, hz, widthOct) - interpolateCurve (targetFreqs, targetDb, hz);
    };

    double sumSquares = 0.0;
    for (int i = 0; i <= 48; ++i)
    {
        const auto hz = (float) (result.loHz * std::pow ((double) result.hiHz / result.loHz, i / 48.0));
        const double d = deviation (hz, 1.0f / 6.0f);
        sumSquares += d * d;
    }
    if (! std::isfinite (sumSquares)) // a level that is not a number gives no score
        return result;
    result.rmsDb = (float) std::sqrt (sumSquares / 49.0);
    result.score = std::clamp (100.0f - 8.333333f * result.rmsDb, 0.0f, 100.0f);

    for (float centre : isoThirdOctaveCentres())
    {
        if (centre < result.loHz || centre > result.hiHz)
            continue;
        const float dev = deviation (centre, 1.0f / 3.0f);
        if (! (std::abs (dev) >= 1.0f)) // also keeps a NaN out of the sort
            continue;
        result.corrections.push_back ({ centre, std::round (-2.0f * dev) * 0.5f, dev });
    }
    std::sort (result.corrections.begin(), result.corrections.end(),
               [] (const Correction& a, const Correction& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); });
    if (result.corrections.size() > 5)
        result.corrections.resize (5);

    result.valid = true;
    return result;
}
} // namespace ChannelTarget
