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

    // The corrections are sorted largest first: those past maxCorrections wait in further.
    void keepLargest (Score& score)
    {
        auto& list = score.corrections;
        if (list.size() > maxCorrections)
        {
            score.further.assign (list.begin() + (std::ptrdiff_t) maxCorrections, list.end());
            list.resize (maxCorrections);
        }
    }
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
    // A driver's corner as the crossover screen would enter it: its -3 dB point, judged
    // against the level of the pass band next to it, not of the band as a whole (a target's
    // bass rise or treble fall, or a second-order slope's long knee, moved a median of the
    // whole band by a dB or more and a 12 dB/octave corner at 80 Hz read at 108 Hz).
    struct Reading
    {
        std::vector<float> freqs, levels;
        float hpHz = 0.0f, lpHz = 0.0f;
        int hpSlope = 24, lpSlope = 24;
    };

    int gridIndex (const std::vector<float>& freqs, float hz)
    {
        const auto it = std::lower_bound (freqs.begin(), freqs.end(), hz);
        return (int) std::clamp<std::ptrdiff_t> (it - freqs.begin(), 0, (std::ptrdiff_t) freqs.size() - 1);
    }

    bool readCorners (const std::vector<float>& magnitudeDb, double sampleRate, Reading& r)
    {
        const int n = (int) magnitudeDb.size();
        if (n < 16 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return false;

        // Third-octave levels: wide enough that reflections and a narrow resonance do not
        // decide where the driver's band ends.
        const double df = (sampleRate / 2.0) / std::max (n - 1, 1);
        r.freqs = frequencyGrid (160);
        r.levels.assign (r.freqs.size(), 0.0f);
        for (size_t i = 0; i < r.freqs.size(); ++i)
            r.levels[i] = audioBandLevelDb (magnitudeDb, df, r.freqs[i], 1.0f / 3.0f);
        const auto& freqs = r.freqs;
        const auto& levels = r.levels;

        const int last = (int) levels.size() - 1;
        const int peak = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
        const auto median = [] (std::vector<float> values)
        {
            const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
            std::nth_element (values.begin(), middle, values.end());
            return *middle;
        };

        // A first guess from the band's level as a whole: the median of what lies within
        // 6 dB of the loudest point, so a resonance standing above the plateau does not set it.
        std::vector<float> top;
        for (const auto l : levels)
            if (l >= levels[(size_t) peak] - 6.0f)
                top.push_back (l);
        if (top.empty())   // no finite level: a damaged curve
            return false;
        const float bandLevel = median (top);

        // A corner is where the level falls 3 dB below the pass band and stays below for the
        // next half octave outward, so a dip inside the band is not taken for its end.
        const double step = std::log2 (1000.0) / 159.0;
        const int reach = std::max (1, (int) std::lround (0.5 / step));
        const auto staysBelow = [&] (int from, int direction, float edge) {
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
        const auto crossing = [&] (int inside, int outside, float edge) {
            const float a = levels[(size_t) inside], b = levels[(size_t) outside];
            const double t = a > b ? std::clamp ((double) (a - edge) / (double) (a - b), 0.0, 1.0) : 1.0;
            return (float) (freqs[(size_t) inside] * std::pow ((double) freqs[(size_t) outside] / freqs[(size_t) inside], t));
        };
        const auto search = [&] (int from, int direction, float reference) {
            const float edge = reference - 3.0f;
            for (int j = from; j >= 0 && j <= last; j += direction)
                if (levels[(size_t) j] < edge && staysBelow (j, direction, edge))
                    return crossing (j - direction, j, edge);
            return 0.0f;
        };

        r.hpHz = search (peak - 1, -1, bandLevel);
        r.lpHz = search (peak + 1, 1, bandLevel);

        // Then each corner against the pass band beside it: the octave from two thirds of an
        // octave inside the corner, no further than the band's middle. Twice, as the first
        // guess moves the stretch it is judged against.
        const auto stretch = [&] (float fromHz, float toHz, std::vector<float>& values) {
            values.clear();
            const int a = gridIndex (freqs, std::min (fromHz, toHz)), b = gridIndex (freqs, std::max (fromHz, toHz));
            for (int j = a; j <= b; ++j)
                values.push_back (levels[(size_t) j]);
        };
        const float inside = std::pow (2.0f, 2.0f / 3.0f);
        std::vector<float> values;
        for (int pass = 0; pass < 2; ++pass)
        {
            const float middle = r.hpHz > 0.0f && r.lpHz > 0.0f ? std::sqrt (r.hpHz * r.lpHz) : 0.0f;
            if (r.hpHz > 0.0f)
            {
                const float from = r.hpHz * inside;
                stretch (from, middle > 0.0f ? std::clamp (2.0f * from, r.hpHz, middle) : 2.0f * from, values);
                const int start = gridIndex (freqs, r.hpHz * inside);
                if (const float hz = search (std::min (start, peak), -1, median (values)); hz > 0.0f)
                    r.hpHz = hz;
            }
            if (r.lpHz > 0.0f)
            {
                const float from = r.lpHz / inside;
                stretch (middle > 0.0f ? std::clamp (0.5f * from, middle, r.lpHz) : 0.5f * from, from, values);
                const int start = gridIndex (freqs, r.lpHz / inside);
                if (const float hz = search (std::max (start, peak), 1, median (values)); hz > 0.0f)
                    r.lpHz = hz;
            }
        }

        // The slope: a second-order flank lies some 12 dB under its pass band an octave out
        // from its -3 dB point (a Linkwitz-Riley one 9), a fourth-order one 18 to 24; where
        // the octave lies beyond the audio band, half an octave (7 or 5 against 9 to 12).
        const auto slopeOf = [&] (float cornerHz, float outward, float reference) {
            const bool octave = cornerHz * outward > 20.0f && cornerHz * outward < 20000.0f;
            const float hz = cornerHz * (octave ? outward : std::sqrt (outward));
            const float drop = reference - levels[(size_t) gridIndex (freqs, hz)];
            return drop > (octave ? 15.0f : 8.0f) ? 24 : 12;
        };
        if (r.hpHz > 0.0f)
        {
            stretch (r.hpHz * inside, r.hpHz * inside * 2.0f, values);
            r.hpSlope = slopeOf (r.hpHz, 0.5f, median (values));
        }
        if (r.lpHz > 0.0f)
        {
            stretch (r.lpHz / inside / 2.0f, r.lpHz / inside, values);
            r.lpSlope = slopeOf (r.lpHz, 2.0f, median (values));
        }
        return true;
    }

    // Corners at the edges of the audio band are the measurement's, not the driver's; a
    // band too narrow to leave an octave to score once a third of an octave is kept clear of
    // each corner is a hump in the response, not a driver's band.
    bool finish (Band& out)
    {
        if (out.hpHz < 22.0f)
            out.hpHz = 0.0f;
        if (out.lpHz > 19000.0f)
            out.lpHz = 0.0f;
        return ! (out.hpHz > 0.0f && out.lpHz > 0.0f && out.lpHz < minBandRatio * out.hpHz);
    }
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

    // The curve is the driver alone, or the driver already brought to the target: read both
    // ways, a side ends only where both see it end (a top that falls with the target is not
    // the driver's end, nor is a bottom below a target's bass rise), and where, the reading
    // whose pass band beside the corner is the flatter says (the other carries the target's
    // tilt into it). The corner is the -3 dB point, entered as a Butterworth flank of the
    // slope read, which puts -3 dB there.
    Reading own, relative;
    readCorners (magnitudeDb, sampleRate, own);
    if (! readCorners (againstTarget (magnitudeDb, sampleRate, targetFreqs, targetDb), sampleRate, relative))
        relative = own;
    // Which of the two is the driver, on each side: the one flatter over the octave two
    // thirds of an octave inside the outermost corner either reads (no further than the
    // band's middle); on a tie, the curve itself.
    const auto scatter = [] (const Reading& r, float fromHz, float toHz)
    {
        const int a = gridIndex (r.freqs, std::min (fromHz, toHz)), b = gridIndex (r.freqs, std::max (fromHz, toHz));
        if (b - a < 2)
            return 0.0;
        double sum = 0.0, squares = 0.0;
        for (int j = a; j <= b; ++j)
            sum += r.levels[(size_t) j];
        const double mean = sum / (b - a + 1);
        for (int j = a; j <= b; ++j)
            squares += (r.levels[(size_t) j] - mean) * (r.levels[(size_t) j] - mean);
        return std::sqrt (squares / (b - a + 1));
    };
    const float inside = std::pow (2.0f, 2.0f / 3.0f);
    const auto middleOf = [] (float hp, float lp) { return hp > 0.0f && lp > 0.0f ? std::sqrt (hp * lp) : 0.0f; };
    out = Band();
    if (own.hpHz > 0.0f || relative.hpHz > 0.0f)
    {
        const float outer = own.hpHz > 0.0f && relative.hpHz > 0.0f ? std::min (own.hpHz, relative.hpHz) : std::max (own.hpHz, relative.hpHz);
        const float middle = std::max (middleOf (own.hpHz, own.lpHz), middleOf (relative.hpHz, relative.lpHz));
        const float from = outer * inside, to = middle > 0.0f ? std::min (2.0f * from, middle) : 2.0f * from;
        const auto& r = to > from && scatter (relative, from, to) < scatter (own, from, to) ? relative : own;
        out.hpHz = r.hpHz;
        out.hpSlope = r.hpSlope;
        out.hpType = 1;
    }
    if (own.lpHz > 0.0f || relative.lpHz > 0.0f)
    {
        const float outer = std::max (own.lpHz, relative.lpHz);
        float middle = middleOf (own.hpHz, own.lpHz);
        if (const float m = middleOf (relative.hpHz, relative.lpHz); m > 0.0f)
            middle = middle > 0.0f ? std::min (middle, m) : m;
        const float from = outer / inside, to = middle > 0.0f ? std::max (0.5f * from, middle) : 0.5f * from;
        const auto& r = to < from && scatter (relative, to, from) < scatter (own, to, from) ? relative : own;
        out.lpHz = r.lpHz;
        out.lpSlope = r.lpSlope;
        out.lpType = 1;
    }
    if (! finish (out))
    {
        out = Band();
        return false;
    }
    return true;
}

Band channelBand (const juce::String& channelId, const Band* crossover, const std::vector<float>* magnitudeDb,
                  double sampleRate, const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, int& source)
{
    const bool curve = magnitudeDb != nullptr && ! magnitudeDb->empty();
    if (crossover != nullptr)
    {
        source = 0;
        auto band = *crossover;
        if (curve)
            fillOpenSides (band, *magnitudeDb, sampleRate, targetFreqs, targetDb);
        return band;
    }
    if (Band band; curve && readBand (*magnitudeDb, sampleRate, targetFreqs, targetDb, band))
    {
        source = 1;
        return band;
    }
    source = 2;
    return defaultBand (channelId);
}

void fillOpenSides (Band& band, const std::vector<float>& magnitudeDb, double sampleRate,
                    const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
{
    if (band.hpHz > 0.0f && band.lpHz > 0.0f)
        return;
    Band read;
    if (! readBand (magnitudeDb, sampleRate, targetFreqs, targetDb, read))
        return;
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
    Reading r;
    if (! readCorners (magnitudeDb, sampleRate, r))
        return false;
    out.hpHz = r.hpHz;
    out.lpHz = r.lpHz;
    return finish (out);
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
    keepLargest (result);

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
    list.insert (list.end(), score.further.begin(), score.further.end());
    score.further.clear();
    list.erase (std::remove_if (list.begin(), list.end(), doubtful), list.end());
    keepLargest (score);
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
