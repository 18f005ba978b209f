/*
 * Predicts the dB curve of crossover settings from formulas, without running audio. Each filter is
 * reduced to a few constants when constructed, then evaluated at one frequency per call.
 * predictXoverResponse builds the filters once and adds their dB values at each bin, while
 * filterDb and bandDb build a filter for every call and so cost more in a loop.
 */
#include "dsp/XoverResponse.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace XoverResponse
{
namespace
{
    /** The engine plays its corners within 1 Hz ... 0.98 × Nyquist. */
    float playedHz (float hz, double sampleRate)
    {
        // std::clamp needs its lower bound not to exceed the upper, so the top is held at 1 Hz or
        // more even for a rate of 0. At 48000 Hz it is 23520 Hz.
        const float top = std::max (1.0f, (float) (sampleRate * 0.5) * 0.98f);
        return std::clamp (hz, 1.0f, top);
    }

    // The engine raises a band's Q to this before designing it.
    constexpr float minPlayedQ = 0.05f;

    /** One high- or low-pass cascade, designed once and evaluated at many frequencies. */
    struct Cascade
    {
        Cascade (float cornerHz, int slope, int type, bool isHighPass, double sampleRate)
            : on (cornerHz > 0.0f), highPass (isHighPass)
        {
            if (! on)
                return;
            fc = playedHz (cornerHz, sampleRate);
            const int order = FilterDesign::cascadeOrder (slope);
            sections = std::min (order / 2, FilterDesign::maxCascadeSections);
            // The power formula needs only 1/Q²: a Q of 0.7071 stores 2.
            for (int j = 0; j < sections; ++j)
                invQ2[j] = 1.0 / std::pow ((double) FilterDesign::cascadeSectionQ (type, j, order), 2.0);
            // An odd order leaves one pole over: order 3 gives one second-order section plus this
            // one, provided the section limit is not yet reached.
            firstOrder = order % 2 == 1 && sections < FilterDesign::maxCascadeSections;
        }

        float db (float hz) const
        {
            if (! on)
                return 0.0f;
            const double r = (double) hz / fc;
            const double v = r * r;

            // The sections' power ratios multiplied in double (four steep sections far into
            // the stop band go below the float range), one logarithm for the whole cascade.
            double power = 1.0;
            // With v = 1 at the corner and 1/Q² = 2, a section's power is 1/2, or -3.01 dB. The
            // floor keeps the divisor above zero.
            for (int j = 0; j < sections; ++j)
                power *= (highPass ? v * v : 1.0) / std::max (1.0e-20, (1.0 - v) * (1.0 - v) + v * invQ2[j]);
            if (firstOrder)
                power *= (highPass ? v : 1.0) / (v + 1.0);
            return (float) (10.0 * std::log10 (power));
        }

        bool on, highPass;
        float fc = 1.0f;
        int sections = 0;
        bool firstOrder = false;
        double invQ2[FilterDesign::maxCascadeSections] {};
    };

    /** One peaking band: the analogue prototype of the cookbook section the engine plays. */
    struct Peak
    {
        Peak (const PeqBand& band, double sampleRate)
            : gainDb (band.gainDb),
              on (std::isfinite (band.gainDb) && std::abs (band.gainDb) >= FilterDesign::identityBelowDb)
        {
            if (! on)
                return;  // the engine passes such a band unchanged
            centre = playedHz (band.hz, sampleRate);
            q = band.q >= minPlayedQ ? band.q : minPlayedQ;  // NaN too
            // The square root of the linear gain: +6 dB gives about 1.41.
            a = std::pow (10.0f, band.gainDb / 40.0f);
        }

        float db (float hz) const
        {
            if (! on)
                return 0.0f;
            const float o = hz / centre;
            const float u = o * o - 1.0f;
            const float x = o / (a * q);
            const float d = x * x + u * u;
            // Both terms vanish only at the centre of an extremely narrow band; the gain is the
            // limit there, and returning it avoids 0/0.
            if (d < 1.0e-12f)
                return gainDb;
            const float y = a * o / q;
            // At the centre u is 0 and the ratio is a to the fourth power, which is exactly
            // gainDb.
            return 10.0f * std::log10 ((u * u + y * y) / d);
        }

        float gainDb;
        bool on;
        float centre = 1000.0f, q = 1.0f, a = 1.0f;
    };
}

std::vector<float> binFrequencies (double sampleRate)
{
    std::vector<float> f ((size_t) numBins);
    const auto df = (float) (sampleRate / fftSize);
    for (int j = 0; j < numBins; ++j)
        f[(size_t) j] = (float) j * df;
    return f;
}

float filterDb (float hz, float cornerHz, int slope, int type, bool highPass, double sampleRate)
{
    return Cascade (cornerHz, slope, type, highPass, sampleRate).db (hz);
}

float bandDb (float hz, const PeqBand& band, double sampleRate)
{
    return Peak (band, sampleRate).db (hz);
}
}

std::vector<float> predictXoverResponse (const XoverSettings& s, double sampleRate)
{
    using namespace XoverResponse;
    const Cascade hp (s.hpfHz, s.hpfSlope, s.hpfType, true, sampleRate);
    const Cascade lp (s.lpfHz, s.lpfSlope, s.lpfType, false, sampleRate);
    std::vector<Peak> peaks;
    for (const auto& band : s.peqs)
        if (Peak p (band, sampleRate); p.on)
            peaks.push_back (p);

    const auto freqs = binFrequencies (sampleRate);
    std::vector<float> db (freqs.size(), 0.0f);
    // Bin 0 is skipped because a high-pass has zero power at 0 Hz, whose logarithm is minus
    // infinity.
    for (size_t i = 1; i < freqs.size(); ++i)
    {
        const float f = freqs[i];
        float v = hp.db (f) + lp.db (f);
        for (const auto& p : peaks)
            v += p.db (f);
        db[i] = v;
    }
    return db;
}
