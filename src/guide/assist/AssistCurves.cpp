/*
 * Resamples a linear-bin magnitude response onto a logarithmic grid of 48 points per octave, then
 * smooths it, subtracts a simulated driver target and picks out runs of excess or shortfall.
 * Widths are converted to and from point counts with that same 48, so the smoothing and the run
 * search are right only for curves on this grid. The stages share no state and pass plain vectors,
 * where equal indices mean equal frequencies.
 */
#include "guide/assist/AssistRules.h"

#include "dsp/SpectrumSmoothing.h"

#include <cmath>

namespace Assist
{
    LogCurve logCurve (const ChannelMeasurement& m, double fromHz, double toHz)
    {
        LogCurve curve;
        const int n = (int) m.magDb.size();
        const double fs = m.sampleRate;

        // The negated comparison also turns away a NaN sample rate. The caller gets an empty
        // curve, not an error.
        if (n < 64 || ! (fs > 0.0) || ! std::isfinite (fs))
            return curve;

        // Stops short of the Nyquist frequency: at 48 kHz the curve ends at 21.6 kHz even if more
        // is asked for.
        const double top = std::min (0.45 * fs, toHz);
        if (! (fromHz > 0.0) || fromHz > top)
            return curve;

        // The n bins run from 0 Hz up to and including fs / 2, which makes n - 1 gaps: 4097 bins
        // at 48 kHz are 5.86 Hz apart.
        const double binHz = (fs / 2.0) / std::max (n - 1, 1);
        const double below = std::pow (2.0, -1.0 / 96.0), above = std::pow (2.0, 1.0 / 96.0);

        for (int k = 0;; ++k)
        {
            // Each point is computed from k directly, so rounding errors do not build up along the
            // grid.
            const double f = fromHz * std::pow (2.0, k / 48.0);
            if (f > top)
                break;

            // Averages the bins within half a grid step either side, rounded outward: with 5.86 Hz
            // bins, 100 Hz reads bins 16 to 18. Clamping happens before the cast to int, and the
            // lower limit of 1 leaves out the DC bin.
            const double loIndex = std::floor (f * below / binHz);
            const double hiIndex = std::ceil (f * above / binHz);
            const int lo = (int) juce::jlimit (1.0, (double) (n - 1), loIndex);
            const int hi = std::max (lo, (int) std::min ((double) (n - 1), hiIndex));

            curve.freqs.push_back (f);
            curve.db.push_back (powerMeanDb (m.magDb.data(), lo, hi));
        }
        return curve;
    }

    std::vector<double> smoothOctave (const std::vector<double>& db, double widthOctaves)
    {
        const int n = (int) db.size();
        // Half the window in points: 1/3 octave gives 8, so 17 points are averaged. A width of 0
        // leaves just the point itself.
        const int h = std::max (0, (int) std::round (widthOctaves * 48.0 / 2.0));
        std::vector<double> out ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            // Near the ends the window is cut off rather than padded, so the average there leans
            // to the inner side.
            const int first = std::max (0, i - h), last = std::min (n - 1, i + h);
            out[(size_t) i] = powerMeanDb (db.data(), first, last);
        }
        return out;
    }

    double interpolateLogFreq (const std::vector<float>& freqs, const std::vector<float>& values, double hz)
    {
        const size_t n = std::min (freqs.size(), values.size());
        if (n == 0)
            return 0.0;
        if (hz <= freqs[0])
            return values[0];
        if (hz >= freqs[n - 1])
            return values[n - 1];

        // Finds the first frequency above hz, so freqs must ascend. The two early returns put hz
        // strictly inside the range, and the clamp below keeps i + 1 a valid index.
        const size_t above = (size_t) (std::upper_bound (freqs.begin(), freqs.begin() + (std::ptrdiff_t) n, hz,
                                                        [] (double x, float f) { return x < (double) f; })
                                       - freqs.begin());
        const size_t i = std::min (above, n - 1) - 1;
        const double f0 = std::log ((double) freqs[i]), f1 = std::log ((double) freqs[i + 1]);
        // Linear in log frequency; the floor avoids dividing by zero when two neighbouring
        // frequencies are equal.
        return values[i] + (values[i + 1] - values[i]) * (std::log (hz) - f0) / std::max (f1 - f0, 1e-12);
    }

    // When it returns false, level keeps whatever the caller had in it.
    bool midBandLevel (const ChannelMeasurement& m, float& level)
    {
        // The AUTO checks and the assistant read the same mid-band level.
        if (const auto value = AutoFlow::midBandLevel (m))
        {
            level = *value;
            return true;
        }
        return false;
    }

    double bandwidthToQ (double widthOctaves)
    {
        // Standard bandwidth formula: one octave gives sqrt(2) / 1 = 1.41. A 0.1 octave width
        // would give about 14 and is held at 4.
        const double a = std::pow (2.0, std::max (widthOctaves, 0.1));
        return juce::jlimit (0.5, 4.0, std::sqrt (a) / (a - 1.0));
    }

    std::vector<PeakDip> findPeaksDips (const std::vector<double>& freqs, const std::vector<double>& deviation,
                                        double fromHz, double toHz, double thresholdDb, int sign)
    {
        std::vector<PeakDip> runs;
        const size_t n = std::min (freqs.size(), deviation.size());
        const double s = sign < 0 ? -1.0 : 1.0;

        size_t i = 0;
        while (i < n)
        {
            // With a negative sign, s flips dips into peaks, so thresholdDb is a positive amount
            // either way. A NaN deviation fails the comparison and therefore ends a run.
            if (freqs[i] < fromHz || freqs[i] > toHz || ! (s * deviation[i] > thresholdDb))
            {
                ++i;
                continue;
            }

            size_t kept = i, j = i;
            while (j < n && freqs[j] <= toHz && s * deviation[j] > thresholdDb)
            {
                if (s * deviation[j] > s * deviation[kept])
                    kept = j;
                ++j;
            }

            // Reports the strongest point with its original sign and the width from the point
            // count: 24 points are 0.5 octave. The first point always passes the inner test, so j
            // moves past i and the outer loop ends.
            runs.push_back ({ freqs[kept], deviation[kept], (double) (j - i) / 48.0 });
            i = j;
        }
        return runs;
    }

    namespace Rules
    {
        bool driverTargetDeviation (const Context& context, const ChannelMeasurement& m, const LogCurve& curve,
                                    const ChannelTarget::Band& band, std::vector<double>& deviation)
        {
            if (context.targetFreqs.size() < 2)
                return false;

            std::vector<float> freqs, levels;
            ChannelTarget::simulateDriver (context.targetFreqs, context.targetDb, band, {}, m.sampleRate, freqs, levels);
            if (freqs.size() < 2)
                return false;

            // Third-octave smoothing comes before the subtraction, so fine ripple does not read as
            // a departure from the target. The result lines up index by index with curve.freqs.
            const auto smoothed = smoothOctave (curve.db, 1.0 / 3.0);
            deviation.resize (smoothed.size());
            for (size_t k = 0; k < smoothed.size(); ++k)
                deviation[k] = smoothed[k] - interpolateLogFreq (freqs, levels, curve.freqs[k]);
            return true;
        }

        std::vector<double> inRange (const LogCurve& curve, const std::vector<double>& values, double from, double to)
        {
            std::vector<double> picked;
            // Non-finite values are left out, so the result can be shorter than the range and its
            // indices no longer match curve.freqs.
            for (size_t k = 0; k < values.size() && k < curve.freqs.size(); ++k)
                if (curve.freqs[k] >= from && curve.freqs[k] <= to && std::isfinite (values[k]))
                    picked.push_back (values[k]);
            return picked;
        }
    }
}
