/*
 * Turns spectrum levels in dB into what a live analyser shows: curves on a fixed logarithmic grid,
 * octave bands with an NC rating, background and averaging state, gauge readings and Korean advice
 * texts. A measured curve and a target first have to be brought onto the same 480 points;
 * analyseDeviation then compares them, and its result feeds the labels, the note and advise.
 * Levels are summed and averaged as power, while the comparison with the target works on dB
 * differences. Only LevelHistory and RunningAverage change between ticks; the caller owns them,
 * restarts them for a new run, and keeps each on one thread, as neither locks.
 */
#include "panels/live/RtaAnalysis.h"

#include "dsp/BandPower.h"
#include "dsp/LowBands.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace RtaAnalysis
{
namespace
{
    // Computed once in single precision, as every grid user expects the same points.
    const float gridLow = std::log10 (20.0f);
    const float gridHigh = std::log10 (20000.0f);

    const std::array<float, gridSize>& grid()
    {
        // Built on the first call and shared afterwards, so a tick pays no logarithms or powers
        // for the grid frequencies.
        static const auto points = []
        {
            std::array<float, gridSize> f {};
            for (int i = 0; i < gridSize; ++i)
                f[(size_t) i] = std::pow (10.0f, gridLow + (gridHigh - gridLow) * (float) i / (float) (gridSize - 1));
            return f;
        }();
        return points;
    }

    // Entry k holds the summed power of bins 0 to k−1, so bins lo to hi inclusive are prefix[hi +
    // 1] − prefix[lo]. Doubles keep a quiet band from being lost when two large sums are
    // subtracted.
    std::vector<double> powerPrefix (const std::vector<float>& db)
    {
        std::vector<double> prefix (db.size() + 1, 0.0);
        for (size_t k = 0; k < db.size(); ++k)
            prefix[k + 1] = prefix[k] + std::pow (10.0, db[k] / 10.0);
        return prefix;
    }

    const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);
}

// An index outside the grid gives the nearest end point, so code that needs the frequency beyond
// an end must compute it itself.
float gridFrequency (int i)
{
    return grid()[(size_t) juce::jlimit (0, gridSize - 1, i)];
}

namespace
{
    /** 480 grid levels, each from the two bins around its frequency: @p between (lower,
        upper, fraction of the way up). */
    template <typename Between>
    std::vector<float> resampleBetweenBins (const std::vector<float>& bins, double sampleRate, Between between)
    {
        const int n = (int) bins.size();
        if (n < 4 || sampleRate <= 0.0)
            return {};

        // The bins include both 0 Hz and half the sample rate, hence n − 1 steps: 8193 bins at 48
        // kHz lie 24000 / 8192 = 2.93 Hz apart.
        const double binHz = sampleRate * 0.5 / std::max (n - 1, 1);
        std::vector<float> out ((size_t) gridSize);
        for (int i = 0; i < gridSize; ++i)
        {
            // Fractional bin position: with bins 2.93 Hz apart, 20 Hz gives p = 6.83, so bins 6
            // and 7 are blended with t = 0.83.
            const double p = grid()[(size_t) i] / binHz;
            int k = (int) p;
            // Stopping at n − 2 keeps bin k + 1 valid. Together with the limit on t, grid points
            // above half the sample rate hold the last bin's level, as those from 16 to 20 kHz do
            // at a 32 kHz sample rate.
            k = k < 0 ? 0 : std::min (k, n - 2);
            const auto t = (float) juce::jlimit (0.0, 1.0, p - k);
            out[(size_t) i] = between (bins[(size_t) k], bins[(size_t) k + 1], t);
        }
        return out;
    }
}

std::vector<float> resampleSpectrum (const std::vector<float>& bins, double sampleRate)
{
    return resampleBetweenBins (bins, sampleRate, [] (float lower, float upper, float t) { return lower + (upper - lower) * t; });
}

namespace
{
    const std::vector<float>& gridVector()
    {
        // The same points as grid(), copied once into the vector type that the band-power helpers
        // take.
        static const std::vector<float> points (grid().begin(), grid().end());
        return points;
    }
}

std::vector<float> bandPowerOnGrid (const std::vector<float>& bins, double sampleRate, float widthOctaves)
{
    return bandPowerAt (bins, sampleRate, gridVector(), widthOctaves);
}

void takeLowBands (std::vector<float>& gridDb, int frameBins, const std::vector<float>& longBinsDb,
                   double sampleRate, float widthOctaves)
{
    LowBands::takeFromLongerLook (gridDb, gridVector(), frameBins, longBinsDb, sampleRate, widthOctaves);
}

std::vector<float> resamplePower (const std::vector<float>& bins, double sampleRate)
{
    return resampleBetweenBins (bins, sampleRate, [] (float lower, float upper, float t)
    {
        // Halfway between bins at 0 and −20 dB this gives 10·log10(0.505) = −3.0 dB, where
        // blending the dB values would give −10 dB. The 1e-30 keeps the logarithm finite for
        // silent bins.
        const double a = std::pow (10.0, lower / 10.0), b = std::pow (10.0, upper / 10.0);
        return (float) (10.0 * std::log10 (a + (b - a) * t + 1e-30));
    });
}

std::vector<float> resampleCurve (const std::vector<float>& freqs, const std::vector<float>& levels)
{
    // With lists of unequal length only the pairs present in both count.
    const size_t n = std::min (freqs.size(), levels.size());
    if (n < 2)
        return {};

    std::vector<float> out ((size_t) gridSize);
    size_t k = 0;
    for (int i = 0; i < gridSize; ++i)
    {
        const float f = grid()[(size_t) i];
        // Grid and curve both ascend, so k never has to go back and one pass serves all points.
        // Stopping at n − 2 leaves freqs[k + 1] valid for points beyond the curve's end.
        while (k + 2 < n && f > freqs[k + 1])
            ++k;

        const float a = std::log10 (std::max (freqs[k], 1.0f));
        const float b = std::log10 (std::max (freqs[k + 1], 1.0f));
        // With 0 dB at 100 Hz and 10 dB at 1 kHz, a point at 316 Hz gets t = 0.5 and 5 dB. The
        // limits hold the end levels flat, and two equal frequencies give t = 0 instead of a
        // division by zero.
        const float t = b > a ? juce::jlimit (0.0f, 1.0f, (std::log10 (f) - a) / (b - a)) : 0.0f;
        out[(size_t) i] = levels[k] + (levels[k + 1] - levels[k]) * t;
    }
    return out;
}

float totalLevelDb (const std::vector<float>& bins)
{
    double sum = 0.0;
    for (auto v : bins)
        sum += std::pow (10.0, v / 10.0);
    // The small constant makes an empty or silent spectrum read −200 dB instead of minus infinity.
    return (float) (10.0 * std::log10 (sum + 1e-20));
}

//==============================================================================
const std::array<float, numOctaveBands>& octaveCentres()
{
    static const std::array<float, numOctaveBands> centres { 63.0f, 125.0f, 250.0f, 500.0f,
                                                             1000.0f, 2000.0f, 4000.0f, 8000.0f };
    return centres;
}

BandLevels octaveBandLevels (const std::vector<float>& bins, double sampleRate, float offsetDb)
{
    BandLevels levels;
    levels.fill (-120.0f);

    const int n = (int) bins.size();
    if (n >= 4 && sampleRate > 0.0)
    {
        const double binHz = sampleRate * 0.5 / std::max (n - 1, 1);
        const auto prefix = powerPrefix (bins);
        // Starting at bin 1 keeps the 0 Hz bin out of the lowest band; stopping at n − 1 keeps
        // prefix[hi + 1] inside the array.
        const auto binIndex = [&] (double hz) { return juce::jlimit (1, n - 1, (int) (hz / binHz)); };

        for (int b = 0; b < numOctaveBands; ++b)
        {
            const double fc = octaveCentres()[(size_t) b];
            // Both ends are inclusive. For 1 kHz the edges are 707 and 1414 Hz, which at 2.93 Hz
            // per bin are bins 241 and 482. A band wholly above half the sample rate has both ends
            // limited to the last bin, so lo equals hi and it keeps −120 dB.
            const int lo = binIndex (fc / std::sqrt (2.0)), hi = binIndex (fc * std::sqrt (2.0));
            if (lo < hi)
                levels[(size_t) b] = (float) (10.0 * std::log10 (prefix[(size_t) hi + 1] - prefix[(size_t) lo] + 1e-20));
        }
    }

    // The offset also moves bands that were left at −120 dB, so that figure marks an empty band
    // only while no offset is applied.
    if (std::abs (offsetDb) > 0.001f)
        for (auto& l : levels)
            l += offsetDb;
    return levels;
}

const std::array<NcRow, 11>& ncTable()
{
    // The published noise-criterion curves (Beranek), octave bands 63 Hz … 8 kHz.
    static const std::array<NcRow, 11> table { {
        { 15, { 47, 36, 29, 22, 17, 14, 12, 11 } },
        { 20, { 51, 40, 33, 26, 22, 19, 17, 16 } },
        { 25, { 54, 44, 37, 31, 27, 24, 22, 21 } },
        { 30, { 57, 48, 41, 35, 31, 29, 28, 27 } },
        { 35, { 60, 52, 45, 40, 36, 34, 33, 32 } },
        { 40, { 64, 56, 50, 45, 41, 39, 38, 37 } },
        { 45, { 67, 60, 54, 49, 46, 44, 43, 42 } },
        { 50, { 71, 64, 58, 54, 51, 49, 48, 47 } },
        { 55, { 74, 67, 62, 58, 56, 54, 53, 52 } },
        { 60, { 77, 71, 67, 63, 61, 59, 58, 57 } },
        { 65, { 80, 75, 71, 68, 66, 64, 63, 62 } },
    } };
    return table;
}

// Relies on the table's rows rising from the strictest curve, since the first fit wins. Eight
// bands at 30 dB fail NC-30 at 2 kHz, where the limit is 29, and pass NC-35. A NaN level fits no
// row and so ends as ncAboveTable.
int ncRating (const BandLevels& levels)
{
    for (const auto& row : ncTable())
    {
        bool fits = true;
        for (int b = 0; b < numOctaveBands; ++b)
            fits = fits && levels[(size_t) b] <= row.limits[(size_t) b];
        if (fits)
            return row.nc;
    }
    return ncAboveTable;
}

juce::String ncReadout (int ncBoxId, bool calibrated, int rating)
{
    if (ncBoxId == 1)
        return juce::String::fromUTF8 ("측정 NC: --");
    // Band levels compare with the NC limits only as calibrated sound pressure, so without
    // calibration the rating is withheld whatever its value.
    if (! calibrated)
        return juce::String::fromUTF8 ("측정 NC: 보정 후 표시");
    if (rating == ncAboveTable)
        return juce::String::fromUTF8 ("측정 NC: NC-65 초과");
    return juce::String::fromUTF8 ("측정 NC: NC-") + juce::String (rating);
}

juce::String ncTileText (bool calibrated, int rating)
{
    if (! calibrated)
        return juce::String::fromUTF8 ("보정 필요");
    if (rating < 0)
        return "--";
    // Has to come before the general case, or the marker value would be shown as a curve named
    // NC-99.
    if (rating == ncAboveTable)
        return "> 65";
    return "NC-" + juce::String (rating);
}

//==============================================================================
void LevelHistory::restart()
{
    // Only the window and the flag are reset; leqDb and backgroundDb keep their last values, so
    // backgroundDb means something only while hasBackground is true.
    values.clear();
    hasBackground = false;
}

void LevelHistory::add (float totalDb)
{
    values.push_back (totalDb);
    while ((int) values.size() > length)
        values.pop_front();

    // Summed afresh on each call, which is cheap for 15 values and lets no rounding error build
    // up.
    double sum = 0.0;
    for (auto v : values)
        sum += std::pow (10.0, v / 10.0);
    leqDb = (float) (10.0 * std::log10 (sum / (double) values.size() + 1e-20));

    // Waiting for a full window keeps one brief dip at the start from becoming the background. The
    // first full window is its own background, and later ones can only lower it: after −60 dB,
    // music at −30 dB leaves it at −60, a rise of 30 dB.
    if ((int) values.size() == length && (! hasBackground || leqDb < backgroundDb))
    {
        backgroundDb = leqDb;
        hasBackground = true;
    }
}

//==============================================================================
void RunningAverage::setLimit (int newLimit)
{
    // At least 1, so add never drops the frame it has just taken in. Clearing matters too: add
    // removes a single frame per call and would never get down to a smaller limit from a fuller
    // queue.
    limit = std::max (1, newLimit);
    clear();
}

void RunningAverage::clear()
{
    frames.clear();
    sums.clear();
    average.clear();
}

// Frames at 0 and −10 dB average to 10·log10(1.1 / 2) = −2.6 dB. Levels must not be NaN, as
// subtracting such a frame later does not take it back out of the sums.
void RunningAverage::add (const std::vector<float>& frame)
{
    frames.push_back (frame);
    if (sums.size() < frame.size())
        sums.resize (frame.size(), 0.0);
    for (size_t j = 0; j < frame.size(); ++j)
        sums[j] += std::pow (10.0, frame[j] / 10.0);

    if ((int) frames.size() > limit)
    {
        // The power is recomputed from the stored dB values exactly as when it was added, so the
        // two cancel but for rounding. The reference dies with pop_front, hence the subtraction
        // first.
        const auto& oldest = frames.front();
        for (size_t j = 0; j < oldest.size(); ++j)
            sums[j] -= std::pow (10.0, oldest[j] / 10.0);
        frames.pop_front();
    }

    // Subtracting what was added leaves rounding behind; never let it go below nothing.
    const auto count = (double) frames.size();
    average.resize (frame.size());
    for (size_t j = 0; j < frame.size(); ++j)
        average[j] = (float) (10.0 * std::log10 (std::max (sums[j], 0.0) / count + 1e-30));
}

//==============================================================================
namespace
{
    /** First and last grid point of the deviation band, 200 Hz to 8 kHz. */
    std::pair<int, int> deviationBand()
    {
        // On this grid the band is points 160 (201 Hz) to 415 (7947 Hz), 256 points in all.
        int first = -1, last = -1;
        for (int i = 0; i < gridSize; ++i)
        {
            const float f = gridFrequency (i);
            if (f >= 200.0f && f <= 8000.0f)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return { first, last };
    }
}

// The mean is of dB differences, not power: a curve around −40 dB against a target around 0 dB
// gives −40, and only the difference in shape is left to judge.
float targetOffsetDb (const std::vector<float>& curve, const std::vector<float>& target)
{
    if ((int) curve.size() != gridSize || (int) target.size() != gridSize)
        return 0.0f;
    const auto [first, last] = deviationBand();
    if (first < 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += curve[(size_t) i] - target[(size_t) i];
    return (float) (sum / (last - first + 1));
}

std::vector<float> placeTarget (const std::vector<float>& curve, const std::vector<float>& target)
{
    auto placed = target;
    const float offset = targetOffsetDb (curve, target);
    for (auto& v : placed)
        v += offset;
    return placed;
}

Deviation analyseDeviation (const std::vector<float>& curve, const std::vector<float>& target)
{
    Deviation d;
    if ((int) curve.size() != gridSize || (int) target.size() != gridSize)
        return d;

    const auto band = deviationBand();
    const int first = band.first, last = band.second;
    const int count = first < 0 ? 0 : last - first + 1;
    if (count < 8)
        return d;

    // Removing the mean makes the result independent of playback level and calibration, and
    // matches where placeTarget puts the target.
    const double mean = targetOffsetDb (curve, target);

    std::vector<float> diff ((size_t) gridSize, 0.0f);
    int g = first;
    double squares = 0.0;
    for (int i = first; i <= last; ++i)
    {
        diff[(size_t) i] = (float) (curve[(size_t) i] - target[(size_t) i] - mean);
        squares += (double) diff[(size_t) i] * diff[(size_t) i];
        // The strict comparison keeps the lower frequency when two deviations are equally large.
        if (std::abs (diff[(size_t) i]) > std::abs (diff[(size_t) g]))
            g = i;
    }

    d.has = true;
    d.rmsDb = (float) std::sqrt (squares / count);

    // The region around the peak is where the deviation has the same sign and more than half its
    // dB value: for a −6 dB dip, the neighbouring points below −3 dB. The range test comes first,
    // so the walks stop at the band's edges without reading past them.
    const float peak = diff[(size_t) g], half = std::abs (peak) / 2.0f;
    const auto inRegion = [&] (int i) { return i >= first && i <= last && diff[(size_t) i] * peak > 0.0f
                                               && std::abs (diff[(size_t) i]) > half; };
    int u = g, v = g;
    while (inRegion (u - 1))
        --u;
    while (inRegion (v + 1))
        ++v;

    // The upper edge is the grid point after the region, so even a single point has a width: one
    // step, 0.0208 octave. Up to 12 points (0.2497 octave) therefore count as narrow and 13 as
    // wide.
    const float upper = std::pow (10.0f, gridLow + (gridHigh - gridLow) * (float) (v + 1) / (float) (gridSize - 1));
    d.peakIndex = g;
    d.peakFrequency = gridFrequency (g);
    d.peakDb = peak;
    d.widthOctaves = std::log2 (upper / gridFrequency (u));
    d.significant = std::abs (peak) >= 1.5f;

    if (d.significant)
    {
        // The same 0.25 octave as in Deviation::isNarrowDip; change both together, or the label
        // and the advice will disagree about one dip.
        const bool narrow = d.widthOctaves < 0.25f;
        if (peak < 0.0f)
            d.kind = juce::String::fromUTF8 (narrow ? "EQ보다 위치·위상 확인" : "넓은 딥 · 부스트는 +3 dB 이내로");
        else
            d.kind = juce::String::fromUTF8 (narrow ? "좁은 봉우리 · 공진 확인 후 좁은 컷" : "EQ로 줄이기 좋음");
    }
    return d;
}

juce::String frequencyText (float hz)
{
    // The unit is chosen before rounding, so 999.6 Hz reads "1000 Hz" and 9960 Hz reads "10.0
    // kHz".
    if (hz < 1000.0f)
        return juce::String ((int) std::nearbyint (hz)) + " Hz";
    const float khz = hz / 1000.0f;
    return (khz < 10.0f ? juce::String (khz, 1) : juce::String (juce::roundToInt (khz))) + " kHz";
}

juce::String signedDbText (float db)
{
    // The sign comes from the unrounded value, so −0.04 reads as a minus sign and 0.0.
    return (db >= 0.0f ? juce::String ("+") : minusSign) + juce::String (std::abs (db), 1);
}

juce::String highlightLabel (const Deviation& d)
{
    return frequencyText (d.peakFrequency) + " " + signedDbText (d.peakDb) + " dB " + juce::String::fromUTF8 ("· ") + d.kind;
}

juce::String deviationNote (const Deviation& d)
{
    if (d.isNarrowDip())
        return frequencyText (d.peakFrequency)
             + juce::String::fromUTF8 ("는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요.");
    return highlightLabel (d);
}

// The order of the tests is the priority: each answer assumes the earlier obstacles are gone. An
// empty target and button mean that there is nothing to open.
Advice advise (bool transferMode, bool haveData, bool haveTarget, const Deviation& d)
{
    const auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };
    if (transferMode)
        return { u ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다."), {}, {} };
    if (! haveData)
        return { u ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."), {}, {} };
    if (! haveTarget)
        return { u ("목표 곡선이 없어 편차를 계산할 수 없어요. 목표 곡선을 먼저 고르세요."), "target", u ("목표 곡선 고르기 →") };
    // Tested before the RMS, so that a large average difference does not send the user to EQ while
    // the biggest fault is a dip that EQ can hardly fill.
    if (d.significant && d.isNarrowDip())
        return { u ("가장 큰 차이가 좁고 깊은 딥이에요. EQ보다 타임 얼라인먼트에서 극성과 도달 시간을 먼저 확인하세요."),
                 "sweep", u ("타임 얼라인먼트 열기 →") };

    const auto rms = juce::String (d.rmsDb, 1);
    // The same 3 dB limit up to which deviationReading gives a good verdict, so gauge and advice
    // agree.
    if (d.has && d.rmsDb > 3.0f)
        return { u ("목표와 평균 ") + rms + u (" dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요."),
                 "eq_recommend", u ("EQ 자동 추천 열기 →") };
    return { u ("목표 곡선에 잘 맞아요 (평균 ") + rms + u (" dB). 목표 대비 점수에서 최종 확인하세요."),
             "spl", u ("목표 대비 점수 열기 →") };
}

float riseOverBackgroundDb (const LevelHistory& history, float heardRiseDb)
{
    // A heard rise that is NaN or infinite counts as not known, that is 0.
    const float heard = std::isfinite (heardRiseDb) ? heardRiseDb : 0.0f;
    const bool runKnows = (int) history.values.size() >= LevelHistory::length && history.hasBackground;
    // If music already played when the run began, the run's own rise may be 0 while the microphone
    // heard 25 dB over an earlier quiet; the larger, 25, counts.
    return std::max (runKnows ? history.leqDb - history.backgroundDb : 0.0f, heard);
}

bool hearsOnlyBackground (const LevelHistory& history, float heardRiseDb)
{
    // Written as a negated comparison so that a NaN rise counts as background only; a rise of
    // exactly 10 dB counts as a heard source.
    return ! (riseOverBackgroundDb (history, heardRiseDb) >= backgroundOnlySnrDb);
}

Advice backgroundOnlyAdvice()
{
    // A source that played before anything quieter was heard cannot be told from the
    // background until it pauses once: the advice asks for that pause.
    return { juce::String::fromUTF8 ("마이크에 배경 소음만 들려요. 핑크 노이즈나 음악을 재생하고 출력·케이블·뮤트를 확인하세요. "
                                     "이미 재생 중이면 잠시 껐다 켜서 배경 소음을 들려 주세요."), {}, {} };
}

//==============================================================================
juce::String roundedText (float value)
{
    return juce::String ((int) std::nearbyint (value));
}

Reading snrReading (bool hasBackground, float leqDb, float backgroundDb)
{
    if (! hasBackground)
        return {};
    // A rise of 24 dB fills 0.6 of the gauge, reads "24" and gives caution. The verdict uses the
    // unrounded value, so 29.6 shows "30" and is still caution.
    const float s = std::max (0.0f, leqDb - backgroundDb);
    return { true, s / 40.0f, roundedText (s), s >= 30.0f ? Verdict::good : s >= 15.0f ? Verdict::caution : Verdict::bad };
}

Reading inputLevelReading (float a)
{
    // Too loud is judged more severely than too quiet: above −1 dB is bad, while above −6 or below
    // −50 dB is caution. The gauge spans −60 to 0 dB, so −18 dB sits at 0.7 and is good.
    const auto verdict = a > -1.0f ? Verdict::bad : (a > -6.0f || a < -50.0f) ? Verdict::caution : Verdict::good;
    return { true, (a + 60.0f) / 60.0f, roundedText (a), verdict };
}

Reading deviationReading (float rms)
{
    // The gauge is reversed, fuller for a closer match: 4.5 dB gives 0.5 and caution. From 8.28 dB
    // upwards it stays at 0.08, so a shown reading never looks empty.
    return { true, std::max (0.08f, 1.0f - rms / 9.0f), juce::String (rms, 1),
             rms <= 3.0f ? Verdict::good : rms <= 6.0f ? Verdict::caution : Verdict::bad };
}
}
