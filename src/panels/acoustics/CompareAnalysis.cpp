/*
 * Turns two lists of takes into rows that can be compared, and rows into the texts and colours of
 * a table. buildRows pairs takes by id, resamples both magnitudes onto the shared grid, brings the
 * delays to one kind of time and then shifts each curve to the target's level. The steps depend on
 * that order: the level match needs curves already on the grid. Apart from the grid, which is
 * built once, no state is kept between calls.
 */
#include "panels/acoustics/CompareAnalysis.h"

#include "dsp/EqFit.h"

#include <cmath>
#include <optional>

namespace CompareAnalysis
{
    namespace
    {
        juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

        // Finds the row by id, or appends one with the take's name and colour. The returned
        // reference holds only until the next append to rows, so callers use it within one loop
        // pass.
        Row& findOrAddRow (std::vector<Row>& rows, const Take& take)
        {
            for (auto& r : rows)
                if (r.id == take.id)
                    return r;
            Row row;
            row.id = take.id;
            row.name = take.name;
            row.colour = take.colour;
            rows.push_back (std::move (row));
            return rows.back();
        }

        // Stores the RMS error against the target between lo and hi, then takes the offset found
        // in that band off the whole curve, also outside the band. The curve must have the same
        // points as row.freqs.
        void levelMatch (std::vector<float>& curve, float& error, const Row& row, float lo, float hi,
                         const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
        {
            const auto d = EqFit::curveDeviation (row.freqs, curve, targetFreqs, targetDb, lo, hi);
            error = d.rmsDb;
            for (auto& v : curve)
                v -= d.offsetDb;
        }
    }

    std::vector<Take> takesFrom (const std::vector<ChannelMeasurement>& results)
    {
        std::vector<Take> out;
        // Noise and overloaded recordings are no take: they compare nothing.
        for (const auto& m : results)
            if (m.hasValues())
                out.push_back ({ m.id, m.name, m.colour, m.magDb, m.sampleRate, m.delayMs, m.polarityPositive, m.peakLagMs, m.delayKind });
        return out;
    }

    const std::vector<float>& grid()
    {
        static const std::vector<float> points = []
        {
            std::vector<float> g;
            const double step = std::pow (2.0, 1.0 / 48.0);
            // The last point is 20 · 2^(478/48), about 19.9 kHz, which gives 479 points. Curves
            // made by resampleTake share them, so before and after can be compared index by index.
            for (double f = 20.0; f <= 20000.0; f *= step)
                g.push_back ((float) f);
            return g;
        }();
        return points;
    }

    // Averages power over a sixth of an octave around each grid point, and interpolates where the
    // bins are too sparse for that. A take of three bins or fewer leaves both outputs empty, which
    // callers must expect.
    void resampleTake (const Take& take, std::vector<float>& freqs, std::vector<float>& values)
    {
        freqs.clear();
        values.clear();
        const int n = (int) take.magDb.size();
        if (n <= 3)
            return;

        // The last bin lies at half the sample rate, hence n - 1 steps: 4097 bins at 48 kHz are
        // 5.86 Hz apart.
        const double binHz = take.sampleRate / 2.0 / juce::jmax (n - 1, 1);
        const auto& m = take.magDb;
        for (float fGrid : grid())
        {
            const double f = fGrid;
            const double lo = f * std::pow (2.0, -1.0 / 12.0), hi = f * std::pow (2.0, 1.0 / 12.0);
            double sum = 0.0;
            int count = 0;
            for (int i = juce::jmax (0, (int) std::ceil (lo / binHz)); i < n && i * binHz <= hi; ++i)
            {
                if (i * binHz < lo)
                    continue;
                // The mean is taken of powers, not of decibels, so a narrow notch pulls the value
                // down less. With bins 5.86 Hz apart, the window at 1 kHz runs from 944 to 1059 Hz
                // and holds 19 bins.
                sum += std::pow (10.0, m[(size_t) i] / 10.0);
                ++count;
            }

            float v;
            if (count >= 2)
                v = (float) (10.0 * std::log10 (juce::jmax (sum / count, 1.0e-30)));
            else if (f <= 0.0)
                v = m.front();
            else if (f >= (n - 1) * binHz)
                v = m.back();
            else
            {
                // Linear in dB between the two neighbouring bins. At 20 Hz with bins of 5.86 Hz, f
                // / binHz is 3.41, so the value lies 41 % of the way from bin 3 to bin 4.
                const int below = (int) std::floor (f / binHz);
                const double t = f / binHz - below;
                v = (float) (m[(size_t) below] + t * (m[(size_t) below + 1] - m[(size_t) below]));
            }
            freqs.push_back (fGrid);
            values.push_back (v);
        }
    }

    std::vector<Row> buildRows (const std::vector<Take>& before, const std::vector<Take>& after,
                                const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
    {
        std::vector<Row> rows;
        // The after takes go first: they set the order of the rows, and their name and colour win
        // where a channel has both takes.
        for (const auto& take : after)
        {
            auto& row = findOrAddRow (rows, take);
            row.hasAfter = true;
            row.delayAfterMs = (float) MeasuredTimes::impulsePeak (take).ms();
            row.polarityAfter = take.polarityPositive;
            resampleTake (take, row.freqs, row.after);
        }
        for (const auto& take : before)
        {
            auto& row = findOrAddRow (rows, take);
            row.hasBefore = true;
            row.delayBeforeMs = (float) MeasuredTimes::impulsePeak (take).ms();
            row.polarityBefore = take.polarityPositive;
            std::vector<float> freqs;
            resampleTake (take, freqs, row.before);
            // Still empty when the channel has no after take, or one with too few bins. Otherwise
            // the points are the same grid already.
            if (row.freqs.empty())
                row.freqs = freqs;
        }

        // Before and after in one kind of time: the arrivals where both takes know theirs
        // (an older session's take holds its peak alone), else the peaks.
        for (auto& row : rows)
        {
            const auto arrivalOf = [&row] (const std::vector<Take>& takes) -> std::optional<PathArrival>
            {
                for (const auto& t : takes)
                    if (t.id == row.id)
                        return MeasuredTimes::pathArrival (t);
                return std::nullopt;
            };
            const auto arrivalBefore = arrivalOf (before), arrivalAfter = arrivalOf (after);
            // One side without an arrival keeps both on their peaks, since an arrival set against
            // a peak would look like a change in delay. A side the row doesn't have has no say.
            row.delaysArePeaks = (row.hasBefore && ! arrivalBefore) || (row.hasAfter && ! arrivalAfter);
            if (! row.delaysArePeaks)
            {
                if (row.hasBefore)
                    row.delayBeforeMs = (float) arrivalBefore->ms();
                if (row.hasAfter)
                    row.delayAfterMs = (float) arrivalAfter->ms();
            }
        }

        for (auto& row : rows)
        {
            // The before curve sets the band for both sides, so the two errors cover the same
            // frequencies and their difference means something.
            const auto& reference = row.hasBefore ? row.before : row.after;
            if (reference.empty())
                continue;

            // The band in which the reference stays within 15 dB of its maximum.
            const auto last = (int) reference.size() - 1;
            const float threshold = *std::max_element (reference.begin(), reference.end()) - 15.0f;
            // Only the two ends are searched, from below and then from above, so a dip under the
            // threshold between them stays in the band. If no earlier point reaches it, both ends
            // fall on the last point and the row is skipped below.
            int j = last;
            for (int x = 0; x < last; ++x)
                if (reference[(size_t) x] >= threshold)
                {
                    j = x;
                    break;
                }
            int i = j;
            for (int x = last; x > j; --x)
                if (reference[(size_t) x] >= threshold)
                {
                    i = x;
                    break;
                }
            // Ends at 25 Hz and 120 Hz become 40 to 120 Hz and pass. Ends at 25 Hz and 55 Hz
            // become 40 to 55 Hz, no wider than a factor of 1.5, so that row keeps its curves
            // unshifted and its errors at 0.
            const float lo = juce::jmax (row.freqs[(size_t) j], 40.0f), hi = juce::jmin (row.freqs[(size_t) i], 16000.0f);
            if (hi <= 1.5f * lo)
                continue;

            if (row.hasBefore && ! row.before.empty())
                levelMatch (row.before, row.errBeforeDb, row, lo, hi, targetFreqs, targetDb);
            if (row.hasAfter && ! row.after.empty())
                levelMatch (row.after, row.errAfterDb, row, lo, hi, targetFreqs, targetDb);
        }
        return rows;
    }

    juce::String statusText (const std::vector<Row>& rows)
    {
        if (rows.empty())
            return k ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다.");
        int both = 0;
        for (const auto& r : rows)
            both += (r.hasBefore && r.hasAfter) ? 1 : 0;
        return juce::String (both) + k ("개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다");
    }

    Line errorLine (const Row& r)
    {
        const auto side = [] (bool has, float v) { return has ? juce::String (v, 1) : juce::String ("-"); };
        // The colour changes only when the error moves by more than 0.3 dB: from 2.4 to 2.0 dB
        // counts as better, from 2.4 to 2.2 dB stays neutral. A row with one side alone is neutral
        // too.
        juce::uint32 colour = 0xffa7b5c4;
        if (r.hasBefore && r.hasAfter && r.errAfterDb < r.errBeforeDb - 0.3f)
            colour = 0xff3ddc97;
        else if (r.hasBefore && r.hasAfter && r.errAfterDb > r.errBeforeDb + 0.3f)
            colour = 0xffff9f43;
        return { side (r.hasBefore, r.errBeforeDb) + k (" → ") + side (r.hasAfter, r.errAfterDb) + " dB", colour };
    }

    Line delayLine (const Row& r)
    {
        const auto side = [] (bool has, float v) { return has ? juce::String (v, 2) : juce::String ("-"); };
        // The polarity flags default to true, so they are compared only when both takes exist.
        const bool flipped = r.hasBefore && r.hasAfter && r.polarityBefore != r.polarityAfter;
        return { side (r.hasBefore, r.delayBeforeMs) + k (" → ") + side (r.hasAfter, r.delayAfterMs) + " ms"
                     + (r.delaysArePeaks ? k (" (피크)") : juce::String())
                     + (flipped ? k (" · 극성 바뀜") : juce::String()),
                 flipped ? 0xffffb547u : 0xffa7b5c4u };
    }
}
