#include "dsp/SweepPolarityStep.h"

#include "dsp/SweepDsp.h"
#include "dsp/SweepWindowStep.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SweepSteps
{
    namespace
    {
        /** The most of a band's own opposite lobe that the peak's polarity allows for. */
        constexpr float ownLobeAllowance = 0.2f;

        /** The peak and the swings beside it are read at this many points a sample, each
            from this many samples either side (a Hann-windowed sinc). */
        constexpr int subSteps = 4;
        constexpr int interpolationTaps = 8;
    }

    PolarityReading polarityAtPeak (const std::vector<float>& h, int w, int zeroDelay, double fs,
                                    float bandLowHz, float bandHighHz, bool positive, bool found)
    {
        // The polarity is the arrival's; samples of the other sign near the peak make it less
        // certain: a second arrival, or noise as loud as the peak. A band-limited driver rings
        // to the other sign on its own (a tweeter's lobe after the peak is half of it), so
        // only what exceeds its band's own lobe counts; that allowance stays below the
        // threshold, so two equal arrivals of opposite sign still read uncertain. Noise
        // reaches about four times its RMS near any peak: the RMS comes from before the
        // sweep's zero time, where nothing can have arrived yet. All of it is read in the
        // driver's band as the arrival search sees it: a subwoofer's peak stands far clearer
        // of the noise in its own band than in the whole one. And the peak must beat the
        // other sign's largest swing by more than the noise could move the two apart (twice
        // its RMS, half its reach), or the sign is a toss-up.
        const int v = (int) h.size();
        const int lookFrom = std::max (0, w - samplesIn (0.001, fs));
        const int lookTo = std::min (w + samplesIn (0.002, fs), v);
        const int quietFirst = std::max (0, zeroDelay - samplesIn (0.045, fs));
        const int quietEnd = std::max (0, zeroDelay - samplesIn (0.001, fs));
        const int viewFirst = std::min (quietFirst, lookFrom);
        const auto view = SweepDsp::driverBandStretch (h, viewFirst, lookTo - 1, fs, bandLowHz, bandHighHz);
        float s = 0.0f, opposite = 0.0f, noiseReach = 0.0f;
        if ((int) view.size() == lookTo - viewFirst)
        {
            const auto at = [&view, viewFirst] (int i) { return view[(size_t) (i - viewFirst)]; };
            // Read between the samples too: a band reaching towards half the sample rate,
            // delayed by half a sample (a delay typed in the DSP), shows its peak as two
            // samples each well under it, with the band's ringing beside them as large; the
            // sign is the sound's, not the sample grid's.
            const auto between = [&] (int i, int step)
            {
                if (step == 0)
                    return at (i);
                const double t = (double) step / (double) subSteps;
                double sum = 0.0;
                for (int k = -interpolationTaps + 1; k <= interpolationTaps; ++k)
                {
                    const int j = i + k;
                    if (j < viewFirst || j >= lookTo)
                        continue;
                    const double x = t - (double) k;
                    const double sinc = std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                    const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / (double) interpolationTaps);
                    sum += (double) at (j) * sinc * window;
                }
                return (float) sum;
            };
            s = positive ? at (w) : -at (w);
            for (int i = std::max (lookFrom, w - 1); i <= std::min (w, lookTo - 2); ++i)
                for (int step = 1; step < subSteps; ++step)
                    s = std::max (s, positive ? between (i, step) : -between (i, step));
            int oppositeAt = w;
            for (int i = lookFrom; i < lookTo; ++i)
                for (int step = 0; step < (i + 1 < lookTo ? subSteps : 1); ++step)
                    if (const float value = between (i, step); (value > 0.0f) != positive && std::abs (value) > opposite)
                    {
                        opposite = std::abs (value);
                        oppositeAt = i;
                    }
            // The sample grid chose the lobe beside the peak: read between the samples, the
            // peak is of the other sign.
            if (opposite > s && std::abs (oppositeAt - w) <= 2)
            {
                positive = ! positive;
                std::swap (s, opposite);
            }
            double noiseEnergy = 0.0;
            for (int i = quietFirst; i < quietEnd; ++i)
                noiseEnergy += (double) at (i) * at (i);
            if (quietEnd > quietFirst)
                noiseReach = 4.0f * (float) std::sqrt (noiseEnergy / (quietEnd - quietFirst));
        }
        const float ownLobe = std::min (SweepDsp::bandOppositeLobe (fs, bandLowHz, bandHighHz), ownLobeAllowance);
        const float against = std::max (std::max (0.0f, opposite - ownLobe * s), noiseReach);

        PolarityReading reading;
        reading.positive = positive;
        reading.peak = s;
        reading.noiseReach = noiseReach;
        if (s > 1.0e-12f && found)
        {
            const float margin = noiseReach > 0.0f ? 0.5f * (s - opposite) / noiseReach : 1.0f;
            reading.certainty = juce::jlimit (0.0f, 1.0f, std::min (1.0f - against / s, margin));
        }
        return reading;
    }
}
