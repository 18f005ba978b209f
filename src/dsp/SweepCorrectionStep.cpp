/*
 * Divides a sweep's own spectrum out of an impulse, then takes off the curves what the division
 * and window leave of a flat system. sweepDivision supplies the inverse that dividedBySweep
 * applies, and the flat system's impulse that excitationResponse windows for removeExcitation. The
 * transform size, lead and after have to match those used for the measured curves. Both builders
 * keep their latest result behind their own mutex and share it as const, so a caller's copy
 * outlives its replacement.
 */
#include "dsp/SweepCorrectionStep.h"

#include "dsp/CurveHelpers.h"
#include "dsp/FftCache.h"
#include "dsp/SweepDsp.h"
#include "dsp/SweepWindowStep.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace SweepSteps
{
    SweepKey::SweepKey (const LogSweep& sweep, int n)
        : sampleRate (sweep.sampleRate), startHz (sweep.startHz), endHz (sweep.endHz), sweepLength (sweep.sweep.size()), transformSize (n)
    {
    }

    bool SweepKey::operator== (const SweepKey& other) const
    {
        // The samples are not compared: sweeps alike in rate, corners and length share one result.
        return sampleRate == other.sampleRate && startHz == other.startHz && endHz == other.endHz
            && sweepLength == other.sweepLength && transformSize == other.transformSize;
    }

    std::shared_ptr<const SweepDivision> sweepDivision (const LogSweep& sweep, int n)
    {
        // Every measurement of a session uses one sweep: the last one made is kept.
        static std::mutex lock;
        static std::shared_ptr<const SweepDivision> last;
        // Held while building too, so a second caller waits and then finds the result instead of
        // computing it again.
        const std::lock_guard<std::mutex> guard (lock);
        if (last != nullptr && last->key == SweepKey (sweep, n))
            return last;
        const auto own = SweepDsp::deconvolve (sweep.sweep, sweep);
        // An impulse longer than n would fold onto itself in the rotation below. A failure leaves
        // the kept result in place.
        if (! own.valid || n < 2 || (int) own.impulse.size() > n)
            return nullptr;
        const int peak = (int) sweep.sweep.size() - 1;
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        // Rotates the peak to index 0, so that dividing by this spectrum does not shift an
        // arrival. The second modulo is for negative remainders: with n 8 and peak 3, j 1 goes to
        // 6.
        for (int j = 0; j < (int) own.impulse.size(); ++j)
            buffer[(size_t) (((j - peak) % n + n) % n)] = own.impulse[(size_t) j];
        const auto& fft = cachedFft (transformOrder (n));
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        const int bins = n / 2 + 1;
        double largest = 0.0;
        for (int k = 0; k < bins; ++k)
            largest = std::max (largest, (double) buffer[2 * (size_t) k] * buffer[2 * (size_t) k] + (double) buffer[2 * (size_t) k + 1] * buffer[2 * (size_t) k + 1]);
        // Below -40 dB of its largest the sweep has hardly played: there the division fades
        // out instead of lifting the noise.
        const double floorPower = 1.0e-4 * largest;
        auto made = std::make_shared<SweepDivision>();
        made->key = SweepKey (sweep, n);
        made->inverse.assign (2 * (size_t) bins, 0.0f);
        std::vector<float> flat (2 * (size_t) n, 0.0f);
        for (int k = 0; k < bins; ++k)
        {
            const double re = buffer[2 * (size_t) k], im = buffer[2 * (size_t) k + 1], p = re * re + im * im;
            // The conjugate over power plus floor: a strong bin is inverted almost exactly, while
            // one whose power equals the floor comes out at half.
            made->inverse[2 * (size_t) k] = (float) (re / (p + floorPower));
            made->inverse[2 * (size_t) k + 1] = (float) (-im / (p + floorPower));
            // Real and without phase, so the impulse is symmetric about index 0 and its negative
            // times lie at the end of the buffer.
            flat[2 * (size_t) k] = (float) (p / (p + floorPower));
        }
        fft.performRealOnlyInverseTransform (flat.data());
        flat.resize ((size_t) n);
        made->flat = std::move (flat);
        last = made;
        return last;
    }

    std::vector<float> dividedBySweep (const std::vector<float>& h, const SweepDivision& division)
    {
        const int n = division.key.transformSize;
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        // Samples of h past n are dropped; a shorter h is padded with zeros.
        std::copy (h.begin(), h.begin() + std::min ((int) h.size(), n), buffer.begin());
        const auto& fft = cachedFft (transformOrder (n));
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        // The real inverse transform reads just the bins up to n / 2, so the mirrored half can
        // stay undivided.
        for (int k = 0; k <= n / 2; ++k)
        {
            const float re = buffer[2 * (size_t) k], im = buffer[2 * (size_t) k + 1];
            const float wr = division.inverse[2 * (size_t) k], wi = division.inverse[2 * (size_t) k + 1];
            buffer[2 * (size_t) k] = re * wr - im * wi;
            buffer[2 * (size_t) k + 1] = re * wi + im * wr;
        }
        fft.performRealOnlyInverseTransform (buffer.data());
        buffer.resize ((size_t) n);
        return buffer;
    }

    std::shared_ptr<const ExcitationResponse> excitationResponse (const LogSweep& sweep, int n, int lead, int after)
    {
        // Every measurement of a session uses one sweep: the last one made is kept.
        static std::mutex lock;
        static std::shared_ptr<const ExcitationResponse> last;
        const std::lock_guard<std::mutex> guard (lock);
        if (last != nullptr && last->key == SweepKey (sweep, n) && last->lead == lead && last->after == after)
            return last;

        const double fs = std::isfinite (sweep.sampleRate) && sweep.sampleRate > 0.0 ? sweep.sampleRate : 48000.0;
        if (! (sweep.startHz > 0.0 && sweep.endHz > sweep.startHz && sweep.endHz <= fs * 0.5))
            return nullptr;
        // Takes the division's lock while holding this one; taking them in the opposite order
        // elsewhere could deadlock.
        const auto division = sweepDivision (sweep, n);
        if (division == nullptr || lead + after > n || after <= 0)
            return nullptr;
        std::vector<float> stretch;
        // Negative times are read from the buffer's end: with n 8, j -2 reads index 6.
        for (int j = -lead; j < after; ++j)
            stretch.push_back (division->flat[(size_t) ((j + n) % n)]);
        std::vector<float> magnitude, phase;
        windowedSpectrum (stretch, n, fs, magnitude, phase);
        // The peak lies lead samples into the stretch, and the phase is referred to it: 240
        // samples at 48000 are 5 ms.
        addDelayPhase (phase, fs, (double) lead * 1000.0 / fs);

        auto made = std::make_shared<ExcitationResponse>();
        made->key = SweepKey (sweep, n);
        made->lead = lead;
        made->after = after;
        const double binHz = fs / (double) n;
        // At 48000 and n 65536 a bin is about 0.73 Hz wide, so 1 kHz falls on bin 1365.
        const auto reference = (size_t) juce::jlimit (0, n / 2, (int) std::lround (1000.0 / binHz));
        const float atReference = magnitude[reference];
        made->firstBin = (size_t) std::ceil (sweep.startHz / binHz);
        const auto lastBin = std::min ((size_t) std::floor (sweep.endHz / binHz), magnitude.size() - 1);
        for (size_t k = made->firstBin; k <= lastBin; ++k)
        {
            const float db = magnitude[k] - atReference;
            const bool excited = db > -20.0f;
            // A weakly excited bin stores zero, which leaves the measurement there uncorrected,
            // and keeps entry i at bin firstBin + i.
            made->magDb.push_back (excited ? db : 0.0f);
            made->phaseDeg.push_back (excited ? phase[k] : 0.0f);
        }
        last = made;
        return last;
    }

    void removeExcitation (std::vector<float>& magnitude, std::vector<float>& phase, const LogSweep& sweep, int n, int lead, int after)
    {
        // Without a response both curves stay as they were. The bound checks magnitude alone, so
        // phase must be at least as long.
        if (const auto own = excitationResponse (sweep, n, lead, after))
            for (size_t i = 0; i < own->magDb.size() && own->firstBin + i < magnitude.size(); ++i)
            {
                magnitude[own->firstBin + i] -= own->magDb[i];
                phase[own->firstBin + i] = wrapDegrees (phase[own->firstBin + i] - own->phaseDeg[i]);
            }
    }

    float wrapDegrees (float degrees)
    {
        // fmod keeps the sign of its input, hence the two cases: 190 gives -170, -190 gives 170,
        // and 180 itself becomes -180.
        const float wrapped = std::fmod (degrees + 180.0f, 360.0f);
        return wrapped < 0.0f ? wrapped + 180.0f : wrapped - 180.0f;
    }
}
