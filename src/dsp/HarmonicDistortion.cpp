#include "dsp/HarmonicDistortion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace
{
    constexpr int highestHarmonic = 10;
    constexpr int noiseReferenceOrder = 12;   // where a 12th harmonic would lie: beyond all analysed ones
    constexpr int minimumPoints = 5;
    constexpr float strongRatio = 0.3162f;    // within 10 dB of the strongest fundamental
    constexpr float usableRatio = 0.0178f;    // within 35 dB of it
    constexpr float noiseMargin = 4.0f;       // fundamental at least 12 dB above the noise reference

    int fftSizeFor (int halfWidth)
    {
        const long long wanted = 4LL * halfWidth;
        if (wanted <= 1)
            return 2048;
        const long long size = 1LL << SweepDsp::fftOrderAtLeast (wanted);
        return (int) juce::jlimit (2048LL, 32768LL, size);
    }

    float rootSumSquare (const float* values, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += values[i] * values[i];
        return std::sqrt (sum);
    }
}

bool HarmonicProfile::harmonicStands (int order, size_t i) const noexcept
{
    const std::vector<float>* readings[] { &h2Pct, &h3Pct, &h4Pct, &h5Pct };
    const std::vector<float>* floors[] { &floorH2Pct, &floorH3Pct, &floorH4Pct, &floorH5Pct };
    if (order < 2 || order > 5)
        return false;
    const auto& reading = *readings[order - 2];
    const auto& floor = *floors[order - 2];
    // Where the point's whole floor is over the limit the windows are too short for that
    // frequency: they cut every harmonic's own response too, not only the leak.
    return i < reading.size() && i < floor.size() && i < floorThdPct.size()
        && floorThdPct[i] <= SweepDsp::analysisFloorLimitPct && SweepDsp::readingStands (floor[i], reading[i]);
}

namespace SweepDsp
{
    float spectrumPeakAt (const std::vector<float>& magnitudes, double freqHz, double binWidthHz)
    {
        if (magnitudes.size() < 2 || ! (binWidthHz > 0.0))
            return 0.0f;

        const double bin = std::trunc (freqHz / binWidthHz);
        if (! (bin > 0.0) || bin >= (double) magnitudes.size() - 1.0)
            return 0.0f;

        const auto k = (size_t) bin;
        return std::max (magnitudes[k], magnitudes[k + 1]);
    }

    float harmonicPercent (const std::vector<float>& harmonicSpectrum, int k, double freqHz,
                           double binWidthHz, float fundamental)
    {
        if (harmonicSpectrum.empty() || ! (fundamental > 0.0f) || ! std::isfinite (fundamental))
            return 0.0f;
        return spectrumPeakAt (harmonicSpectrum, k * freqHz, binWidthHz) / fundamental * 100.0f;
    }

}

namespace
{
    /** The spectra of one impulse and the analysis grid they are read on. */
    struct Analysis
    {
        std::vector<float> fundamental, noise;
        std::array<std::vector<float>, highestHarmonic + 1> harmonics;
        double df = 0.0, lowest = 0.0, top = 0.0;
        int steps = 0;
        float strongest = 0.0f;

        double frequency (int l) const { return lowest * std::pow (top / lowest, (double) l / steps); }

        /** H2 … H10 at f in percent of the fundamental G. */
        std::array<float, highestHarmonic + 1> harmonicsAt (double f, float G) const
        {
            std::array<float, highestHarmonic + 1> H {};
            for (int k = 2; k <= highestHarmonic; ++k)
                H[(size_t) k] = SweepDsp::harmonicPercent (harmonics[(size_t) k], k, f, df, G);
            return H;
        }
    };

    bool analyse (const SweepImpulse& ir, const LogSweep& sweep, Analysis& a)
    {
        // An impulse assembled elsewhere may hold NaN or a peak outside it: not analysable.
        const double L = sweep.sweepRate();
        if (! ir.valid || ir.impulse.empty() || L <= 0.0 || ir.peakIndex < 0
            || (size_t) ir.peakIndex >= ir.impulse.size() || ! SweepDsp::allFinite (ir.impulse))
            return false;

        const auto& impulse = ir.impulse;
        const double fs = sweep.sampleRate;
        const int peak = ir.peakIndex;

        // Half the window: 0.45 of the gap between the 2nd and 3rd harmonic responses, 2 … 30 ms.
        const double halfWidth = std::floor (juce::jlimit (0.002, 0.03, 0.45 * L * std::log (1.5)) * fs);
        if (halfWidth > (double) (1 << 28))
            return false;
        const int hw = (int) halfWidth;
        const int F = fftSizeFor (hw);

        a.fundamental = SweepDsp::windowedSpectrum (impulse, peak, hw, F);
        if (a.fundamental.empty())
            return false;

        // The response of harmonic k lies ln(k)·L seconds before the linear peak. A window
        // that would start before the impulse leaves that and every higher harmonic empty.
        const auto offset = [&] (int k) { return std::round (std::log ((double) k) * L * fs); };
        for (int k = 2; k <= highestHarmonic; ++k)
        {
            const double centre = peak - offset (k);
            if (centre - hw < 0.0)
                break;
            a.harmonics[(size_t) k] = SweepDsp::windowedSpectrum (impulse, (int) centre, hw, F);
        }

        a.df = fs / F;
        const double noiseCentre = std::max ((double) hw, peak - offset (noiseReferenceOrder));
        a.noise = SweepDsp::windowedSpectrum (impulse, (int) noiseCentre, hw, F);

        a.lowest = std::max (20.0, 1.2 * sweep.startHz);
        const double ceiling = std::min (fs / 2.0, sweep.endHz);
        for (int i = 0; i <= 200; ++i)
            a.strongest = std::max (a.strongest, SweepDsp::spectrumPeakAt (a.fundamental, a.lowest * std::pow (ceiling / a.lowest, i / 200.0), a.df));

        // The 5th harmonic of the highest point must still lie inside the sweep.
        a.top = std::min (fs / 10.0, sweep.endHz / 5.0);
        if (a.lowest * 1.05 >= a.top)
            return false;

        a.steps = std::max (8, (int) std::floor (12.0 * std::log2 (a.top / a.lowest)));
        return true;
    }
}

namespace SweepDsp
{
    HarmonicFloor harmonicFloor (const LogSweep& sweep)
    {
        HarmonicFloor floor;
        floor.sampleRate = sweep.sampleRate;
        floor.durationSec = sweep.durationSec;
        floor.startHz = sweep.startHz;
        floor.endHz = sweep.endHz;
        Analysis a;
        if (! analyse (deconvolve (sweep.sweep, sweep), sweep, a))
            return floor;

        for (int l = 0; l <= a.steps; ++l)
        {
            const double f = a.frequency (l);
            const float G = spectrumPeakAt (a.fundamental, f, a.df);
            const auto H = a.harmonicsAt (f, G);
            floor.thdPct.push_back (rootSumSquare (&H[2], 4));
            floor.highOrderPct.push_back (rootSumSquare (&H[6], 5));
            floor.h2Pct.push_back (H[2]);
            floor.h3Pct.push_back (H[3]);
            floor.h4Pct.push_back (H[4]);
            floor.h5Pct.push_back (H[5]);
        }
        return floor;
    }

    HarmonicProfile harmonicDistortion (const SweepImpulse& ir, const LogSweep& sweep)
    {
        return harmonicDistortion (ir, sweep, harmonicFloor (sweep));
    }

    HarmonicProfile harmonicDistortion (const SweepImpulse& ir, const LogSweep& sweep, const HarmonicFloor& floor)
    {
        HarmonicProfile profile;
        Analysis a;
        if (! analyse (ir, sweep, a))
            return profile;

        // A floor computed for another sweep does not fit the grid: every point then
        // counts as limited by it, rather than trusting values that may not be.
        const bool floorFits = floor.belongsTo (sweep) && (int) floor.thdPct.size() == a.steps + 1
                               && floor.highOrderPct.size() == floor.thdPct.size() && floor.h2Pct.size() == floor.thdPct.size()
                               && floor.h3Pct.size() == floor.thdPct.size() && floor.h4Pct.size() == floor.thdPct.size()
                               && floor.h5Pct.size() == floor.thdPct.size();
        double noiseSum = 0.0;
        int noiseCount = 0;

        for (int l = 0; l <= a.steps; ++l)
        {
            const double f = a.frequency (l);
            const float G = spectrumPeakAt (a.fundamental, f, a.df);
            if (G <= 1.0e-9f || G < usableRatio * a.strongest)
                continue;
            if (! a.noise.empty() && noiseMargin * spectrumPeakAt (a.noise, f, a.df) > G)
                continue;

            const auto H = a.harmonicsAt (f, G);
            const float thd = rootSumSquare (&H[2], 4);
            const float highOrder = rootSumSquare (&H[6], 5);
            const float thdFloor = floorFits ? floor.thdPct[(size_t) l] : 100.0f;
            const float highOrderFloor = floorFits ? floor.highOrderPct[(size_t) l] : 100.0f;

            if (! a.noise.empty())
            {
                noiseSum += spectrumPeakAt (a.noise, 3.0 * f, a.df) / G * 100.0;
                ++noiseCount;
            }

            if (profile.firstHz <= 0.0f)
                profile.firstHz = (float) f;
            profile.lastHz = (float) f;
            profile.freqHz.push_back ((float) f);
            profile.thdPct.push_back (thd);
            profile.h2Pct.push_back (H[2]);
            profile.h3Pct.push_back (H[3]);
            profile.h4Pct.push_back (H[4]);
            profile.h5Pct.push_back (H[5]);
            profile.highOrderPct.push_back (highOrder);
            profile.floorThdPct.push_back (thdFloor);
            profile.floorHighOrderPct.push_back (highOrderFloor);
            profile.floorH2Pct.push_back (floorFits ? floor.h2Pct[(size_t) l] : 100.0f);
            profile.floorH3Pct.push_back (floorFits ? floor.h3Pct[(size_t) l] : 100.0f);
            profile.floorH4Pct.push_back (floorFits ? floor.h4Pct[(size_t) l] : 100.0f);
            profile.floorH5Pct.push_back (floorFits ? floor.h5Pct[(size_t) l] : 100.0f);

            // Where the analysis reads distortion on a perfectly linear path, a reading is
            // the analysis' own and never becomes a worst value. That floor is the
            // fundamental leaking into the harmonic windows: it adds to the harmonic with its
            // phase (a reading can come out high or low), so it cannot be taken off; a reading
            // counts only with its floor 25 dB below it.
            if (G >= strongRatio * a.strongest)
            {
                if (profile.firstStrongHz <= 0.0f)
                    profile.firstStrongHz = (float) f;
                if (thd > profile.worstThdPct && thd <= 100.0f && SweepDsp::readingStands (thdFloor, thd))
                {
                    profile.worstThdPct = thd;
                    profile.worstThdHz = (float) f;
                }
                if (highOrder > profile.worstHighOrderPct && highOrder <= 100.0f && SweepDsp::readingStands (highOrderFloor, highOrder))
                {
                    profile.worstHighOrderPct = highOrder;
                    profile.worstHighOrderHz = (float) f;
                }
            }
        }

        profile.noisePct = noiseCount > 0 ? (float) (noiseSum / noiseCount) : 0.0f;
        profile.tooFewPoints = (int) profile.freqHz.size() < minimumPoints;
        profile.valid = ! profile.tooFewPoints;
        return profile;
    }
}
