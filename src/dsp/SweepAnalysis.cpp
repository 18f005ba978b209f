#include "dsp/SweepAnalysis.h"
#include "model/DisplayNumbers.h"

#include "dsp/ArrivalUncertainty.h"
#include "dsp/Biquad.h"
#include "dsp/CurveHelpers.h"
#include "dsp/FftCache.h"
#include "dsp/SpectrumSmoothing.h"
#include "dsp/SweepDsp.h"
#include "model/MicCalibration.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <memory>
#include <mutex>
#include <sstream>

namespace
{
    int samplesIn (double seconds, double sampleRate) { return (int) (seconds * sampleRate); }

    int orderOf (int size)
    {
        int order = 0;
        while ((1 << order) < size)
            ++order;
        return order;
    }

    /** Magnitude (dB) and phase (degrees, about the window's start) of an impulse window
        on the bins of a transform of @p n, the window's edges faded as the analysis has
        always faded them: in over at most 5 ms, out over a quarter of at most 250 ms. */
    void windowedSpectrum (const std::vector<float>& ir, int n, double fs, std::vector<float>& magnitude, std::vector<float>& phase)
    {
        const int length = (int) ir.size();
        const int before = samplesIn (0.005, fs), after = samplesIn (0.25, fs);

        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        const int used = std::min (length, n);
        std::copy (ir.begin(), ir.begin() + used, buffer.begin());

        // Half-cosine fades keep the window's edges from ringing across the spectrum.
        const int fadeIn = std::min (length / 8, before);
        for (int j = 0; j < fadeIn && j < used; ++j)
            buffer[(size_t) j] *= (1.0f - std::cos (juce::MathConstants<float>::pi * (float) j / (float) fadeIn)) / 2.0f;
        const int fadeOut = std::min (length / 4, after / 4);
        for (int j = 0; j < fadeOut; ++j)
        {
            const int i = length - fadeOut + j;
            if (i < used)
                buffer[(size_t) i] *= (std::cos (juce::MathConstants<float>::pi * (float) j / (float) fadeOut) + 1.0f) / 2.0f;
        }

        cachedFft (orderOf (n)).performRealOnlyForwardTransform (buffer.data(), true);

        const int bins = n / 2 + 1;
        magnitude.resize ((size_t) bins);
        phase.resize ((size_t) bins);
        constexpr double toDegrees = 180.0 / juce::MathConstants<double>::pi;
        for (int k = 0; k < bins; ++k)
        {
            const float re = buffer[2 * (size_t) k], im = buffer[2 * (size_t) k + 1];
            magnitude[(size_t) k] = 20.0f * std::log10 (std::sqrt (re * re + im * im) + 1.0e-10f);
            phase[(size_t) k] = (float) (std::atan2 ((double) im, (double) re) * toDegrees);
        }
    }

    /** How far the noise can move each third-octave band (isoThirdOctaveCentres) of the
        response read from @p ir through windowedSpectrum, in dB: @p density is the noise in
        the impulse (SweepDsp::noiseDensityThroughInverse), @p scale what ir was divided by.
        Within a band the noise adds its power to the response's and beats with it over as
        many independent values as the window's noise bandwidth fits into the band: the
        band's level reads high by 10·log10(1 + N/S) and scatters by 4.34·√((2N/S + (N/S)²)/K)
        dB. The allowance is that bias plus three times the scatter. The noise is read over an
        octave around each band, where a short stretch of it still holds a few values. */
    std::vector<float> bandNoiseDoubtDb (const std::vector<float>& ir, int n, double fs, double scale,
                                         const std::vector<double>& density)
    {
        if (density.size() < 2 || ir.size() < 16 || ! (scale > 0.0) || n < 2)
            return {};

        std::vector<float> magnitude, phase, window, unused;
        windowedSpectrum (ir, n, fs, magnitude, phase);
        windowedSpectrum (std::vector<float> (ir.size(), 1.0f), n, fs, window, unused);

        // The window's sum and energy (Parseval over the whole transform) give its noise bandwidth.
        const auto power = [] (float db) { return std::pow (10.0, (double) db / 10.0); };
        const double sum = std::sqrt (power (window.front()));
        double energy = 0.0;
        for (size_t k = 0; k < window.size(); ++k)
            energy += (k == 0 || k + 1 == window.size() ? 1.0 : 2.0) * power (window[k]);
        energy /= (double) n;
        if (! (sum > 0.0) || ! (energy > 0.0))
            return {};
        const double noiseBandwidthHz = fs * energy / (sum * sum);

        const double binHz = fs / n, densityHz = fs / (2.0 * (double) (density.size() - 1));
        std::vector<float> doubt;
        for (float centre : isoThirdOctaveCentres())
        {
            const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = std::min (centre * std::pow (2.0, 1.0 / 6.0), 0.5 * fs);
            double signal = 0.0;
            int bins = 0;
            for (auto k = (size_t) std::max (1.0, std::ceil (lo / binHz)); k < magnitude.size() && (double) k * binHz <= hi; ++k, ++bins)
                signal += power (magnitude[k]);

            double noise = 0.0;
            int values = 0;
            for (auto j = (size_t) std::max (1.0, std::floor (centre / std::sqrt (2.0) / densityHz));
                 j < density.size() && (double) j * densityHz <= centre * std::sqrt (2.0); ++j, ++values)
                noise += density[j];
            if (bins == 0 || values == 0 || ! (lo < hi))
            {
                doubt.push_back (0.0f);
                continue;
            }
            noise = noise / values * energy / (scale * scale) * bins;

            const double ratio = noise / std::max (signal, 1.0e-300);
            const double independent = std::max (1.0, (hi - lo) / noiseBandwidthHz);
            const double scatter = 10.0 / std::log (10.0) * std::sqrt ((2.0 * ratio + ratio * ratio) / independent);
            const double allowance = 10.0 * std::log10 (1.0 + ratio) + 3.0 * scatter;
            doubt.push_back ((float) juce::jlimit (0.0, 60.0, std::isfinite (allowance) ? allowance : 60.0));
        }
        // A fraction of a second of noise reads the bottom bands loosely (a few values each,
        // which can fall low by chance): each band allows at least what its neighbours do.
        auto widened = doubt;
        for (size_t i = 0; i < doubt.size(); ++i)
            for (size_t j = i > 0 ? i - 1 : 0; j <= i + 1 && j < doubt.size(); ++j)
                widened[i] = std::max (widened[i], doubt[j]);
        return widened;
    }

    /** Where the arrival at @p w starts to rise: going back from 1 ms before it in steps
        of 2 ms while each step still reaches 5 % of the peak, at most 30 ms and not before
        @p earliest. @p w itself when it rises within that first millisecond (a tweeter's). */
    int risingFrom (const std::vector<float>& h, int w, int earliest, double fs)
    {
        const int n = (int) h.size(), step = std::max (1, samplesIn (0.002, fs));
        if (w < 0 || w >= n)
            return w;
        const auto largest = [&h] (int from, int to)
        {
            float m = 0.0f;
            for (int i = std::max (0, from); i < to; ++i)
                m = std::max (m, std::abs (h[(size_t) i]));
            return m;
        };
        const float threshold = 0.05f * largest (w - step, std::min (n, w + step));
        const int limit = std::max (earliest, w - samplesIn (0.03, fs));
        const int first = w - samplesIn (0.001, fs);
        int onset = first;
        while (onset - step >= limit && largest (onset - step, onset) >= threshold)
            onset -= step;
        return onset < first ? onset : w;
    }

    float wrapDegrees (float degrees)
    {
        const float wrapped = std::fmod (degrees + 180.0f, 360.0f);
        return wrapped < 0.0f ? wrapped + 180.0f : wrapped - 180.0f;
    }

    /** What dividing an impulse by the sweep's own takes: the inverse of the spectrum of the
        impulse a sweep gives a flat system (about its peak, on a transform of @p n), faded
        out where the sweep hardly played, and a flat system's impulse after that division
        (peak at sample 0, circular). */
    /** What a cached result of the played sweep was made for: the sweep and a transform size. */
    struct SweepKey
    {
        double sampleRate = 0.0, startHz = 0.0, endHz = 0.0;
        size_t sweepLength = 0;
        int transformSize = 0;

        SweepKey() = default;
        SweepKey (const LogSweep& sweep, int n)
            : sampleRate (sweep.sampleRate), startHz (sweep.startHz), endHz (sweep.endHz), sweepLength (sweep.sweep.size()), transformSize (n)
        {
        }

        bool operator== (const SweepKey& other) const
        {
            return sampleRate == other.sampleRate && startHz == other.startHz && endHz == other.endHz
                && sweepLength == other.sweepLength && transformSize == other.transformSize;
        }
    };

    struct SweepDivision
    {
        SweepKey key;
        std::vector<float> inverse;     // n / 2 + 1 complex bins, interleaved
        std::vector<float> flat;        // n samples
    };

    std::shared_ptr<const SweepDivision> sweepDivision (const LogSweep& sweep, int n)
    {
        // Every measurement of a session uses one sweep: the last one made is kept.
        static std::mutex lock;
        static std::shared_ptr<const SweepDivision> last;
        const std::lock_guard<std::mutex> guard (lock);
        if (last != nullptr && last->key == SweepKey (sweep, n))
            return last;
        const auto own = SweepDsp::deconvolve (sweep.sweep, sweep);
        if (! own.valid || n < 2 || (int) own.impulse.size() > n)
            return nullptr;
        const int peak = (int) sweep.sweep.size() - 1;
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        for (int j = 0; j < (int) own.impulse.size(); ++j)
            buffer[(size_t) (((j - peak) % n + n) % n)] = own.impulse[(size_t) j];
        const auto& fft = cachedFft (orderOf (n));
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
            made->inverse[2 * (size_t) k] = (float) (re / (p + floorPower));
            made->inverse[2 * (size_t) k + 1] = (float) (-im / (p + floorPower));
            flat[2 * (size_t) k] = (float) (p / (p + floorPower));
        }
        fft.performRealOnlyInverseTransform (flat.data());
        flat.resize ((size_t) n);
        made->flat = std::move (flat);
        last = made;
        return last;
    }

    /** @p h (a transform's whole length) divided by the sweep's own impulse: a flat system's
        becomes a single spike, with no ring at the sweep's ends for a window to cut. */
    std::vector<float> dividedBySweep (const std::vector<float>& h, const SweepDivision& division)
    {
        const int n = division.key.transformSize;
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        std::copy (h.begin(), h.begin() + std::min ((int) h.size(), n), buffer.begin());
        const auto& fft = cachedFft (orderOf (n));
        fft.performRealOnlyForwardTransform (buffer.data(), true);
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

    /** What a sweep gives a flat system, windowed as a measurement's response is (opened
        @p lead samples before its peak, closed @p after samples past it), on the bins of a
        transform of @p n between its start and end frequencies (beyond them, and where a
        flat system reads 20 dB or more down, nothing is taken out): dB against its 1 kHz
        bin, phase about its own peak. */
    struct ExcitationResponse
    {
        SweepKey key;
        int lead = 0, after = 0;
        size_t firstBin = 0;
        std::vector<float> magDb, phaseDeg;
    };

    std::shared_ptr<const ExcitationResponse> excitationResponse (const LogSweep& sweep, int n, int lead, int after)
    {
        // Every measurement of a session uses one sweep: the last one made is kept.
        static std::mutex lock;
        static std::shared_ptr<const ExcitationResponse> last;
        const std::lock_guard<std::mutex> guard (lock);
        if (last != nullptr && last->key == SweepKey (sweep, n) && last->lead == lead && last->after == after)
            return last;

        const double fs = SweepAnalysis::normalisedSampleRate (sweep.sampleRate);
        if (! (sweep.startHz > 0.0 && sweep.endHz > sweep.startHz && sweep.endHz <= fs * 0.5))
            return nullptr;
        const auto division = sweepDivision (sweep, n);
        if (division == nullptr || lead + after > n || after <= 0)
            return nullptr;
        std::vector<float> stretch;
        for (int j = -lead; j < after; ++j)
            stretch.push_back (division->flat[(size_t) ((j + n) % n)]);
        std::vector<float> magnitude, phase;
        windowedSpectrum (stretch, n, fs, magnitude, phase);
        addDelayPhase (phase, fs, (double) lead * 1000.0 / fs);

        auto made = std::make_shared<ExcitationResponse>();
        made->key = SweepKey (sweep, n);
        made->lead = lead;
        made->after = after;
        const double binHz = fs / (double) n;
        const auto reference = (size_t) juce::jlimit (0, n / 2, (int) std::lround (1000.0 / binHz));
        const float atReference = magnitude[reference];
        made->firstBin = (size_t) std::ceil (sweep.startHz / binHz);
        const auto lastBin = std::min ((size_t) std::floor (sweep.endHz / binHz), magnitude.size() - 1);
        for (size_t k = made->firstBin; k <= lastBin; ++k)
        {
            const float db = magnitude[k] - atReference;
            const bool excited = db > -20.0f;
            made->magDb.push_back (excited ? db : 0.0f);
            made->phaseDeg.push_back (excited ? phase[k] : 0.0f);
        }
        last = made;
        return last;
    }

    /** How long before its peak the window the response is read from opens. Divided by the
        sweep's own impulse, a flat system's is a spike, but the division fades out below
        the sweep's start, and the ring of that edge still reaches tens of milliseconds
        before the peak (more the longer the sweep: with the 5 ms the arrival's window
        opens before its rise, high-passes read 0.3 to 0.5 dB high at 25 to 100 Hz through
        a 5 s sweep). Nothing arrives before the sound does, so a longer lead takes in no
        reflection; it stays well clear of the second harmonic, which an exponential sweep
        puts L ln 2 before the peak (50 ms for a 0.5 s sweep), so a driver's distortion is
        not read as its response. */
    int responseLead (const LogSweep& sweep, double fs)
    {
        const double rate = std::log (sweep.endHz / sweep.startHz);
        const double secondHarmonic = rate > 0.0 ? sweep.durationSec / rate * std::log (2.0) : 0.0;
        return samplesIn (std::min (0.125, 0.5 * secondHarmonic), fs);
    }
}

namespace SweepAnalysis
{
    double normalisedSampleRate (double sampleRate) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    }

    bool loopbackApplies (const LatencySource& source, double sampleRate) noexcept
    {
        return source.loopbackCalibrated && std::abs (source.loopbackSampleRate - sampleRate) < 0.5
            && source.loopbackDeviceName == source.currentDeviceName;
    }

    float latencyMs (const LatencySource& source, double sampleRate) noexcept
    {
        if (loopbackApplies (source, sampleRate))
            return source.loopbackLatencyMs;
        return (float) ((double) (source.inputLatencySamples + source.outputLatencySamples) * 1000.0
                        / normalisedSampleRate (sampleRate));
    }

    DriverBandHz driverBandHz (int driverType) noexcept
    {
        switch (driverType)
        {
            case 0:  return { 1000.0f, 20000.0f };
            case 1:  return { 150.0f, 8000.0f };
            case 2:  return { 50.0f, 4000.0f };
            case 3:  return { 30.0f, 2000.0f };
            case 4:  return { 20.0f, 200.0f };
            default: return {};
        }
    }

    namespace
    {
        /** The most of a band's own opposite lobe that the peak's polarity allows for. */
        constexpr float ownLobeAllowance = 0.2f;

        /** A reading against the crossover's shape at least this sure fits that shape. */
        constexpr float sureShape = 0.5f;

        /** How much further down an octave past a crossover's corner than an octave inside
            it the response must be to show that crossover. */
        constexpr double crossoverShownDb = 15.0;
    }

    bool crossoverInResponse (const SweepChannelDetail& d, const ChannelTarget::Band& crossover)
    {
        const auto& mag = d.rawMagDb;
        if (mag.size() < 2 || ! (d.sampleRate > 0.0))
            return false;
        const double binHz = d.sampleRate / (2.0 * (double) (mag.size() - 1));
        // Power average over a third of an octave around @p hz; NaN outside the sweep's range.
        const auto levelAt = [&] (double hz)
        {
            if (! (hz >= 20.0 && hz <= std::min (20000.0, 0.45 * d.sampleRate)))
                return std::numeric_limits<double>::quiet_NaN();
            const auto lo = (size_t) std::max (1.0, std::floor (hz / 1.12 / binHz));
            const auto hi = std::min (mag.size() - 1, (size_t) std::ceil (hz * 1.12 / binHz));
            double power = 0.0;
            int count = 0;
            for (size_t k = lo; k <= hi; ++k, ++count)
                power += std::pow (10.0, mag[k] / 10.0);
            return count > 0 ? 10.0 * std::log10 (power / count + 1.0e-30) : std::numeric_limits<double>::quiet_NaN();
        };
        // An octave past a corner a crossover is down more than its driver alone gets there
        // (24 dB for 24 dB/oct against a few dB): each side that can be read must show it.
        int read = 0;
        const auto shows = [&] (double outsideHz, double insideHz)
        {
            const double outside = levelAt (outsideHz), inside = levelAt (insideHz);
            if (! std::isfinite (outside) || ! std::isfinite (inside))
                return true;
            ++read;
            return inside - outside >= crossoverShownDb;
        };
        bool shown = true;
        if (crossover.hpHz > 0.0f && std::isfinite (crossover.hpHz))
            shown = shows (0.5 * crossover.hpHz, 2.0 * crossover.hpHz) && shown;
        if (crossover.lpHz > 0.0f && std::isfinite (crossover.lpHz))
            shown = shows (2.0 * crossover.lpHz, 0.5 * crossover.lpHz) && shown;
        return shown && read > 0;
    }

    void setCrossover (Input& input, const ChannelTarget::Band& crossover)
    {
        input.crossover = crossover;
        if (crossover.hpHz > 0.0f && std::isfinite (crossover.hpHz))
            input.band.lowHz = crossover.hpHz;
        if (crossover.lpHz > 0.0f && std::isfinite (crossover.lpHz))
            input.band.highHz = crossover.lpHz;
    }

    Result analyse (const Input& input)
    {
        Result result;
        result.clipped = input.clipped;
        if (input.sweep == nullptr)
            return result;

        const auto& sweep = *input.sweep;
        const auto& x = input.recording;
        const double fs = normalisedSampleRate (sweep.sampleRate);
        const int preRoll = std::max (0, input.preRollSamples);
        if (x.size() < (size_t) preRoll + sweep.sweep.size())
            return result;

        const auto impulse = SweepDsp::deconvolve (x, sweep);
        if (! impulse.valid)
            return result;

        const auto& h = impulse.impulse;
        const int v = (int) h.size();
        const int sweepEnd = std::max (0, (int) sweep.sweep.size() - 1);

        // Sound cannot leave before the sweep starts; it arrives soon after the interface's
        // latency, and before the recording ends. Searching further only gives the
        // background noise a chance to win.
        const int zeroDelay = sweepEnd + preRoll;
        const double latencySec = std::max (0.0, (double) latencyMs (input.latency, fs) / 1000.0);
        const double recordedSec = (double) ((int) x.size() - 1 - preRoll) / fs;
        const double maxDelaySec = std::max (0.0, input.loopback ? recordedSec : std::min (latencySec + arrivalSearchSeconds, recordedSec));
        const auto arrival = SweepDsp::findArrival (h, zeroDelay, fs, maxDelaySec, input.band.lowHz, input.band.highHz);

        // Silence still gives a result; its SNR and certainty say that nothing arrived.
        const int w = arrival.found ? arrival.index : std::min (zeroDelay, v - 1);
        const double refined = arrival.found ? (double) arrival.fine : (double) w;
        const bool positive = ! arrival.inverted;

        result.analysed = true;
        result.transformSize = v;
        result.rawDelayMs = (float) ((refined - zeroDelay) * 1000.0 / fs);

        const std::vector<float> noise (x.begin(), x.begin() + preRoll);
        result.snrDb = SweepDsp::impulseSnrDb (h, w, fs, noise, sweep.inverse);
        result.bandSnrDb = SweepDsp::bandSnr (h, w, fs, noise, sweep.inverse);
        result.clarityDb = SweepDsp::arrivalClarityDb (h, zeroDelay, fs, maxDelaySec, input.band.lowHz, input.band.highHz);
        result.noSignal = ! arrival.found || result.clarityDb < minimumArrivalClarityDb;
        if (! input.loopback && ! result.noSignal)
            result.detail.arrivalUncertaintyMs = SweepDsp::arrivalUncertaintyMs (h, zeroDelay, fs, maxDelaySec, input.band.lowHz,
                                                                                 input.band.highHz, arrival);

        const auto advice = SweepDsp::levelAdvice (input.recordPeak, result.snrDb);
        if (advice.direction > 0)
            result.raiseDb = advice.changeDb;

        if (input.loopback)
            return result;

        auto& d = result.detail;
        const int before = samplesIn (0.005, fs), after = samplesIn (0.25, fs);
        // A low driver's first lobe rises well before its peak (a subwoofer's some 10 ms): the
        // window opens ahead of where the arrival starts to rise, not of its peak, or it cuts
        // that lobe and misreads the band (a crossed-over subwoofer read 1.3 dB low at 80 Hz
        // and 5.7 dB high at 160 Hz).
        int start = risingFrom (h, w, std::min (zeroDelay, w), fs) - before;
        if (start < 1)
            start = 0;
        const int end = std::min (w + after, v);
        d.ir.assign (h.begin() + start, h.begin() + end);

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
        const int lookFrom = std::max (0, w - samplesIn (0.001, fs));
        const int lookTo = std::min (w + samplesIn (0.002, fs), v);
        const int quietFirst = std::max (0, zeroDelay - samplesIn (0.045, fs));
        const int quietEnd = std::max (0, zeroDelay - samplesIn (0.001, fs));
        const int viewFirst = std::min (quietFirst, lookFrom);
        const auto view = SweepDsp::driverBandStretch (h, viewFirst, lookTo - 1, fs, input.band.lowHz, input.band.highHz);
        float s = 0.0f, opposite = 0.0f, noiseReach = 0.0f;
        if ((int) view.size() == lookTo - viewFirst)
        {
            const auto at = [&view, viewFirst] (int i) { return view[(size_t) (i - viewFirst)]; };
            s = positive ? at (w) : -at (w);
            for (int i = lookFrom; i < lookTo; ++i)
                if ((at (i) > 0.0f) != positive)
                    opposite = std::max (opposite, std::abs (at (i)));
            double noiseEnergy = 0.0;
            for (int i = quietFirst; i < quietEnd; ++i)
                noiseEnergy += (double) at (i) * at (i);
            if (quietEnd > quietFirst)
                noiseReach = 4.0f * (float) std::sqrt (noiseEnergy / (quietEnd - quietFirst));
        }
        const float ownLobe = std::min (SweepDsp::bandOppositeLobe (fs, input.band.lowHz, input.band.highHz), ownLobeAllowance);
        const float against = std::max (std::max (0.0f, opposite - ownLobe * s), noiseReach);
        d.polarityPositive = positive;
        d.polarityCertainty = 0.0f;
        if (s > 1.0e-12f && arrival.found)
        {
            const float margin = noiseReach > 0.0f ? 0.5f * (s - opposite) / noiseReach : 1.0f;
            d.polarityCertainty = juce::jlimit (0.0f, 1.0f, std::min (1.0f - against / s, margin));
        }

        float largest = 0.0f;
        for (auto value : d.ir)
            largest = std::max (largest, std::abs (value));
        if (largest > 0.0f)
            for (auto& value : d.ir)
                value /= largest;

        d.sampleRate = fs;
        d.delayMs = result.rawDelayMs - latencyMs (input.latency, fs);
        d.peakTimeMs = (float) ((refined - start) * 1000.0 / fs);
        d.snrDb = result.snrDb;
        d.clipped = input.clipped;
        d.visible = true;

        // Noise has no arrival: its peak gives neither a delay nor a polarity.
        d.noSignal = result.noSignal;
        if (d.noSignal)
        {
            d.delayMs = 0.0f;
            d.polarityPositive = true;
            d.polarityCertainty = 0.0f;
        }

        // The response is read from the impulse divided by the sweep's own, in a window that
        // opens well before the peak (see responseLead). A window 5 ms before the arrival on
        // the impulse itself cut the ring of the sweep's 20 Hz edge: a flat system read
        // 0.8 dB low at 40 Hz and 0.3 dB low at 20 kHz (1 s sweep). The arrival, polarity and
        // the impulse kept for the views stay as they are.
        const int responseStart = std::max (0, std::min (start, w - responseLead (sweep, fs)));
        const auto division = sweepDivision (sweep, v);
        const auto divided = division != nullptr ? dividedBySweep (h, *division) : h;
        std::vector<float> response (divided.begin() + responseStart, divided.begin() + end);
        if (largest > 0.0f)
            for (auto& value : response)
                value /= largest;
        computeSpectrum (d, response, w - responseStart, (float) ((refined - responseStart) * 1000.0 / fs), v, input.sweep);
        // The noise is known as it comes through the inverse filter, before the division by
        // the sweep's own response: the window's stretch of the plain impulse holds signal
        // and noise in the same proportion, band by band, as the divided one.
        if (! d.noSignal && largest > 0.0f)
        {
            std::vector<float> plain (h.begin() + responseStart, h.begin() + end);
            for (auto& value : plain)
                value /= largest;
            d.noiseDoubtDb = bandNoiseDoubtDb (plain, v, fs, largest, SweepDsp::noiseDensityThroughInverse (noise, sweep.inverse));
        }

        // The crossover panel's filters count only where the response shows them: the panel
        // may hold values not yet entered in the DSP.
        if (input.crossover && ! d.noSignal && arrival.found && s > 1.0e-12f && crossoverInResponse (d, *input.crossover))
        {
            // A crossover's filters hold back the peak an arrival is read at (a 24 dB/oct
            // low-pass at 80 Hz by about 5 ms), yet two sides of a matched crossover are in
            // phase with each other without that time: the arrival is the driver's own, so
            // that following the delays lines up the drivers, not their filters.
            d.peakLagMs = (float) SweepDsp::crossoverPeakMs (fs, *input.crossover);
            d.delayMs -= d.peakLagMs;

            // Behind a steep high-pass the peak's sign can say the wrong thing: where the
            // crossover's own ringing goes beyond the allowance above, the arrival is judged
            // against the shape its filters give it (the noise still counts as above), when
            // that reading is sure; otherwise the peak's reading stands.
            const auto& xo = *input.crossover;
            // The driver's own edge counts only where the crossover leaves that side open.
            const float lowEdge = xo.hpHz > 0.0f ? 0.0f : input.band.lowHz;
            const float highEdge = xo.lpHz > 0.0f ? 0.0f : input.band.highHz;
            // Long enough to hold the lowest corner's own swing: a subsonic high-pass at 25 Hz
            // behind an 80 Hz low-pass swings back some 20 ms after its peak.
            double lowestHz = 1.0e9;
            for (const float hz : { lowEdge, highEdge, xo.hpHz, xo.lpHz })
                if (hz > 0.0f && std::isfinite (hz))
                    lowestHz = std::min (lowestHz, (double) hz);
            const double modelSeconds = juce::jlimit (0.02, 0.25, 3.0 / lowestHz);
            const auto model = SweepDsp::crossoverImpulse (fs, lowEdge, highEdge, xo, modelSeconds);
            // Between two low corners (a subsonic high-pass under a subwoofer's low-pass) the
            // filters alone can turn the largest swing over: its sign then says nothing either.
            const auto largestSwing = std::max_element (model.begin(), model.end(),
                                                        [] (double a, double b) { return std::abs (a) < std::abs (b); });
            const bool modelTurned = largestSwing != model.end() && *largestSwing < 0.0;
            if (modelTurned || SweepDsp::oppositeLobe (model, fs) > ownLobeAllowance)
            {
                const auto shape = SweepDsp::polarityAgainstShape (h, w, fs, model);
                const float shapeCertainty = std::min (shape.certainty, juce::jlimit (0.0f, 1.0f, 1.0f - noiseReach / s));
                if (shapeCertainty >= sureShape)
                {
                    d.polarityPositive = shape.positive;
                    d.polarityCertainty = shapeCertainty;
                }
            }
        }

        // The curve reads 0 dB at 1 kHz and the impulse peaks at 1: the level both take out
        // is kept, so channels can still be compared in level.
        if (largest > 0.0f)
            d.levelDb += 20.0f * std::log10 (largest);
        prepareDisplay (d, input.smoothingOctaves, input.phaseAsMeasured);
        return result;
    }

    void computeSpectrum (SweepChannelDetail& detail, const std::vector<float>& response, int peakAt, float peakMs,
                          int transformSize, const LogSweep* sweep)
    {
        detail.rawMagDb.clear();
        detail.rawPhaseDeg.clear();
        if (transformSize < 2 || ! juce::isPowerOfTwo (transformSize))
            return;

        const double fs = normalisedSampleRate (detail.sampleRate);
        const int n = transformSize;
        std::vector<float> magnitude, phase;
        windowedSpectrum (response, n, fs, magnitude, phase);
        addDelayPhase (phase, fs, peakMs);

        // What a flat system still reads through the same division and window is taken
        // out, leaving the system's own response (the division fades at the sweep's ends).
        if (sweep != nullptr)
            if (const auto own = excitationResponse (*sweep, n, peakAt, (int) response.size() - peakAt))
                for (size_t i = 0; i < own->magDb.size() && own->firstBin + i < magnitude.size(); ++i)
                {
                    magnitude[own->firstBin + i] -= own->magDb[i];
                    phase[own->firstBin + i] = wrapDegrees (phase[own->firstBin + i] - own->phaseDeg[i]);
                }

        MicCalibration::instance().applyTo (magnitude, fs);

        const int reference = juce::jlimit (0, n / 2, (int) (1000.0 / (fs * 0.5 / std::max (n / 2, 1))));
        const float atReference = magnitude[(size_t) reference];
        for (auto& value : magnitude)
            value -= atReference;
        detail.levelDb = atReference;

        detail.rawMagDb = std::move (magnitude);
        detail.rawPhaseDeg = std::move (phase);
    }

    void prepareDisplay (SweepChannelDetail& detail, float smoothingOctaves, bool phaseAsMeasured)
    {
        detail.magDb = detail.rawMagDb;
        detail.phaseDeg = detail.rawPhaseDeg;
        const double fs = normalisedSampleRate (detail.sampleRate);

        if (phaseAsMeasured)
        {
            addDelayPhase (detail.phaseDeg, fs, -detail.peakTimeMs);
            smoothOctave (detail.magDb, std::max (smoothingOctaves, 0.0f));
        }
        else if (smoothingOctaves > 0.0f)
        {
            smoothOctave (detail.magDb, smoothingOctaves);
            smoothPhase (detail.phaseDeg, fs, smoothingOctaves, nullptr);
        }
    }

    void smoothOctave (std::vector<float>& curve, float octaves)
    {
        if (! (octaves > 0.0f) || curve.size() < 4)
            return;

        smoothSpectrum (curve, octaves);
        curve[0] = curve[1];
    }

    ChannelMeasurement buildChannelMeasurement (const juce::String& key, const juce::String& name,
                                                juce::uint32 colour, const SweepChannelDetail& detail)
    {
        ChannelMeasurement m;
        m.id = key;
        m.name = name.isNotEmpty() ? name : key;
        m.colour = colour;
        m.ir = detail.ir;
        m.magDb = detail.rawMagDb;
        m.levelDb = detail.levelDb;
        m.phaseDeg = detail.rawPhaseDeg;
        m.sampleRate = normalisedSampleRate (detail.sampleRate);
        m.delayMs = detail.delayMs;
        m.peakLagMs = detail.peakLagMs;
        m.snrDb = detail.snrDb;
        m.arrivalUncertaintyMs = detail.arrivalUncertaintyMs;
        m.noiseDoubtDb = detail.noiseDoubtDb;
        m.noiseDoubtDamaged = detail.noiseDoubtDamaged;
        m.polarityPositive = detail.polarityPositive;
        m.polarityCertain = detail.polarityCertainty > 0.25f;
        m.clipped = detail.clipped;
        m.noSignal = detail.noSignal;
        return m;
    }

    SweepChannelDetail detailFromMeasurement (ChannelMeasurement m)
    {
        SweepChannelDetail d;
        d.ir = std::move (m.ir);
        d.rawMagDb = std::move (m.magDb);
        d.levelDb = m.levelDb;
        d.rawPhaseDeg = std::move (m.phaseDeg);
        d.sampleRate = normalisedSampleRate (m.sampleRate);
        d.delayMs = m.delayMs;
        d.peakLagMs = m.peakLagMs;
        d.snrDb = m.snrDb;
        d.arrivalUncertaintyMs = m.arrivalUncertaintyMs;
        d.noiseDoubtDb = std::move (m.noiseDoubtDb);
        d.noiseDoubtDamaged = m.noiseDoubtDamaged;
        d.polarityPositive = m.polarityPositive;
        d.polarityCertainty = m.polarityCertain ? 1.0f : 0.0f;
        d.clipped = m.clipped;
        d.noSignal = m.noSignal;
        if (d.noSignal)
        {
            d.delayMs = 0.0f;
            d.polarityCertainty = 0.0f;
        }

        d.peakTimeMs = (float) (largestMagnitudeIndex (d.ir) * 1000.0 / d.sampleRate);
        return d;
    }

    int largestMagnitudeIndex (const std::vector<float>& v) noexcept
    {
        int best = 0;
        for (int i = 1; i < (int) v.size(); ++i)
            if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
                best = i;
        return best;
    }

    juce::String fixed (double value, int decimals)
    {
        // juce::String (double, n) formats without the process locale.
        return juce::String (value, decimals);
    }

    const char* const noSignalAdvice = "신호가 들어오지 않았습니다 (잡음과 구별되지 않음) — 출력 번호, 케이블 연결, DSP·앰프 뮤트를 확인하거나 출력을 올려 다시 측정하세요";

    juce::String channelStatusText (const juce::String& name, const Result& result)
    {
        if (result.clipped)
            return name + ": " + juce::String::fromUTF8 ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요");
        if (result.noSignal)
            return name + ": " + juce::String::fromUTF8 (noSignalAdvice);

        juce::String hints;
        if (result.raiseDb > 0.0f)
            hints << juce::String::fromUTF8 (" · 출력이 작습니다: 약 +") << DisplayNumbers::fixed (result.raiseDb, 1)
                  << juce::String::fromUTF8 (" dB 올리세요");

        int worst = -1;
        for (int b = 0; b < (int) result.bandSnrDb.size(); ++b)
            if (result.bandSnrDb[(size_t) b] < bandNoiseHintDb
                && (worst < 0 || result.bandSnrDb[(size_t) b] < result.bandSnrDb[(size_t) worst]))
                worst = b;
        if (worst >= 0)
            hints << " · " << juce::String ((int) SweepDsp::snrBandCentresHz[(size_t) worst])
                  << juce::String::fromUTF8 (" Hz 대역 소음 큼 (SNR ") << DisplayNumbers::fixed (result.bandSnrDb[(size_t) worst], 1)
                  << juce::String::fromUTF8 (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요");

        return name + juce::String::fromUTF8 (" 완료 (") + fixed (result.detail.delayMs, 2) + " ms)" + hints;
    }

    juce::String loopbackRefusal (const Result& result)
    {
        if (! result.analysed)
            return juce::String::fromUTF8 ("루프백 보정 실패: 녹음이 끝까지 되지 않았습니다. 이전 보정을 유지합니다.");

        if (result.snrDb < loopbackMinimumSnrDb)
            return juce::String::fromUTF8 ("루프백 보정 실패: 신호가 너무 약합니다 (SNR ") + DisplayNumbers::fixed (result.snrDb, 1)
                 + juce::String::fromUTF8 (" dB). 출력을 입력에 직접 연결했는지 확인하세요. 이전 보정을 유지합니다.");

        if (! (result.rawDelayMs > 0.0f && result.rawDelayMs < loopbackMaximumLatencyMs))
            return juce::String::fromUTF8 ("루프백 보정 실패: 측정된 지연 ") + fixed (result.rawDelayMs, 3)
                 + juce::String::fromUTF8 (" ms는 인터페이스 지연으로 볼 수 없습니다. 연결을 확인하세요. 이전 보정을 유지합니다.");

        return {};
    }

    juce::String progressCaption (const juce::String& name, float p)
    {
        auto caption = name + juce::String::fromUTF8 (" 스윕 ");
        if (! (p > 0.0f))
            return caption + juce::String::fromUTF8 ("준비");
        const double f = 20.0 * std::pow (1000.0, (double) p);
        return caption + (f < 1000.0 ? juce::String ((int) f) + " Hz" : fixed (f / 1000.0, 1) + " kHz");
    }

    juce::String loopbackLabelText (float latency, bool clipped)
    {
        auto text = juce::String::fromUTF8 ("루프백 보정됨 · ") + fixed (latency, 3) + " ms";
        if (clipped)
            text << juce::String::fromUTF8 (" — 입력 과부하, 입력 게인을 낮추고 다시 보정하세요");
        return text;
    }
}
