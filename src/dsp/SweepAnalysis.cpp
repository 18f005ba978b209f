#include "dsp/SweepAnalysis.h"
#include "model/DisplayNumbers.h"
#include "model/DspChange.h"
#include "model/NoSignalTexts.h"

#include "dsp/CurveHelpers.h"
#include "dsp/ExcessArrival.h"
#include "dsp/NoiseDraw.h"
#include "dsp/SpectrumSmoothing.h"
#include "dsp/SweepArrivalStep.h"
#include "dsp/SweepBackgroundStep.h"
#include "dsp/SweepCorrectionStep.h"
#include "dsp/SweepDsp.h"
#include "dsp/SweepNoiseAllowanceStep.h"
#include "dsp/SweepPolarityStep.h"
#include "dsp/SweepSpectraStep.h"
#include "dsp/SweepWindowStep.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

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
        /** How much further down an octave past a crossover's corner than an octave inside
            it the response must be to show that crossover. */
        constexpr double crossoverShownDb = 15.0;
    }

    double thirdOctaveLevelDb (const SweepChannelDetail& d, double hz)
    {
        const auto& mag = d.rawMagDb;
        if (mag.size() < 2 || ! (d.sampleRate > 0.0) || ! (hz >= 20.0 && hz <= std::min (20000.0, 0.45 * d.sampleRate)))
            return std::numeric_limits<double>::quiet_NaN();
        const double binHz = d.sampleRate / (2.0 * (double) (mag.size() - 1));
        const auto lo = (size_t) std::max (1.0, std::floor (hz / 1.12 / binHz));
        const auto hi = std::min (mag.size() - 1, (size_t) std::ceil (hz * 1.12 / binHz));
        double power = 0.0;
        int count = 0;
        for (size_t k = lo; k <= hi; ++k, ++count)
            power += std::pow (10.0, mag[k] / 10.0);
        return count > 0 ? 10.0 * std::log10 (power / count + 1.0e-30) : std::numeric_limits<double>::quiet_NaN();
    }

    bool crossoverInResponse (const SweepChannelDetail& d, const ChannelTarget::Band& crossover)
    {
        if (d.rawMagDb.size() < 2 || ! (d.sampleRate > 0.0))
            return false;
        const auto levelAt = [&d] (double hz) { return thirdOctaveLevelDb (d, hz); };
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

    namespace
    {
        /** A polarity certainty at or below this is shown as undecided. */
        constexpr float undecidedPolarity = 0.25f;

        /** How clear of its own ringing a peak must stand where the noise hides the band's low
            edge: a filter's ringing reaches 0.3 of a tweeter's peak behind a 2.6 kHz
            high-pass, and the noise adds to it. */
        constexpr float sureAtPeak = 0.45f;

        /** Under this impulse SNR the noise moves the edges the excess is read behind, and
            with them the spikes it chooses among, further than the certainty allows for: there
            only a sign this sure is shown. Over the grid of drivers and filters read at 25 dB
            (21 to 32 dB on the table), 22 of the 39 signs shown wrong stood under it, and 2 % of
            the right ones. */
        constexpr double lowSnrDb = 28.0;
        constexpr float sureInLowSnr = 0.85f;

        /** Where the other sign, beyond the band's own ringing, or the noise reaches a third of
            the arrival's value, the sign read from the excess is no surer than a toss-up the
            noise can turn: over the grid of drivers and filters read at 25 to 80 dB, 10 of the
            84 signs shown wrong stood under it, and 6 of some 84 000 right ones. */
        constexpr float sureFromExcess = 2.0f / 3.0f;

        /** How much higher than the filters' own the other sign may swing beside the peak for
            the filters alone to explain it: a midrange behind a 300 Hz / 5 kHz band-pass swings
            back to 0.88 of its peak as its model does (0.84 to 0.89, to 60 dB), a speaker
            followed 0.5 or 1 ms later by itself reversed 0.19 to 0.87 over its model. */
        constexpr double filtersOwnSwing = 0.1;

        /** Where the noise reaches a quarter of the peak, it may be what ties the lobes. */
        constexpr float noiseTiesPeak = 0.25f;

        /** What filters at the edges of a driver's band (the catalogue's, the sweep's range
            where it names none), Linkwitz-Riley of 24 dB/oct, hold its peak back: the doubt
            of an arrival read at the peak. */
        double heldBackMs (const DriverBandHz& band, const LogSweep& sweep, double fs)
        {
            ChannelTarget::Band edges;
            edges.hpHz = band.lowHz > 0.0f ? band.lowHz : (float) sweep.startHz;
            edges.lpHz = band.highHz > 0.0f ? band.highHz : (float) std::min (sweep.endHz, 0.45 * fs);
            return SweepDsp::crossoverPeakMs (fs, edges);
        }

        /** Under this impulse SNR a sign read from the excess is read again with a fresh draw
            of the recording's own noise added and taken away (over the grid of drivers and
            filters, no draw turned a sign read above 43 dB). */
        constexpr double noiseMayTurnBelowDb = 50.0;

        /** The draw's level against the noise already there: read again, the recording holds
            a dB and a half more noise. A draw as loud as the noise turned right signs by the
            hundred on tweeters alone. */
        constexpr float drawShare = 0.7f;

        /** The share of how far the edges that fit as well move the excess's arrival that it
            carries as its doubt. */
        constexpr double openShare = 0.5;

        /** Where edges the phase cannot tell apart turn the sign, the one chosen is no likelier
            than the furthest of them: the whole way to it is the doubt (tweeters behind
            2.6 kHz filters at 30 to 40 dB, their sign left open, read 0.04 to 0.12 ms off and
            were shown plain with half of it). */
        double openShareOf (const ExcessArrival::Reading& excess)
        {
            return excess.signOpen ? 1.0 : openShare;
        }

        /** The order of the low-pass typed for a subwoofer's channel, where it lies within a
            subwoofer's band and the measured response @p d shows it played; 0 where nothing says.
            Played, the level an octave past its corner has fallen from an octave inside it by
            what the typed filter falls there, give or take 3 dB, and by at most what a driver's
            roll-off of two orders adds there (a low-pass typed but not entered, or entered
            shallower, would have the arrival read behind an edge the response does not have). */
        double typedLowPassOrder (const Input& input, const SweepChannelDetail& d)
        {
            constexpr double playedWithinDb = 3.0, rollOffAddsDb = 12.0;
            const auto& crossover = input.crossover;
            if (input.driverType != 4 || ! crossover || ! (crossover->lpHz > 0.0f) || ! std::isfinite (crossover->lpHz) || crossover->lpSlope <= 0
                || crossover->lpHz > driverBandHz (4).highHz)
                return 0.0;
            const double lp = crossover->lpHz;
            const auto typedDb = [&] (double hz) { return ChannelTarget::filterMagnitudeDb (hz, d.sampleRate, crossover->lpHz, crossover->lpSlope, crossover->lpType, false); };
            const double typedFall = typedDb (0.5 * lp) - typedDb (2.0 * lp);
            const double fall = thirdOctaveLevelDb (d, 0.5 * lp) - thirdOctaveLevelDb (d, 2.0 * lp);
            if (! std::isfinite (fall) || fall < typedFall - playedWithinDb || fall > typedFall + rollOffAddsDb + playedWithinDb)
                return 0.0;
            return crossover->lpSlope / 6.0;
        }

        /** Whether a crossover's low-pass may lie just past where the noise ends a band at
            @p bandTopHz: the band ends within the driver's band (the typed crossover's or its
            type's), give or take a sixth of an octave. A band read further up than that has no
            crossover's knee just past it: a midwoofer with none, its own roll-off at 4 kHz, read
            within a sample in random cabins at 25 dB up to 4.5 to 5.4 kHz. */
        bool crossoverMayLiePast (float bandTopHz, const DriverBandHz& band)
        {
            return ! (band.highHz > 0.0f) || (double) bandTopHz <= (double) band.highHz * std::pow (2.0, 1.0 / 6.0);
        }

        /** Whether the crossover screen holds a low-pass for the channel. */
        bool lowPassTyped (const std::optional<ChannelTarget::Band>& crossover)
        {
            return crossover && crossover->lpHz > 0.0f && std::isfinite (crossover->lpHz);
        }

        /** How far under a typed low-pass's corner a band may end and still end in its knee:
            a third of an octave, where a Linkwitz-Riley of 48 dB/oct has fallen 2.5 dB (a
            midrange behind one at 5 kHz, its band ended by the noise at 4.8 to 4.9 kHz at 40 dB,
            read 0.11 to 0.12 ms late, was shown plain with under 0.04 ms). */
        constexpr float kneeBelowCorner = 0.7937f;

        /** Whether the crossover typed for the channel has a low-pass of 24 dB/oct or steeper
            whose corner lies in the top octave of a band the noise ends at @p bandTopHz (or a
            third of an octave above it), above a subwoofer's range: its knee is where the band
            ends, however far past the typed corner the band reads, and the edge fitted there of
            fractions of an order can take it for a shallow slope (midwoofers behind 24 dB/oct at
            3.5 kHz, their bands read to 4.2 to 4.6 kHz in pink noise at 25 to 30 dB, 0.1 to 0.14
            ms late, were shown plain with under 0.04 ms). A 12 dB/oct knee is soft: the edge
            fitted there follows it. */
        bool typedSteepLowPassAtBandEnd (float bandTopHz, const std::optional<ChannelTarget::Band>& crossover)
        {
            return lowPassTyped (crossover) && crossover->lpSlope >= 24
                   && bandTopHz > driverBandHz (4).highHz && bandTopHz >= crossover->lpHz * kneeBelowCorner && bandTopHz <= 2.0f * crossover->lpHz;
        }

        /** How long before the peak the stretch the excess is read from opens: four fifths of
            the way to the second harmonic, at most 125 ms. */
        int excessLead (const LogSweep& sweep, double fs)
        {
            const double rate = std::log (sweep.endHz / sweep.startHz);
            const double secondHarmonic = rate > 0.0 ? sweep.durationSec / rate * std::log (2.0) : 0.0;
            return (int) (std::min (0.125, 0.8 * secondHarmonic) * fs);
        }

        /** The stretch of @p divided where only noise lies: 45 ms to 1 ms before the sweep's
            zero time, where nothing can have arrived yet; divided by @p scale, as the response
            it is weighed against is. */
        std::vector<float> quietStretch (const std::vector<float>& divided, int zeroDelay, double fs, float scale)
        {
            const int first = std::max (0, zeroDelay - (int) (0.045 * fs));
            const int end = std::min ((int) divided.size(), std::max (0, zeroDelay - (int) (0.001 * fs)));
            std::vector<float> quiet;
            if (end > first && scale > 0.0f)
                for (int i = first; i < end; ++i)
                    quiet.push_back (divided[(size_t) i] / scale);
            return quiet;
        }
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
        using namespace SweepSteps;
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

        const auto search = arrivalSearch ((int) x.size(), preRoll, (int) sweep.sweep.size(), fs, latencyMs (input.latency, fs),
                                           input.loopback, arrivalSearchSeconds);
        const auto reading = readArrival (h, search, fs, input.band.lowHz, input.band.highHz, minimumArrivalClarityDb);
        const int zeroDelay = search.zeroDelay;
        const int w = reading.index;
        const double refined = reading.refined;

        result.analysed = true;
        result.transformSize = v;
        result.rawDelayMs = (float) ((refined - zeroDelay) * 1000.0 / fs);
        result.band = input.band;

        const std::vector<float> noise (x.begin(), x.begin() + preRoll);
        result.snrDb = SweepDsp::impulseSnrDb (h, w, fs, noise, sweep.inverse);
        result.bandSnrDb = SweepDsp::bandSnr (h, w, fs, noise, sweep.inverse);
        result.clarityDb = reading.clarityDb;
        result.noSignal = reading.noSignal;
        const auto background = backgroundLevel (noise, fs, input.band.lowHz, input.band.highHz);
        result.noiseDbfs = background.levelDbfs;
        result.bandNoiseDbfs = background.bandLevelDbfs;
        result.noiseBuried = result.noSignal && background.bandLevelDbfs >= buryingNoiseDbfs;
        if (! input.loopback && ! result.noSignal)
            result.detail.arrivalUncertaintyMs = arrivalDoubtMs (h, search, fs, input.band.lowHz, input.band.highHz, reading);

        const auto advice = SweepDsp::levelAdvice (input.recordPeak, result.snrDb);
        if (advice.direction > 0)
            result.raiseDb = advice.changeDb;

        if (input.loopback)
            return result;

        auto& d = result.detail;
        const auto window = impulseWindow (h, w, zeroDelay, fs, sweep);
        d.ir.assign (h.begin() + window.start, h.begin() + window.end);

        const auto polarity = polarityAtPeak (h, w, zeroDelay, fs, input.band.lowHz, input.band.highHz,
                                              ! reading.arrival.inverted, reading.arrival.found);
        d.polarityPositive = polarity.positive;
        d.polarityCertainty = polarity.certainty;

        float largest = 0.0f;
        for (auto value : d.ir)
            largest = std::max (largest, std::abs (value));
        if (largest > 0.0f)
            for (auto& value : d.ir)
                value /= largest;

        d.sampleRate = fs;
        d.delayMs = result.rawDelayMs - latencyMs (input.latency, fs);
        d.peakTimeMs = (float) ((refined - window.start) * 1000.0 / fs);
        d.snrDb = result.snrDb;
        d.clipped = input.clipped;
        d.visible = true;

        // Noise has no arrival: its peak gives neither a delay nor a polarity.
        d.noSignal = result.noSignal;
        d.noiseBuried = result.noiseBuried;
        d.noiseDbfs = result.noiseDbfs > -200.0f ? result.noiseDbfs : 0.0f;
        if (d.noSignal)
        {
            d.delayMs = 0.0f;
            d.polarityPositive = true;
            d.polarityCertainty = 0.0f;
        }

        const auto division = sweepDivision (sweep, v);
        const auto divided = division != nullptr ? dividedBySweep (h, *division) : h;
        std::vector<float> response (divided.begin() + window.responseStart, divided.begin() + window.end);
        if (largest > 0.0f)
            for (auto& value : response)
                value /= largest;
        computeSpectrum (d, response, w - window.responseStart, (float) ((refined - window.responseStart) * 1000.0 / fs), v, input.sweep);
        // The noise is known as it comes through the inverse filter, before the division by
        // the sweep's own response: the window's stretch of the plain impulse holds signal
        // and noise in the same proportion, band by band, as the divided one. A recording
        // with no clear arrival still shows a response (and the channel target scores it):
        // its allowance says how little of it can be read.
        if (largest > 0.0f)
        {
            std::vector<float> plain (h.begin() + window.responseStart, h.begin() + window.end);
            for (auto& value : plain)
                value /= largest;
            d.noiseDoubtDb = bandNoiseDoubtDb (plain, v, fs, largest, SweepDsp::noiseDensityThroughInverse (noise, sweep.inverse),
                                               &d.noiseShare);
        }

        // The filters the driver plays through (its own roll-offs and the DSP's crossover,
        // typed on the crossover screen or not) hold its peak back, by some 20 ms behind a
        // subwoofer's 25/63 Hz filters, and can turn the peak's sign over behind a steep
        // high-pass. They are minimum phase, so the measured magnitude fixes their phase: the
        // arrival and the sign are read from what remains once that is divided out.
        // The stretch read opens well before the peak, as long before it as the filters can
        // hold it back (a subwoofer's 30/63 Hz 48 dB/oct filters over 25 ms: opened 25 ms
        // before the peak of a 0.5 s sweep it read 8 ms late and reversed, even clean), yet
        // after the second harmonic, which an exponential sweep puts L ln 2 / ln (f2 / f1)
        // before it.
        const int excessStart = std::max (0, std::min (w, w - excessLead (sweep, fs)));
        std::vector<float> excessStretch;
        if (largest > 0.0f)
            for (int i = excessStart; i < window.end; ++i)
                excessStretch.push_back (divided[(size_t) i] / largest);
        const auto quiet = quietStretch (divided, zeroDelay, fs, largest);
        const double lowPassOrder = typedLowPassOrder (input, d);
        const double ownRollOffBelowHz = input.driverType == 4 ? (double) driverBandHz (4).highHz : 0.0;
        const auto readExcess = [&] (const std::vector<float>& stretch)
        {
            return ExcessArrival::read (stretch, w - excessStart, fs, sweep.startHz, sweep.endHz, quiet, lowPassOrder, ownRollOffBelowHz);
        };
        const auto excess = d.noSignal || ! reading.arrival.found || excessStretch.empty() ? ExcessArrival::Reading {}
                                                                                          : readExcess (excessStretch);
        // A minimum-phase filter only ever holds a peak back, and sound cannot arrive before
        // the sweep leaves: a reading that says otherwise (noise as loud as a weak
        // subwoofer's band) is no reading.
        const double excessLagMs = excess.valid ? (refined - excessStart - excess.arrival) * 1000.0 / fs : 0.0;
        const bool excessRead = excess.valid && excessLagMs >= -0.1 && (double) result.rawDelayMs - excessLagMs >= 0.0;
        // Where the level past the band's ends leaves the arrival open by more than a quarter
        // of the hold it takes out, and than filters at the band's edges hold a peak back (a
        // subwoofer's band under an octave wide at 25 dB: 12 ms either way), the peak tells
        // the time better; the sign may still be read.
        // The filters' hold is modelled last, only for an arrival left open by the rest.
        const double openMs = excess.arrivalDoubt * 1000.0 / fs;
        const bool timeOpen = excessRead && openMs > 0.25 * std::abs (excessLagMs)
                              && openMs > 2.0 * DspChange::arrivalDoubtSamples * 1000.0 / fs
                              && openMs > heldBackMs (input.band, sweep, fs);
        if (excessRead && ! timeOpen)
        {
            d.peakLagMs = (float) excessLagMs;
            d.delayMs -= d.peakLagMs;
            // The edges the phase cannot tell apart leave the arrival open too: the chosen one
            // fits the level best, those furthest from it only just as well, so half the way
            // to them is its doubt (all of it doubted subwoofers read within 0.01 ms at 30 dB).
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (openShareOf (excess) * openMs));
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.noiseChosenDoubt * 1000.0 / fs));
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.unseenRollOffDoubt * 1000.0 / fs));
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.skirtOrderDoubt * 1000.0 / fs));
            const bool typedSteepLowPass = typedSteepLowPassAtBandEnd (excess.highHz, input.crossover);
            if (crossoverMayLiePast (excess.highHz, input.band) || typedSteepLowPass)
                d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.unseenLowPassDoubt * 1000.0 / fs));
            // An edge fitted above the band steeper than a crossover's, which the crossover's own
            // fits as well: the way to the arrival that one gives is open (woofers behind 48 dB/oct
            // at 474 Hz, their skirts ended by the noise at 40 dB, read 0.23 to 0.33 ms early).
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.crossoverKneeDoubt * 1000.0 / fs));
            // A typed steep low-pass whose knee has fallen in the band's end: the edge fitted
            // there may be too shallow for it. With no low-pass typed, where a crossover may lie
            // past the band, one may lie there as well: a midrange behind 48 dB/oct at 5 kHz and
            // midwoofers and full-range speakers behind 24 to 48 dB/oct, nothing typed, were
            // read 0.07 to 0.12 ms late and shown plain with 0.03 to 0.04 ms.
            if (typedSteepLowPass || (! lowPassTyped (input.crossover) && crossoverMayLiePast (excess.highHz, input.band)))
                d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) (excess.fallenKneeDoubt * 1000.0 / fs));
        }
        // Read at the peak, the arrival lies before it by what the filters hold it back,
        // which nothing here measured: that is its doubt, not a plain path arrival.
        // What the excess says the hold is, and how open it leaves that, bounds it (a subwoofer
        // behind 48 dB/oct at 25/80 Hz with a mode at 45 Hz, held back 31 ms and open by 9, was
        // read at its peak 31.6 ms late with only the 2 ms the driver type's band edges hold).
        else if (timeOpen)
        {
            d.arrivalUncertaintyMs = std::max ({ d.arrivalUncertaintyMs, (float) heldBackMs (input.band, sweep, fs),
                                                 (float) (std::abs (excessLagMs) + openMs) });
        }
        // Without a band to read the time from, the crossover panel's filters stand in where
        // the response shows them (the panel may hold values not yet entered in the DSP):
        // two sides of a matched crossover are in phase without the time its filters hold
        // the peak back (a 24 dB/oct low-pass at 80 Hz about 5 ms).
        else if (! d.noSignal && reading.arrival.found && input.crossover && polarity.peak > 1.0e-12f
                 && crossoverInResponse (d, *input.crossover))
        {
            d.peakLagMs = (float) SweepDsp::crossoverPeakMs (fs, *input.crossover);
            d.delayMs -= d.peakLagMs;
        }
        // Nor with nothing standing in: the time is the peak's, held back by filters nothing
        // here measured (a subwoofer in an idling engine's noise, its band too narrow to read,
        // was shown plain 1.1 ms late with 0.37 ms of doubt and set every other channel's delay).
        else if (! d.noSignal && reading.arrival.found)
        {
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) heldBackMs (input.band, sweep, fs));
        }

        // An excess reading refused leaves the time at the peak, which the filters hold back
        // by what nothing here measured: that is its doubt (a woofer and a tweeter summed on
        // one output, its excess read 0.12 ms after the peak at 30 dB, was shown plain at the
        // peak, 0.14 ms off).
        if (excess.valid && ! excessRead)
            d.arrivalUncertaintyMs = std::max (d.arrivalUncertaintyMs, (float) heldBackMs (input.band, sweep, fs));

        if (excessRead)
        {
            // The same sign must show on the impulse itself, judged against the shape those
            // filters give it (the noise counting as at the peak): a narrow band leaves the
            // excess little room between its peak and the swings of the other sign beside it.
            // Where the two readings disagree nothing is claimed; where they agree, the surer
            // one says how sure. And where the peak itself is a toss-up (a second arrival of
            // the other sign as loud, or noise), the magnitude cannot settle it either: it
            // reads such a pair as a filter.
            const auto shape = SweepDsp::polarityAgainstShape (h, w, fs, excess.minimumPhase);
            const float shapeCertainty = polarity.peak > 1.0e-12f
                                             ? std::min (shape.certainty, juce::jlimit (0.0f, 1.0f, 1.0f - polarity.noiseReach / polarity.peak))
                                             : 0.0f;
            float certainty = shape.positive == excess.positive ? std::max (excess.certainty, shapeCertainty) : 0.0f;
            // Unless the filters themselves tie the peak's lobes: behind a steep band-pass the
            // other sign swings back as high as the peak, and the magnitude's minimum phase
            // shows it does (a midrange behind 300 Hz / 5 kHz, 24 dB/oct, read undecided even
            // clean). A second arrival or the noise raises the other sign beyond that.
            const auto filtersTie = [&]
            {
                return polarity.noiseReach < noiseTiesPeak * polarity.peak
                       && SweepDsp::oppositeLobe (h, w, excess.positive, fs)
                              <= SweepDsp::oppositeLobe (excess.minimumPhase, fs) + filtersOwnSwing;
            };
            if (polarity.certainty <= undecidedPolarity && ! filtersTie())
                certainty = std::min (certainty, polarity.certainty);
            // Where the level past the band, carried on, leaves the sign open, nothing settles
            // it: a peak that says the same may be the filters' ringing (a tweeter behind a
            // 2.6 kHz 48 dB/oct high-pass peaks reversed at 0.5 to 0.58 certainty, as clear as
            // a right one).
            if (excess.signOpen)
                certainty = 0.0f;
            // Where the noise hides the band's low edge, a steep high-pass just below it can
            // turn the excess's sign over (a tweeter behind 2.6 kHz filters at 30 dB): then the
            // peak must stand clear of its own ringing too.
            if (excess.lowEdgeUnseen && polarity.certainty <= sureAtPeak)
                certainty = 0.0f;
            const float line = d.snrDb < lowSnrDb ? sureInLowSnr : sureFromExcess;
            if (certainty < line)
                certainty = 0.0f;
            // A sign the noise chose is one another draw of the same noise turns over or leaves
            // open: read again with such a draw added and taken away, neither reading may show
            // the other sign as surely as this one is shown, and one at least must show this one
            // as surely (tweeters behind 2.6 kHz high-passes in white noise at 30 to 40 dB, their
            // bands read over three octaves, were shown reversed at 0.84 to 0.86 with the peak
            // agreeing, and a draw read them the right way as surely; tweeters behind 2.6/12 kHz
            // 48 dB/oct in an idling engine's noise at 25 dB, shown reversed at 0.86 and 0.88,
            // were left open by both draws).
            if (certainty > undecidedPolarity && d.snrDb < noiseMayTurnBelowDb)
            {
                const auto draw = NoiseDraw::like (quiet, excessStretch.size(), (std::int64_t) excessStretch.size());
                bool turned = false, confirmed = false;
                for (const float share : { drawShare, -drawShare })
                {
                    auto again = excessStretch;
                    for (size_t i = 0; i < again.size(); ++i)
                        again[i] += share * draw[i];
                    if (const auto other = readExcess (again); other.valid && other.certainty >= line)
                        (other.positive == excess.positive ? confirmed : turned) = true;
                }
                if (turned || ! confirmed)
                    certainty = 0.0f;
            }
            d.polarityPositive = excess.positive;
            d.polarityCertainty = certainty;
        }
        // Too little of the band stands clear of the noise to read a phase from: the peak's
        // sign may be the filters' ringing (behind a 2.6 kHz high-pass a tweeter's peak reads
        // reversed with certainties from 0.3 to 0.58, right ones as high), so it is undecided.
        else
        {
            d.polarityCertainty = 0.0f;
        }
        // An undecided sign is shown as to be checked; the one kept is the peak's.
        if (d.polarityCertainty <= undecidedPolarity)
            d.polarityPositive = polarity.positive;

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
        auto spectrum = SweepSteps::responseSpectrum (response, peakAt, peakMs, transformSize,
                                                      normalisedSampleRate (detail.sampleRate), sweep);
        if (spectrum.magDb.empty())
            return;
        detail.levelDb = spectrum.levelDb;
        detail.rawMagDb = std::move (spectrum.magDb);
        detail.rawPhaseDeg = std::move (spectrum.phaseDeg);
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
        m.delayKind = detail.delayKind;
        m.snrDb = detail.snrDb;
        m.arrivalUncertaintyMs = detail.arrivalUncertaintyMs;
        m.noiseDoubtDb = detail.noiseDoubtDb;
        m.noiseShare = detail.noiseShare;
        m.noiseDoubtDamaged = detail.noiseDoubtDamaged;
        m.polarityPositive = detail.polarityPositive;
        m.polarityCertain = detail.polarityCertainty > 0.25f;
        m.clipped = detail.clipped;
        m.noSignal = detail.noSignal;
        m.noiseBuried = detail.noSignal && detail.noiseBuried;
        m.noiseDbfs = detail.noiseDbfs;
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
        d.delayKind = m.delayKind;
        d.snrDb = m.snrDb;
        d.arrivalUncertaintyMs = m.arrivalUncertaintyMs;
        d.noiseDoubtDb = std::move (m.noiseDoubtDb);
        d.noiseShare = std::move (m.noiseShare);
        d.noiseDoubtDamaged = m.noiseDoubtDamaged;
        d.polarityPositive = m.polarityPositive;
        d.polarityCertainty = m.polarityCertain ? 1.0f : 0.0f;
        d.clipped = m.clipped;
        d.noSignal = m.noSignal;
        d.noiseBuried = m.noSignal && m.noiseBuried;
        d.noiseDbfs = m.noiseDbfs;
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

    juce::String channelStatusText (const juce::String& name, const Result& result)
    {
        if (result.clipped)
            return name + ": " + juce::String::fromUTF8 ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요");
        if (result.noSignal)
            return name + ": " + NoSignalTexts::advice (result.noiseBuried, result.noiseDbfs);

        juce::String hints;
        if (result.raiseDb > 0.0f)
            hints << juce::String::fromUTF8 (" · 출력이 작습니다: 약 +") << DisplayNumbers::fixed (result.raiseDb, 1)
                  << juce::String::fromUTF8 (" dB 올리세요");

        // The speaker plays nothing outside its band: a low SNR there is its silence, not noise.
        const auto ownBand = [&result] (float centreHz)
        {
            return ! (result.band.lowHz > 0.0f && centreHz < result.band.lowHz)
                && ! (result.band.highHz > 0.0f && centreHz > result.band.highHz);
        };
        int worst = -1;
        for (int b = 0; b < (int) std::min (result.bandSnrDb.size(), SweepDsp::snrBandCentresHz.size()); ++b)
            if (ownBand (SweepDsp::snrBandCentresHz[(size_t) b]) && result.bandSnrDb[(size_t) b] < bandNoiseHintDb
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
