#include "dsp/ChannelTarget.h"

#include "model/ChannelCatalogue.h"

#include "dsp/CurveFunctions.h"
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ChannelTarget
{
namespace
{
    constexpr float thirdOctave = 1.259921f; // 2^(1/3)

    // The narrowest band a score can be given: an octave plus a third of an octave kept
    // clear of each corner (scoringRange).
    const float minBandRatio = 2.0f * thirdOctave * thirdOctave;
}

// A sweep covers 20 Hz .. 20 kHz and no more: beyond its ends its response holds what the
// inverse filter leaves, not the driver, so a band reaching past an end read low (the 20 kHz
// third-octave of a flat tweeter 3.5 dB under what live pink noise reads), and the two
// sources advised different cuts there.
float audioBandLevelDb (const std::vector<float>& responseDb, double binHz, float centreHz, float widthOctaves)
{
    const float half = std::pow (2.0f, widthOctaves / 2.0f);
    // Cut at 20 Hz, the band starts at the first bin above it (just past, as the band's edge
    // is truncated to a bin).
    const float lowest = binHz > 0.0 ? (float) ((std::ceil (20.0 / binHz) + 0.01) * binHz) : 20.0f;
    const float lo = centreHz / half < 20.0f ? lowest : centreHz / half;
    const float hi = std::min (centreHz * half, 20000.0f);
    if (! (hi > lo))
        return bandLevelDb (responseDb, binHz, centreHz, widthOctaves);
    return bandLevelDb (responseDb, binHz, std::sqrt (lo * hi), std::log2 (hi / lo));
}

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

namespace
{
    // The curve less the target as scoring sees it (the default curve when there is none).
    std::vector<float> againstTarget (const std::vector<float>& magnitudeDb, double sampleRate,
                                      const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
    {
        std::vector<float> freqs, levels;
        simulateDriver (targetFreqs, targetDb, Band(), {}, sampleRate, freqs, levels);
        auto relative = magnitudeDb;
        if (relative.size() > 1 && sampleRate > 0.0 && std::isfinite (sampleRate))
        {
            const double df = (sampleRate / 2.0) / (double) (relative.size() - 1);
            for (size_t k = 1; k < relative.size(); ++k)
                relative[k] -= interpolateCurve (freqs, levels, (float) std::clamp (k * df, 20.0, 20000.0));
        }
        return relative;
    }
}

bool readBand (const std::vector<float>& magnitudeDb, double sampleRate, const std::vector<float>& targetFreqs,
               const std::vector<float>& targetDb, Band& out)
{
    if (! detectPassband (magnitudeDb, sampleRate, out))
        return false;
    // A top that falls with the target, once the EQ brought it there, is not the driver's end.
    Band relative;
    if (detectPassband (againstTarget (magnitudeDb, sampleRate, targetFreqs, targetDb), sampleRate, relative))
    {
        if (! (relative.hpHz > 0.0f))
            out.hpHz = 0.0f;
        if (! (relative.lpHz > 0.0f))
            out.lpHz = 0.0f;
    }
    return true;
}

void fillOpenSides (Band& band, const std::vector<float>& magnitudeDb, double sampleRate,
                    const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
{
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
        return;
    Band read;
    if (! detectPassband (againstTarget (magnitudeDb, sampleRate, targetFreqs, targetDb), sampleRate, read))
        return;
    // Against the target the curve says whether the driver stops on that side; where, the
    // curve itself says, and a driver that does not fall away by itself does not stop: a
    // target's own rise or fall moved the crossing of a gentle slope (a 12 dB/octave
    // low-pass at 80 Hz read at 96 Hz under an in-car bass rise) and made a flat driver
    // stop at 30 Hz.
    Band own;
    if (! detectPassband (magnitudeDb, sampleRate, own))
        return;
    read.hpHz = read.hpHz > 0.0f ? own.hpHz : 0.0f;
    read.lpHz = read.lpHz > 0.0f ? own.lpHz : 0.0f;
    if (! (band.hpHz > 0.0f) && read.hpHz > 0.0f && (! (band.lpHz > 0.0f) || read.hpHz < band.lpHz))
    {
        band.hpHz = read.hpHz;
        band.hpSlope = read.hpSlope;
        band.hpType = read.hpType;
    }
    if (! (band.lpHz > 0.0f) && read.lpHz > 0.0f && (! (band.hpHz > 0.0f) || read.lpHz > band.hpHz))
    {
        band.lpHz = read.lpHz;
        band.lpSlope = read.lpSlope;
        band.lpType = read.lpType;
    }
}

float thirdOctaveQ (float hz, double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! (hz > 0.0f))
        return 4.32f;
    // The bilinear peaking band's width in octaves, as the cookbook gives it, solved for Q.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * std::min ((double) hz, 0.49 * sampleRate) / sampleRate;
    const double q = 1.0 / (2.0 * std::sinh (std::log (2.0) / 6.0 * w0 / std::sin (w0)));
    // Where the usual Q keeps the band within 5 % of its width, it stays the one to enter.
    return q > 0.95 * 4.32 ? 4.32f : (float) (std::round (q * 100.0) / 100.0);
}

bool atBandEdge (const Score& score, float hz)
{
    return score.hiHz > score.loHz && score.loHz > 0.0f
        && (hz < score.loHz * thirdOctave * 1.01f || hz > score.hiHz / thirdOctave / 1.01f);
}

bool detectPassband (const std::vector<float>& magnitudeDb, double sampleRate, Band& out)
{
    out = Band();
    const int n = (int) magnitudeDb.size();
    if (n < 16 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;

    // Third-octave levels: wide enough that reflections and a narrow resonance do not
    // decide where the driver's band ends.
    const double df = (sampleRate / 2.0) / std::max (n - 1, 1);
    const auto freqs = frequencyGrid (160);
    std::vector<float> levels (freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i)
        levels[i] = audioBandLevelDb (magnitudeDb, df, freqs[i], 1.0f / 3.0f);

    const int last = (int) levels.size() - 1;
    const int peak = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());

    // The band's level is the median of what lies within 6 dB of the loudest point: a
    // resonance or a room mode standing above the plateau does not set the -3 dB points.
    std::vector<float> top;
    for (const auto l : levels)
        if (l >= levels[(size_t) peak] - 6.0f)
            top.push_back (l);
    if (top.empty())   // no finite level: a damaged curve
        return false;
    const auto middle = top.begin() + (std::ptrdiff_t) (top.size() / 2);
    std::nth_element (top.begin(), middle, top.end());
    const float edge = *middle - 3.0f;

    // A corner is where the level falls 3 dB below the band's top and stays below for the
    // next half octave outward, so a dip inside the band is not taken for its end.
    const double step = std::log2 (1000.0) / 159.0;
    const int reach = std::max (1, (int) std::lround (0.5 / step));
    const auto staysBelow = [&] (int from, int direction) {
        for (int k = 0; k <= reach; ++k)
        {
            const int j = from + direction * k;
            if (j < 0 || j > last)
                break;
            if (levels[(size_t) j] >= edge)
                return false;
        }
        return true;
    };
    // The crossing between two grid points, on the log-frequency axis.
    const auto crossing = [&] (int inside, int outside) {
        const float a = levels[(size_t) inside], b = levels[(size_t) outside];
        const double t = a > b ? std::clamp ((double) (a - edge) / (double) (a - b), 0.0, 1.0) : 1.0;
        return (float) (freqs[(size_t) inside] * std::pow ((double) freqs[(size_t) outside] / freqs[(size_t) inside], t));
    };

    for (int j = peak - 1; j >= 0; --j)
        if (levels[(size_t) j] < edge && staysBelow (j, -1))
        {
            out.hpHz = crossing (j + 1, j);
            break;
        }
    for (int j = peak + 1; j <= last; ++j)
        if (levels[(size_t) j] < edge && staysBelow (j, 1))
        {
            out.lpHz = crossing (j - 1, j);
            break;
        }

    // Corners at the edges of the audio band are the measurement's, not the driver's.
    if (out.hpHz < 22.0f)
        out.hpHz = 0.0f;
    if (out.lpHz > 19000.0f)
        out.lpHz = 0.0f;

    // A band too narrow to leave an octave to score once a third of an octave is kept
    // clear of each corner is a hump in the response, not a driver's band.
    return ! (out.hpHz > 0.0f && out.lpHz > 0.0f && out.lpHz < minBandRatio * out.hpHz);
}

void scoringRange (const Band& band, float& loHz, float& hiHz)
{
    loHz = std::clamp (band.hpHz > 0.0f ? band.hpHz * thirdOctave : 20.0f, 20.0f, 20000.0f);
    hiHz = std::clamp (band.lpHz > 0.0f ? band.lpHz / thirdOctave : 20000.0f, 20.0f, 20000.0f);
}

float placementDb (const std::vector<float>& responseDb, double sampleRate,
                   const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, const Band& band)
{
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0f;

    float lo = 0.0f, hi = 0.0f;
    scoringRange (band, lo, hi);
    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    std::vector<float> deviations;
    for (int i = 0; i <= 48; ++i)
    {
        const auto hz = (float) (lo * std::pow ((double) hi / lo, i / 48.0));
        const float d = audioBandLevelDb (responseDb, df, hz, 1.0f / 6.0f) - interpolateCurve (targetFreqs, targetDb, hz);
        if (std::isfinite (d))
            deviations.push_back (d);
    }
    if (deviations.empty())
        return 0.0f;

    // The median, so that one peak or dip being corrected does not move the rest.
    const auto middle = deviations.begin() + (std::ptrdiff_t) (deviations.size() / 2);
    std::nth_element (deviations.begin(), middle, deviations.end());
    return *middle;
}

Score scoreAgainstTarget (const std::vector<float>& responseDb, double sampleRate,
                          const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                          const Band& band, float levelDb)
{
    Score result;
    if (responseDb.empty() || targetFreqs.empty() || targetFreqs.size() != targetDb.size()
        || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return result;

    scoringRange (band, result.loHz, result.hiHz);
    if (result.hiHz < 2.0f * result.loHz)
        return result;

    // A sweep's absolute level depends only on output and microphone gain: the target sits
    // at the measurement's own level, so only the shape is judged.
    result.targetOffsetDb = placementDb (responseDb, sampleRate, targetFreqs, targetDb, band) + levelDb;

    const double df = (sampleRate / 2.0) / std::max ((int) responseDb.size() - 1, 1);
    const auto deviation = [&] (float hz, float widthOct) {
        return audioBandLevelDb (responseDb, df, hz, widthOct) - interpolateCurve (targetFreqs, targetDb, hz) - result.targetOffsetDb;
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
        if (! (std::abs (dev) >= minCorrectionDb)) // also keeps a NaN out of the sort
            continue;
        const Correction c { centre, std::max (std::round (-2.0f * dev) * 0.5f, -maxCutDb), dev, thirdOctaveQ (centre, sampleRate) };
        // A shortfall deeper than a boost should fill is a cancellation or a placement
        // problem: it is named, never advised as EQ.
        if (c.gainDb > maxBoostDb)
            result.shortfalls.push_back (c);
        // The top band reaches past 20 kHz, where nothing is measured: a band entered there
        // moves half of it, and its skirt, broad so close to half the sample rate, the band
        // below; advised, it was advised again and again, or undid the band below.
        else if (centre * std::sqrt (thirdOctave) <= 20000.0f * 1.01f)
            result.corrections.push_back (c);
    }
    const auto byDeviation = [] (const Correction& a, const Correction& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); };
    std::sort (result.corrections.begin(), result.corrections.end(), byDeviation);
    std::sort (result.shortfalls.begin(), result.shortfalls.end(), byDeviation);

    // Shortfalls beyond the driver's own corner, with the crossover set further out, are the
    // crossover's place to mend: the corner a person can enter is the third-octave centre
    // nearest to where the driver was read to stop.
    if (! result.shortfalls.empty())
    {
        Band read;
        const auto nearestCentre = [] (float hz)
        {
            float best = hz, distance = std::numeric_limits<float>::max();
            for (float centre : isoThirdOctaveCentres())
                if (const float d = std::abs (std::log2 (centre / hz)); d < distance)
                {
                    best = centre;
                    distance = d;
                }
            return best;
        };
        const auto anyShortfall = [&result] (auto beyond)
        {
            return std::any_of (result.shortfalls.begin(), result.shortfalls.end(), [&] (const Correction& c) { return beyond (c.hz); });
        };
        // A driver's own edge falls away clearly: 5 dB or more in the octave beyond it (more
        // than the 3 dB a short sweep's first moments lose at 20 Hz). A response that only
        // tilts, or a driver level under a target rising into the bass, is short of the
        // target, not of its own band.
        const auto level = [&] (float hz) { return audioBandLevelDb (responseDb, df, hz, 1.0f / 3.0f); };
        const auto fallsAway = [&] (float hz) { return level (hz) < level (2.0f * hz) - 5.0f; };
        const auto fallsAwayAbove = [&] (float hz) { return level (hz) < level (0.5f * hz) - 5.0f; };
        if (detectPassband (responseDb, sampleRate, read))
        {
            if (band.hpHz > 0.0f && read.hpHz > band.hpHz * thirdOctave && anyShortfall ([&] (float hz) { return hz < read.hpHz; })
                && fallsAway (0.5f * read.hpHz))
                result.driverHighPassHz = nearestCentre (read.hpHz);
            if (band.lpHz > 0.0f && read.lpHz > 0.0f && read.lpHz < band.lpHz / thirdOctave
                && anyShortfall ([&] (float hz) { return hz > read.lpHz; }) && fallsAwayAbove (2.0f * read.lpHz))
                result.driverLowPassHz = nearestCentre (read.lpHz);
        }

        // A bottom left open, where the driver's corner lies too close to the end of the
        // hearing range to be read (a subwoofer rolling off at 22 Hz), shows as shortfalls
        // from the scored range's very bottom where its level falls away: a high-pass at the
        // last of them takes out what the driver cannot play (a subsonic filter). An open top
        // is the target's own fall. A driver at its corner there is some 3 dB down on the
        // octave above (a second-order roll-off at 22 Hz reads 3.1 dB from 20 to 40 Hz).
        const auto isShortfall = [&result] (float centre)
        {
            return std::any_of (result.shortfalls.begin(), result.shortfalls.end(), [centre] (const Correction& c) { return c.hz == centre; });
        };
        std::vector<float> scored;
        for (float centre : isoThirdOctaveCentres())
            if (centre >= result.loHz && centre <= result.hiHz)
                scored.push_back (centre);
        if (! (band.hpHz > 0.0f) && result.driverHighPassHz == 0.0f && ! scored.empty() && isShortfall (scored.front())
            && level (scored.front()) < level (2.0f * scored.front()) - 2.5f)
        {
            size_t k = 0;
            while (k + 1 < scored.size() && isShortfall (scored[k + 1]))
                ++k;
            result.driverHighPassHz = scored[k];
        }
    }

    // Once the crossover sits at the driver's corner the channel is scored from a third of
    // an octave inside it: EQ advised nearer the corner (a boost at the very roll-off) would
    // be undone by the move it is advised beside.
    result.corrections.erase (std::remove_if (result.corrections.begin(), result.corrections.end(), [&] (const Correction& c)
                                              {
                                                  return (result.driverHighPassHz > 0.0f && c.hz < result.driverHighPassHz * thirdOctave * 0.99f)
                                                      || (result.driverLowPassHz > 0.0f && c.hz > result.driverLowPassHz / thirdOctave * 1.01f);
                                              }),
                              result.corrections.end());
    if (result.corrections.size() > 5)
        result.corrections.resize (5);

    result.valid = true;
    return result;
}

float noiseDoubtDb (float hz, const std::vector<float>& noiseDoubt)
{
    const auto& centres = isoThirdOctaveCentres();
    for (size_t i = 0; i < centres.size() && i < noiseDoubt.size(); ++i)
        if (std::abs (std::log2 (hz / centres[i])) < 1.0f / 12.0f)
            return std::isfinite (noiseDoubt[i]) ? std::max (0.0f, noiseDoubt[i]) : 0.0f;
    return 0.0f;
}

float sweepDoubtDb (float hz, const std::vector<float>& noiseDoubt)
{
    return (hz < sweepBottomHz ? sweepBottomDoubtDb : 0.0f) + noiseDoubtDb (hz, noiseDoubt);
}

void dropDoubtful (Score& score, const std::function<float (float hz)>& doubtDb, const std::function<float (float hz)>& noiseDb)
{
    const auto doubtful = [&] (const Correction& c)
    {
        const float allowance = minCorrectionDb + doubtDb (c.hz);
        if (std::abs (c.deviationDb) >= allowance)
            return false;
        if (noiseDb && std::abs (c.deviationDb) >= allowance - noiseDb (c.hz))
            score.heldForNoise.push_back (c);
        return true;
    };
    auto& list = score.corrections;
    list.erase (std::remove_if (list.begin(), list.end(), doubtful), list.end());
    // A shortfall is named to be checked, not entered; one the noise alone could have made
    // would send the installer looking for a cancellation that is not there.
    if (noiseDb)
        score.shortfalls.erase (std::remove_if (score.shortfalls.begin(), score.shortfalls.end(), doubtful), score.shortfalls.end());
    std::sort (score.heldForNoise.begin(), score.heldForNoise.end(), [] (const Correction& a, const Correction& b) { return a.hz < b.hz; });
}

void dropSweepDoubtful (Score& score, const std::vector<float>& noiseDoubt)
{
    dropDoubtful (score, [&noiseDoubt] (float hz) { return sweepDoubtDb (hz, noiseDoubt); },
                  [&noiseDoubt] (float hz) { return noiseDoubtDb (hz, noiseDoubt); });
}
} // namespace ChannelTarget
