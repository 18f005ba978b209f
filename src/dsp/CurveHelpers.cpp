/*
 * Scores, aligns and smooths spectra and phases held on a linear bin grid. The score and its
 * offset both start from the same 21 band deviations, so the offset is the mean that the score
 * removes. Level alignment also compares third-octave band levels, each curve with its own bin
 * width. The phase routines change their array in place and leave it alone when their length or
 * sample rate checks fail.
 */
#include "dsp/CurveHelpers.h"

#include "dsp/CurveFunctions.h"
#include "dsp/SmoothingWidth.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float thirdOctave = 1.0f / 3.0f;

    double binWidth (size_t n, double sampleRate)
    {
        // n values span n - 1 steps, so 4097 bins at 48 kHz are 5.86 Hz apart; the guards keep n =
        // 0 from wrapping around and n = 1 from dividing by zero.
        return sampleRate * 0.5 / (double) std::max<size_t> (n > 0 ? n - 1 : 0, 1);
    }
}

namespace
{
    constexpr int harmanBands = 21;

    /** Band level minus target in each of the score's bands; false for an empty spectrum. */
    bool harmanDeviations (const std::vector<float>& spectrumDb, double sampleRate,
                           const std::function<float (float)>& targetDb, bool pinkTilt, double (&deviation)[harmanBands])
    {
        if (spectrumDb.empty())
            return false;

        const double df = binWidth (spectrumDb.size(), sampleRate);
        for (int i = 0; i < harmanBands; ++i)
        {
            // i = 10 is 1 kHz; the ends fall at 99.2 Hz and 10079 Hz.
            const auto fc = (float) (1000.0 * std::pow (2.0, (i - 10) / 3.0));
            double level = bandLevelDb (spectrumDb, df, fc, thirdOctave);
            if (pinkTilt)
                level += 10.0 * std::log10 (fc / 1000.0);
            deviation[i] = level - targetDb (fc);
        }
        return true;
    }

    double meanOf (const double (&values)[harmanBands])
    {
        double sum = 0.0;
        for (double v : values)
            sum += v;
        return sum / harmanBands;
    }
}

float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::function<float (float)>& targetDb, bool pinkTilt)
{
    double deviation[harmanBands];
    if (! harmanDeviations (spectrumDb, sampleRate, targetDb, pinkTilt, deviation))
        return 0.0f;

    const double mean = meanOf (deviation);
    double squares = 0.0;
    for (double d : deviation)
        squares += (d - mean) * (d - mean);

    const double sd = std::sqrt (squares / harmanBands);
    // A spread of 3 dB scores 75, and about 12 dB or more scores 0.
    return (float) std::clamp (100.0 - 8.333333 * sd, 0.0, 100.0);
}

float harmanOffsetDb (const std::vector<float>& spectrumDb, double sampleRate,
                      const std::function<float (float)>& targetDb, bool pinkTilt)
{
    double deviation[harmanBands];
    return harmanDeviations (spectrumDb, sampleRate, targetDb, pinkTilt, deviation) ? (float) meanOf (deviation) : 0.0f;
}

void alignCurveLevel (std::vector<float>& curveDb, double sampleRate,
                      const std::vector<float>& referenceDb, double referenceSampleRate)
{
    if (curveDb.size() < 8 || referenceDb.size() < 8 || sampleRate <= 0.0 || referenceSampleRate <= 0.0)
        return;

    const double dfCurve = binWidth (curveDb.size(), sampleRate);
    const double dfReference = binWidth (referenceDb.size(), referenceSampleRate);
    constexpr int points = 25;
    double difference = 0.0;

    for (int i = 0; i < points; ++i)
    {
        const auto f = (float) (200.0 * std::pow (25.0, i / (double) (points - 1)));
        difference += bandLevelDb (referenceDb, dfReference, f, thirdOctave)
                    - bandLevelDb (curveDb, dfCurve, f, thirdOctave);
    }

    // The mean is taken over dB differences, so a reference 3 dB higher at every point shifts the
    // curve by +3 dB and keeps its shape.
    const auto offset = (float) (difference / points);
    for (auto& v : curveDb)
        v += offset;
}

void addDelayPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs)
{
    if (phaseDeg.size() < 2 || sampleRate <= 0.0)
        return;

    const double df = binWidth (phaseDeg.size(), sampleRate);
    for (size_t k = 0; k < phaseDeg.size(); ++k)
    {
        // Adding 180 before the wrap and removing it after centres the range on 0: 120 degrees
        // plus 90 (1 kHz, 0.25 ms) gives 30 after fmod, then -150. fmod keeps the sign of a
        // negative sum, hence the extra turn below.
        double x = std::fmod ((double) k * df * 360.0 * delayMs / 1000.0 + phaseDeg[k] + 180.0, 360.0);
        if (x < 0.0)
            x += 360.0;
        phaseDeg[k] = (float) (x - 180.0);
    }
}

void smoothPhase (std::vector<float>& phaseDeg, double sampleRate, float octaveFraction,
                  const std::vector<float>* coherence)
{
    if (! isSmoothingWidth (octaveFraction))
        return;
    const int n = (int) phaseDeg.size();
    if (n < 4 || sampleRate <= 0.0)
        return;

    const double octaves = std::log2 ((double) (n - 1));
    const int m = std::max (64, (int) (octaves / octaveFraction));
    constexpr double toRadians = 3.14159265358979323846 / 180.0;

    // Unit phase vectors, weighted by coherence, on a grid equally spaced in log frequency.
    std::vector<double> c ((size_t) m), s ((size_t) m);
    // Grid point j maps to bin (n - 1)^(j / (m - 1)), from bin 1 to the last. On long arrays the
    // lowest bins are picked several times.
    for (int j = 0; j < m; ++j)
    {
        const double t = std::pow ((double) (n - 1), j / (double) (m - 1));
        const int k = std::clamp ((int) t, 0, n - 1);
        double w = 1.0;
        if (coherence != nullptr && k < (int) coherence->size())
            w = std::clamp ((double) (*coherence)[(size_t) k], 0.0, 1.0);
        const double phase = phaseDeg[(size_t) k] * toRadians;
        // Averaging vectors lets 179 and -179 degrees meet at 180; averaging the angles would give
        // 0.
        c[(size_t) j] = w * std::cos (phase);
        s[(size_t) j] = w * std::sin (phase);
    }

    // Plain means over the window j - half .. j + half, from prefix sums.
    const int half = std::max (1, (int) (0.5 * m * octaveFraction / octaves));
    std::vector<double> sumC ((size_t) m + 1, 0.0), sumS ((size_t) m + 1, 0.0);
    for (int j = 0; j < m; ++j)
    {
        sumC[(size_t) j + 1] = sumC[(size_t) j] + c[(size_t) j];
        sumS[(size_t) j + 1] = sumS[(size_t) j] + s[(size_t) j];
    }
    std::vector<double> meanC ((size_t) m), meanS ((size_t) m);
    for (int j = 0; j < m; ++j)
    {
        // Windows shrink at both ends, so the sum is divided by the points really inside.
        const int lo = std::max (0, j - half), hi = std::min (m - 1, j + half);
        const double count = hi - lo + 1;
        meanC[(size_t) j] = (sumC[(size_t) hi + 1] - sumC[(size_t) lo]) / count;
        meanS[(size_t) j] = (sumS[(size_t) hi + 1] - sumS[(size_t) lo]) / count;
    }

    const double logLast = std::log ((double) (n - 1));
    // Bin 0 has no logarithm and is left out. p inverts the grid mapping, and i stops at m - 2 so
    // that i + 1 exists for the last bin.
    for (int k = 1; k < n; ++k)
    {
        const double p = std::log ((double) k) / logLast * (m - 1);
        const int i = std::clamp ((int) p, 0, m - 2);
        const double u = p - i;
        const double x = (1.0 - u) * meanC[(size_t) i] + u * meanC[(size_t) i + 1];
        const double y = (1.0 - u) * meanS[(size_t) i] + u * meanS[(size_t) i + 1];
        // Near a zero vector atan2 would return a meaningless angle.
        if (std::abs (x) < 1e-12 && std::abs (y) < 1e-12)
            continue;
        phaseDeg[(size_t) k] = (float) (std::atan2 (y, x) / toRadians);
    }
}
