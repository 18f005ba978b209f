/*
 * Works out from one sweep recording per side where the stereo image sits and which frequency
 * ranges are uneven. analyseSide deconvolves a recording into an impulse response, checks that it
 * stands out from the noise, and keeps its arrival time, power spectrum and a smoothed curve.
 * imagePosition and findRegions compare the two curves point by point, so both sides must be
 * smoothed on the same grid. Differences are left minus right throughout. The remaining functions
 * turn results into display text, and a failed side carries the reason that finishedStatus
 * reports.
 */
#include "panels/image/ImagingAnalysis.h"

#include "dsp/SweepDsp.h"

#include "dsp/FftCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** Peak of the impulse over the RMS of everything outside 50 ms before to 300 ms after
        it, within the samples the convolution filled. */
    float peakToNoiseDb (const std::vector<float>& impulse, int peak, int filled, double fs)
    {
        // Samples past filled are padding; counting them would lower the noise average and flatter
        // the ratio.
        const int end = std::min (filled, (int) impulse.size());
        // At 48 kHz this leaves out 2400 samples before the peak and 14400 after it, so the direct
        // sound and its early decay do not count as noise.
        const int lo = peak - (int) (0.05 * fs), hi = peak + (int) (0.3 * fs);
        double sum = 0.0;
        long long count = 0;
        for (int i = 0; i < end; ++i)
        {
            if (i >= lo && i <= hi)
                continue;
            sum += (double) impulse[(size_t) i] * impulse[(size_t) i];
            ++count;
        }
        const double peakValue = std::abs ((double) impulse[(size_t) peak]);
        // A silent response gives minus infinity and so fails any finite threshold. The next check
        // gives plus infinity when nothing but the peak has energy, where the division would fail.
        if (peakValue <= 1e-12)
            return -std::numeric_limits<float>::infinity();
        if (count == 0 || sum <= 0.0)
            return std::numeric_limits<float>::infinity();
        // A peak of 1 over an RMS of 0.01 gives 40 dB.
        return (float) (20.0 * std::log10 (peakValue / std::sqrt (sum / (double) count)));
    }

    // Names the failed side or sides. It expects at least one to be invalid, and finishedStatus
    // returns early when both are valid.
    juce::String sideWords (const Imaging::SideResult& left, const Imaging::SideResult& right)
    {
        if (! left.valid && ! right.valid)
            return korean ("양쪽");
        return ! left.valid ? korean ("왼쪽") : korean ("오른쪽");
    }
}

namespace Imaging
{
    // Builds n points per octave from 20 Hz upwards. With n = 3 it gives 20, 25.2, 31.7 and so on
    // up to about 16255 Hz, as the next step, 20480, is above the limit. A count of 0 or less
    // gives an empty grid.
    std::vector<float> frequencyGrid (int n)
    {
        std::vector<float> grid;
        if (n <= 0)
            return grid;
        for (int k = 0;; ++k)
        {
            const float f = 20.0f * std::pow (2.0f, (float) k / (float) n);
            if (f > 20020.0f)
                break;
            grid.push_back (f);
        }
        return grid;
    }

    SideResult analyseSide (const std::vector<float>& recording, const LogSweep& sweep, double sampleRate,
                            const std::vector<float>& grid, int n)
    {
        SideResult result;
        result.failure = Failure::unusable;
        // Smoothing a result that is still invalid fills its curve with NaN at the grid's length,
        // so every early return below already carries a curve of the right size.
        smooth (result, grid, n);

        if (recording.size() < sweep.sweep.size() || sweep.inverse.empty() || sampleRate <= 0.0)
            return result;

        const auto impulse = SweepDsp::deconvolve (recording, sweep);
        if (! impulse.valid || impulse.impulse.empty())
            return result;

        const auto& imp = impulse.impulse;
        const int sweepLength = std::max ((int) sweep.sweep.size(), 1);
        const int p = impulse.peakIndex;

        // A linear convolution of the two signals has this many samples; beyond it the buffer
        // holds no data.
        const int filled = (int) std::min<size_t> (imp.size(), recording.size() + sweep.inverse.size() - 1);
        // The recording was long enough, but no clear peak rises out of it, so it gets its own
        // failure reason and a more helpful message.
        if (peakToNoiseDb (imp, p, filled, sampleRate) < minimumPeakToNoiseDb)
        {
            result.failure = Failure::noSweep;
            return result;
        }

        // The window runs from 5 ms before the peak to 300 ms after it, cut at the ends of the
        // response. At 48 kHz that is up to 14640 samples.
        const int start = std::max (p - (int) std::floor (0.005 * sampleRate), 0);
        const int end = std::min (p + (int) std::floor (0.3 * sampleRate), (int) imp.size());
        const int len = end - start;
        if (len < 64)
            return result;

        const int order = std::max (1, SweepDsp::fftOrderAtLeast (len));
        const int N = 1 << order;
        // The transform works in place and needs twice its size: N real samples in, interleaved
        // real and imaginary parts out.
        std::vector<float> buffer ((size_t) (2 * N), 0.0f);

        // The first 70 % of the window keeps full weight and the rest falls to zero along a half
        // cosine, so the cut end does not smear the spectrum.
        const int fadeStart = (int) std::floor (0.7 * (double) len);
        const int fadeLength = len - fadeStart;
        for (int j = 0; j < len; ++j)
        {
            const double w = j <= fadeStart ? 1.0
                                            : (std::cos (juce::MathConstants<double>::pi * (j - fadeStart) / std::max (fadeLength, 1)) + 1.0) / 2.0;
            buffer[(size_t) j] = (float) (w * imp[(size_t) (start + j)]);
        }

        cachedFft (order).performRealOnlyForwardTransform (buffer.data(), false);

        // Convolving the sweep with its inverse puts zero delay at index sweepLength - 1. A peak
        // 96 samples later at 48 kHz means 2 ms. The fractional peak position resolves differences
        // smaller than one sample.
        result.arrivalMs = (float) (((double) impulse.peakFine - (sweepLength - 1)) * 1000.0 / sampleRate);
        result.binHz = sampleRate / N;
        result.power.resize ((size_t) (N / 2));
        for (int k = 0; k < N / 2; ++k)
        {
            const float re = buffer[(size_t) (2 * k)], im = buffer[(size_t) (2 * k + 1)];
            result.power[(size_t) k] = re * re + im * im;
        }
        // This must be set before smoothing, since smooth leaves the curve as NaN for an invalid
        // side.
        result.valid = true;
        result.failure = Failure::none;
        smooth (result, grid, n);
        return result;
    }

    // Averages power, not decibels, over a band 1/n octave wide centred on each grid frequency. It
    // reads only the stored spectrum, so a side can be smoothed again with another n without
    // repeating the analysis.
    void smooth (SideResult& side, const std::vector<float>& grid, int n)
    {
        side.smoothedDb.assign (grid.size(), std::numeric_limits<float>::quiet_NaN());
        if (! side.valid || side.power.empty() || side.binHz <= 0.0 || n <= 0)
            return;

        // Half the band in each direction: n = 3 gives a factor of about 1.122, so 1000 Hz
        // averages from 891 to 1122 Hz.
        const double a = std::pow (2.0, 1.0 / (2.0 * n));
        const int B = (int) side.power.size() - 1;
        // Bin 0 is excluded because it holds the constant offset, and the upper end stops at the
        // last stored bin.
        const auto clampBin = [B] (double v) { return v <= 0.0 ? 1 : (int) std::min<double> (std::max (v, 1.0), std::max (B, 1)); };

        for (size_t i = 0; i < grid.size(); ++i)
        {
            const double f = grid[i];
            const int lo = clampBin (std::ceil (f / a / side.binHz));
            const int hi = clampBin (std::floor (f * a / side.binHz));
            // At low frequencies a band can fall between two bins. With bins 2.93 Hz apart and n =
            // 24, 20 Hz spans bins 6.73 to 6.93, so lo is 7 and hi is 6; taking the larger uses
            // bin 7 alone.
            const int last = std::max (lo, hi);
            double sum = 0.0;
            int count = 0;
            for (int k = lo; k <= last && k < (int) side.power.size(); ++k, ++count)
                sum += side.power[(size_t) k];
            // The tiny offset keeps the logarithm finite for zero power, with a floor of -200 dB.
            if (count > 0)
                side.smoothedDb[i] = (float) (10.0 * std::log10 (sum / count + 1e-20));
        }
    }

    ImageVerdict imagePosition (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
    {
        ImageVerdict verdict;
        if (! left.valid || ! right.valid)
        {
            verdict.headline = korean ("측정 전");
            return verdict;
        }

        double sum = 0.0;
        int count = 0;
        for (size_t i = 0; i < grid.size() && i < left.smoothedDb.size() && i < right.smoothedDb.size(); ++i)
        {
            const float f = grid[i], l = left.smoothedDb[i], r = right.smoothedDb[i];
            // Only 100 Hz to 10 kHz counts towards the level difference, and points without data
            // on either side are skipped.
            if (f >= 100.0f && f <= 10000.0f && ! std::isnan (l) && ! std::isnan (r))
            {
                sum += (double) l - (double) r;
                ++count;
            }
        }
        const double c = count > 0 ? sum / count : 0.0;
        const double dt = (double) left.arrivalMs - (double) right.arrivalMs;

        // Negative is left, positive is right. Left louder by 3 dB and earlier by 0.14 ms gives
        // -0.2 - 0.3 = -0.5. Either 0.7 ms or 10 dB alone reaches the end of the scale.
        verdict.position = (float) juce::jlimit (-1.0, 1.0, dt / 0.7 - c / 10.0);
        // Both limits must hold: 0.5 dB with 0.1 ms is not central, although the position is only
        // about 0.09.
        if (std::abs (c) <= 1.0 && std::abs (dt) <= 0.05)
        {
            verdict.headline = korean ("중앙 - 대시보드 정중앙에서 들립니다");
            verdict.colour = 0xff3ddc97;
        }
        else
        {
            verdict.headline = (verdict.position < 0.0f ? korean ("왼쪽") : korean ("오른쪽")) + korean ("으로 치우쳐 있습니다");
            verdict.colour = 0xffff9f43;
        }

        verdict.detail = korean ("레벨차 ") + juce::String (c, 2) + " dB (" + (c >= 0.0 ? korean ("왼쪽이 큼") : korean ("오른쪽이 큼"))
                       + korean (")   ·   ") + korean ("도달차 ") + juce::String (dt, 3) + " ms ("
                       + (dt <= 0.0 ? korean ("왼쪽이 빠름") : korean ("오른쪽이 빠름")) + ")";
        return verdict;
    }

    // Finds runs of neighbouring grid points where the same side is clearly louder, and returns
    // them with the most significant first.
    std::vector<Region> findRegions (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
    {
        std::vector<Region> regions;
        if (! left.valid || ! right.valid)
            return regions;

        const size_t size = std::min ({ grid.size(), left.smoothedDb.size(), right.smoothedDb.size() });
        float maxL = -1e9f, maxR = -1e9f;
        for (size_t i = 0; i < size; ++i)
        {
            if (! std::isnan (left.smoothedDb[i])) maxL = std::max (maxL, left.smoothedDb[i]);
            if (! std::isnan (right.smoothedDb[i])) maxR = std::max (maxR, right.smoothedDb[i]);
        }

        const auto qualifies = [&] (size_t i)
        {
            const float l = left.smoothedDb[i], r = right.smoothedDb[i];
            // A point counts only if each side is within 25 dB of its own maximum, so differences
            // down in the noise or beyond a speaker's range raise no region. The difference must
            // also reach 1.5 dB.
            return ! std::isnan (l) && ! std::isnan (r) && l > maxL - 25.0f && r > maxR - 25.0f && std::abs (l - r) >= 1.5f;
        };
        const auto diff = [&] (size_t i) { return left.smoothedDb[i] - right.smoothedDb[i]; };

        // A region must span a quarter octave. The 0.999 absorbs rounding, so with 12 points per
        // octave a run of four points, exactly three steps, still passes.
        const float quarterOctave = std::pow (2.0f, 0.25f) * 0.999f;
        size_t j = 0;
        while (j < size)
        {
            if (! qualifies (j))
            {
                ++j;
                continue;
            }
            const bool leftLouder = diff (j) > 0.0f;
            size_t k = j;
            int count = 0;
            double sum = 0.0;
            while (k < size && qualifies (k) && (diff (k) > 0.0f) == leftLouder)
            {
                sum += diff (k);
                ++count;
                ++k;
            }
            if (count >= 2 && grid[k - 1] / grid[j] >= quarterOctave)
                regions.push_back ({ grid[j], grid[k - 1], (float) (sum / count), count });
            // The run holds at least point j, so this always moves forward. A point where the
            // louder side flips starts the next run.
            j = k;
        }

        std::stable_sort (regions.begin(), regions.end(), [] (const Region& a, const Region& b)
        {
            // The weight is mean difference times width: 2 dB over 12 points (24) comes before 5
            // dB over 4 points (20). Equal weights stay in ascending frequency.
            return std::abs (a.meanDiffDb) * (float) a.points > std::abs (b.meanDiffDb) * (float) b.points;
        });
        return regions;
    }

    // Precision follows size: 12600 gives "13k", 1260 gives "1.3k", 315 stays "315" and 63 becomes
    // "63.0".
    juce::String regionFrequencyText (float f)
    {
        if (f >= 10000.0f)
            return juce::String (juce::roundToInt (f / 1000.0f)) + "k";
        if (f >= 1000.0f)
            return juce::String (f / 1000.0f, 1) + "k";
        if (f < 100.0f)
            return juce::String (f, 1);
        return juce::String (juce::roundToInt (f));
    }

    juce::String regionTitle (const Region& region)
    {
        return regionFrequencyText (region.loHz) + " - " + regionFrequencyText (region.hiHz);
    }

    // The sign picks the sides and the text shows the magnitude: -3.2 reads as right louder by 3.2
    // dB, so lower the right by that much or raise the left.
    juce::String regionAdvice (const Region& region)
    {
        const auto m = juce::String (std::abs (region.meanDiffDb), 1);
        const bool leftLouder = region.meanDiffDb > 0.0f;
        const auto louder = leftLouder ? korean ("왼쪽") : korean ("오른쪽");
        const auto quieter = leftLouder ? korean ("오른쪽") : korean ("왼쪽");
        return louder + korean ("이 ") + m + korean (" dB 큼  ·  ") + louder + korean ("을 ") + m + korean (" dB 내리거나 ")
             + quieter + korean ("을 ") + korean ("그만큼 올리세요");
    }

    float previewFrequency (const Region& region)
    {
        // The geometric mean is the middle on a logarithmic axis: 500 and 2000 Hz give 1000 Hz,
        // not 1250.
        return std::sqrt (region.loHz * region.hiHz);
    }

    juce::String readoutFrequencyText (float f)
    {
        if (f >= 10000.0f)
            return juce::String (juce::roundToInt (f / 1000.0f)) + " kHz";
        if (f >= 1000.0f)
            return juce::String (f / 1000.0f, 1) + " kHz";
        return juce::String (juce::roundToInt (f)) + " Hz";
    }

    juce::String finishedStatus (const SideResult& left, const SideResult& right)
    {
        if (left.valid && right.valid)
            return korean ("측정 완료");

        // When both sides failed, the left one's reason selects the message and sideWords names
        // both.
        const auto& failed = ! left.valid ? left : right;
        const auto side = sideWords (left, right);
        if (failed.failure == Failure::noOutputs)
            return korean ("측정 실패: ") + side + korean (" 출력 채널이 장치에 없습니다. 출력 선택을 확인하세요.");
        if (failed.failure == Failure::noSweep)
            return korean ("측정 실패: ") + side + korean (" 녹음에 스윕이 없습니다. 스피커 연결과 마이크를 확인하세요.");
        return korean ("측정 실패: ") + side + korean (" 녹음을 분석하지 못했습니다. 다시 측정하세요.");
    }
}
