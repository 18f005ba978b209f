#include "dsp/ExcessArrival.h"

#include "dsp/FftCache.h"
#include "dsp/PhaseAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <utility>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** How far above the noise, and how far below the loudest part, a bin may lie and still
        be trusted: float impulses hold little more than 120 dB, the minimum phase of a level
        read from noise would be noise. The noise's own power is taken out of the level (to at
        most a tenth of it), so a bin 3 dB above the noise still reads its level; at 10 dB a
        tweeter at 30 dB impulse SNR had no bin left to read. */
    constexpr double trustedAboveNoise = 2.0;    // power ratio, 3 dB
    constexpr double leftOfNoise = 0.1;
    constexpr double trustedRange = 1.0e-7;      // power ratio, 70 dB

    /** How far down a band's low edge must be seen, where the noise ends the band there, for
        no steep high-pass to hide just below it. */
    constexpr double lowEdgeShown = 1.0e-2;      // power ratio, 20 dB

    /** Beyond the trusted range the level goes on as a filter's edge fitted to its ends does,
        at most 60 dB/oct (10 in ln-magnitude per ln-frequency): a 48 dB/oct crossover on a
        driver's own 12 dB/oct roll-off (a subwoofer behind a 21 Hz 48 dB/oct subsonic, its
        own roll-off at 22 Hz, both below where the sweep's range ends the band, read 6 ms
        late and reversed, as sure, when no edge steeper than 48 dB/oct was tried). */
    constexpr double steepestSlope = 10.0;

    /** Above the band an edge's slope turns the band's phase as a delay does (a fifth of a
        whole order past 220 Hz moves a subwoofer's arrival 0.1 ms). Where a low band ends on a
        low-pass's skirt (its top this far below the band's loudest), the edge is fitted only
        where the level stands fittedAboveNoise clear of the noise: nearer it, what taking the
        noise out leaves scatters by several dB from one recording to the next, and the slope
        fitted through it by a whole order (a subwoofer behind 80 Hz read -0.34 to +0.49 ms
        off over six draws of a parked car's noise). Past the last such bin the edge carries
        the level on. A band that ends level (a tweeter at the sweep's top) keeps its noisy
        end: there it is no slope to carry on, and the top octave holds its time. */
    constexpr double skirtBelowTop = 1.0e-2;     // power ratio, 20 dB
    constexpr double delayStepSeconds = 0.00005; // a DSP's delay step
    constexpr double fittedAboveNoise = 10.0;    // power ratio, 10 dB

    /** Edges are fitted in quarter orders; above a low band, of whole orders: the filters
        there (a crossover's low-pass, a driver's own roll-off) fall at whole multiples of
        6 dB/oct, and a slope between two of them, fitted to a stretch of their knee, carried
        a subwoofer's arrival 0.2 ms off. */
    constexpr double finerOrderStep = 0.25, wholeOrderStep = 1.0;
    // The step in which the chosen edge below the band is followed up the spike's height, in
    // orders, and the most steps taken (two orders).
    constexpr double climbStep = 0.25;
    constexpr int climbSteps = 8;
    // The climb is taken only where the noise's reach stays under this share of the spike.
    constexpr double climbedUnderReach = 0.02;

    /** Edges whose fit to the measured level comes within this of the best one (the RMS of
        the ln-level's residual, 1 dB) fit it as well: the steepest and the shallowest of them
        say how far the level beyond the trusted range can go either way. */
    constexpr double edgeFitTolerance = 0.115;

    /** A floor under the ln-magnitude only keeps the numbers finite: a floor a filter's slope
        reaches (140 dB down at a few kHz for a low-pass at 80 Hz) acts as zeros there, whose
        phase reads in the band as an advance of tens of microseconds. */
    constexpr double deepestLn = 600.0 / 20.0 * 2.302585092994046;

    /** The stretches read, as far before and past the peak, longest first (the first opens
        where the response handed over does); each is read down to where it holds this many
        periods past the peak. A shorter one is read only where its band spans more octaves by
        this much, and only where it holds as much as a hundredth of the longest one's top: a
        short stretch cuts a low driver's ring, and what that cut spreads is no band. */
    struct StretchLength { double before, after; };
    constexpr StretchLength stretchLengths[] = { { 1.0, 0.25 }, { 0.025, 0.08 }, { 0.008, 0.025 }, { 0.002, 0.008 } };
    constexpr double periodsInStretch = 5.0;
    constexpr double shortCutLevel = 0.01;       // power ratio, 20 dB

    /** A stretch cut short is read with what lies under this share of its lowest bin taken
        out, fading in up to that share. */
    constexpr double lowCutFrom = 0.25, lowCutTo = 0.5;
    constexpr double widerBy = 1.0 / 6.0;

    /** The level is read a twelfth of an octave smoothed, the noise a sixth: a band's level
        changes smoothly, and the noise is read from a short stretch. */
    const double levelSmoothing = std::pow (2.0, 1.0 / 12.0);
    const double noiseSmoothing = std::pow (2.0, 1.0 / 6.0);

    /** A noise stretch shorter than this says too little about the noise to weigh it. */
    constexpr size_t shortestNoise = 256;

    /** The stretch's ends fade over an eighth of it; the fade in at most over 2.5 ms. */
    constexpr int fadeDivisor = 8;
    constexpr int noiseFadeDivisor = 64;   // the quiet stretch's fades: a sixty-fourth of it at each end
    constexpr double spreadAbove = 4.0;    // power ratio, 6 dB: the noise's level cut square over its faded level
    constexpr double longestFadeIn = 0.0025;

    /** The sweep's own ends (a twelfth of an octave in from each) and half the sample rate's
        last tenth are no part of the driver's level; a band needs at least this many bins. */
    const double sweepEndMargin = std::pow (2.0, 1.0 / 12.0);
    constexpr double highestFraction = 0.45;
    constexpr size_t fewestBins = 8;

    /** The band is what stands clear of the noise across gaps of at most a sixth of an
        octave; it spans an octave at least, most of it clear (narrower bands read a
        full-range speaker's arrival up to 0.5 ms off at 25 dB). */
    const double widestGap = std::pow (2.0, 1.0 / 6.0);
    const double narrowestBand = 2.0;

    /** Each edge is fitted from its end inwards over a third of an octave to an octave, no
        further than the band's loudest point. */
    const double shortestFit = std::pow (2.0, 1.0 / 3.0);
    constexpr double longestFit = 2.0;

    /** The excess is faded in and out over a sixth of an octave at the band's ends. */
    const double excessFade = std::log (2.0) / 6.0;

    /** The pure delay is searched from 80 ms before the peak to 1 ms after it. */
    constexpr double searchBefore = 0.08, searchAfter = 0.001;

    /** The other sign is looked for over three quarters of a period of the band's centre each
        side of the delay, at least 1 ms before and 2 ms after it. */
    constexpr double ringPeriods = 0.75, shortestBefore = 0.001, shortestAfter = 0.002;

    /** Noise reaches about four times its RMS near any value; the delay's value must beat
        the other sign by more than twice its RMS (half its reach). */
    constexpr double noiseReachFactor = 4.0;
    constexpr double noiseMarginShare = 0.5;

    /** Edges whose excess spike comes within this share of the highest one's are as likely
        as the one chosen. */
    constexpr double indistinctShare = 0.05;

    int orderOf (int size)
    {
        int order = 0;
        while ((1 << order) < size)
            ++order;
        return order;
    }

    /** Mean power over [k / r, k · r] for every bin, from prefix sums. */
    std::vector<double> smoothed (const std::vector<double>& power, double ratio)
    {
        const size_t bins = power.size();
        std::vector<double> prefix (bins + 1, 0.0);
        for (size_t k = 0; k < bins; ++k)
            prefix[k + 1] = prefix[k] + power[k];
        std::vector<double> out (bins, 0.0);
        for (size_t k = 1; k < bins; ++k)
        {
            const auto lo = std::max ((size_t) 1, (size_t) std::floor ((double) k / ratio));
            const auto hi = std::min (bins - 1, (size_t) std::ceil ((double) k * ratio));
            out[k] = (prefix[hi + 1] - prefix[lo]) / (double) (hi + 1 - lo);
        }
        out[0] = bins > 1 ? out[1] : 0.0;
        return out;
    }

    /** Forward transform of @p x zero-padded to @p n: bins 0 … n/2. */
    std::vector<std::complex<double>> spectrumOf (const std::vector<float>& x, int n)
    {
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        std::copy (x.begin(), x.begin() + std::min ((int) x.size(), n), buffer.begin());
        cachedFft (orderOf (n)).performRealOnlyForwardTransform (buffer.data(), true);
        std::vector<std::complex<double>> bins ((size_t) n / 2 + 1);
        for (size_t k = 0; k < bins.size(); ++k)
            bins[k] = { buffer[2 * k], buffer[2 * k + 1] };
        return bins;
    }

    /** Inverse transform of bins 0 … n/2 of a real signal. */
    std::vector<float> signalOf (const std::vector<std::complex<double>>& bins, int n)
    {
        std::vector<float> buffer (2 * (size_t) n, 0.0f);
        for (size_t k = 0; k < bins.size(); ++k)
        {
            buffer[2 * k] = (float) bins[k].real();
            buffer[2 * k + 1] = (float) bins[k].imag();
        }
        cachedFft (orderOf (n)).performRealOnlyInverseTransform (buffer.data());
        buffer.resize ((size_t) n);
        return buffer;
    }

    /** A filter's edge, to carry the level on past the trusted range as the filters there do:
        p equal sections of total order N, ln|H| = -(p/2) ln(1 + (fc/f)^(2N/p)) on the low side,
        (f/fc) on the high side; p = 1 is a Butterworth, p = 2 a Linkwitz-Riley, the others
        stand for a driver's own edge and a crossover's together. The corner stays inside
        the trusted range: a slight droop at the range's end is no evidence of a steep filter
        beyond it (a full-range driver read as behind 48 dB/oct at 13 Hz, 0.3 ms off).
        A DSP's filters are digital: a low-pass's level falls to nothing at half the sample
        rate, above the sweep's range, so the high side's frequencies are those of the
        bilinear transform, tan (pi f / fs); a low-pass carried on as an analogue one read
        two to six samples late behind 12 kHz. */
    struct Edge
    {
        double corner = 1.0, order = 0.0, sections = 1.0;
        bool low = true;
        double bins = 0.0;   // the transform's size: half of it is half the sample rate
        double rollOffCorner = 0.0;   // above the band, a driver's own roll-off of two orders on top, at this bin (0: none)

        /** Bin @p k against a high side's corner at bin @p at, on the bilinear transform's scale. */
        double above (double k, double at) const
        {
            const double quarter = juce::MathConstants<double>::halfPi / (0.5 * bins);
            return std::tan (std::min (k * quarter, juce::MathConstants<double>::halfPi * 0.999999)) / std::tan (at * quarter);
        }

        double ratio (double k) const
        {
            return low ? corner / k : above (k, corner);
        }

        double at (double k) const
        {
            double ln = -0.5 * sections * std::log1p (std::pow (ratio (k), 2.0 * order / sections));
            if (! low && rollOffCorner > 0.0)
                ln -= 0.5 * std::log1p (std::pow (above (k, rollOffCorner), 4.0));
            return ln;
        }

        bool operator== (const Edge& other) const
        {
            return corner == other.corner && order == other.order && sections == other.sections && rollOffCorner == other.rollOffCorner;
        }
    };

    /** The edges that fit the level as well as the best one does (within edgeFitTolerance),
        best first, then a few spread over their slopes from the shallowest to the steepest:
        what the level could do past the trusted range. */
    using EdgeFit = std::vector<Edge>;

    /** Where the noise ends the band below, a steep high-pass whose corner it hides (up to an
        octave below that end) fits a flat level as well as none, and can ring the sign over
        (a tweeter behind 48 dB/oct at 2.6 kHz read reversed at 25 to 40 dB): such corners are
        tried too, and the phase chooses. In corner steps of 1/24 octave. */
    constexpr int hiddenBelow = 24;

    /** Half an octave, in the corner steps of 1/24 octave the edges are fitted in. */
    constexpr int unseenKnee = 12;

    /** Where the noise blurs a band's bottom, the steepest edge is tried at corners every
        quarter of an octave (in the 1/24 octave corner steps) from where the level stands
        clear down to a quarter of an octave below the band's end: there that edge has fallen
        under the noise the band's end stands just clear of, where one further down would
        have left the level clear of the noise below the end too. */
    constexpr int blurredCornerStep = 6;

    bool isBlurredSteepCorner (double order, double sections, int cornerStep, int blurred)
    {
        return order >= steepestSlope - 1.0e-9 && sections == 1.0 && cornerStep <= 0 && cornerStep >= -blurred
               && cornerStep % blurredCornerStep == 0;
    }

    /** How many edges of those that fit are tried beside the best. */
    constexpr size_t triedEdges = 4;

    /** The level where an edge is fitted: at log-spaced points from bin @p edge to bin @p inner,
        each point's frequency on the scale the edge falls on (ln f below the band, the bilinear
        transform's above). */
    struct EdgeSamples
    {
        static constexpr int points = 24;
        /** How much more than the best an edge's residual may be and still fit the level as well. */
        static constexpr double alike = (double) (points + 1) * edgeFitTolerance * edgeFitTolerance;
        bool low = true;
        double bins = 0.0, quarter = 0.0;
        std::array<double, points + 1> lnK {}, ys {};

        EdgeSamples (const std::vector<double>& lnLevel, size_t edge, size_t inner, bool lowSide)
            : low (lowSide), bins (2.0 * (double) (lnLevel.size() - 1)), quarter (juce::MathConstants<double>::halfPi / (0.5 * bins))
        {
            const double span = std::log ((double) inner / (double) edge);
            for (int i = 0; i <= points; ++i)
            {
                const double k = (double) edge * std::exp (span * i / points);
                lnK[(size_t) i] = warped (k);
                ys[(size_t) i] = lnLevel[(size_t) std::lround (k)];
            }
        }

        double warped (double k) const { return low ? std::log (k) : std::log (std::tan (k * quarter)); }

        /** The sum over the points of the squared residual (its mean taken out, the level an
            offset of its own) of an edge of @p order in @p sections cornered at bin @p corner. */
        double residual (double corner, double order, double sections) const
        {
            std::array<double, points + 1> curve {};
            const double lnCorner = warped (corner);
            double mean = 0.0;
            for (size_t i = 0; i < curve.size(); ++i)
            {
                const double lnR = low ? lnCorner - lnK[i] : lnK[i] - lnCorner;
                curve[i] = -0.5 * sections * std::log1p (std::exp (2.0 * order / sections * lnR));
                mean += ys[i] - curve[i];
            }
            mean /= (double) curve.size();
            double error = 0.0;
            for (size_t i = 0; i < curve.size(); ++i)
                error += (ys[i] - curve[i] - mean) * (ys[i] - curve[i] - mean);
            return error;
        }
    };

    /** Fits edges to @p lnLevel (least squares over log-spaced points, from bin @p edge to bin
        @p inner, the level an offset of its own), of up to @p steepest orders; below the band
        corners down to @p hidden steps past its end are tried too, and the steepest edge at
        corners spread over the first @p blurred of them. */
    EdgeFit fitEdge (const std::vector<double>& lnLevel, size_t edge, size_t inner, bool low, int hidden, double orderStep,
                     bool flatToo, int blurred, double steepest = steepestSlope)
    {
        const EdgeSamples samples (lnLevel, edge, inner, low);
        const double bins = samples.bins;
        Edge best;
        best.low = low;
        best.bins = bins;
        double bestError = 1.0e300;
        struct Candidate { Edge edge; double error; };
        std::vector<Candidate> candidates, blurredSteep;
        candidates.reserve (4 * 40);
        for (const double sections : { 1.0, 1.5, 2.0, 3.0 })
            for (double order = 0.0; order <= steepest + 1.0e-9; order += orderStep)
                for (int c = low ? -hidden : -72; c <= (low ? 72 : 0); ++c)
                {
                    const double corner = (double) edge * std::exp (c * std::log (2.0) / 24.0);
                    const double error = samples.residual (corner, order, sections);
                    const Edge candidate { corner, order, sections, low, bins };
                    if (error < bestError)
                    {
                        bestError = error;
                        best = candidate;
                    }
                    if (low && isBlurredSteepCorner (order, sections, c, blurred))
                        blurredSteep.push_back ({ candidate, error });
                    // Above the band, an edge whose corner lies at its very end is a knee no
                    // level shows: beside the best fit only those turned half an octave inside
                    // it, where the level has seen them, count.
                    if (! low && c > -unseenKnee && order > 0.0)
                        continue;
                    if (candidates.empty() || candidates.back().edge.order != order || candidates.back().edge.sections != sections)
                        candidates.push_back ({ candidate, error });
                    else if (error < candidates.back().error)
                        candidates.back() = { candidate, error };
                    if (order == 0.0)
                        break;
                }
        const double within = bestError + EdgeSamples::alike;
        std::vector<Edge> fitting;
        for (const auto& c : candidates)
            if (c.error <= within)
                fitting.push_back (c.edge);
        std::sort (fitting.begin(), fitting.end(), [] (const Edge& a, const Edge& b) { return a.order < b.order; });
        EdgeFit fit { best };
        for (size_t t = 0; t < triedEdges && fitting.size() > 1; ++t)
        {
            const auto& e = fitting[t * (fitting.size() - 1) / (triedEdges - 1)];
            if (std::find (fit.begin(), fit.end(), e) == fit.end())
                fit.push_back (e);
        }
        // Where the noise ends the band below before its edge has fallen far (@p flatToo), its
        // last bins stand within a few dB of the noise, whose power was taken out of them: a
        // droop there may be the noise's, and the level carried on flat stays among the edges
        // tried, however well steep ones fit (a full-range speaker behind 250 Hz, read above
        // 2.6 kHz at 30 dB, was tried only behind steep edges the droop fitted, and read
        // reversed, as sure).
        if (flatToo && std::none_of (fit.begin(), fit.end(), [] (const Edge& e) { return e.order == 0.0; }))
            fit.push_back ({ (double) edge, 0.0, 1.0, true, bins });
        // Where the noise blurs the band's bottom (@p blurred corner steps from the bin the
        // edge is fitted from down to the band's end), where a steep edge's corner lies there
        // matters to the phase as much as its slope, and the level cannot say: the steepest
        // edge is tried at corners spread over it, as far as any of them fits.
        for (const auto& h : blurredSteep)
            if (h.error <= within && std::find (fit.begin(), fit.end(), h.edge) == fit.end())
                fit.push_back (h.edge);
        return fit;
    }

    /** Above the band, the edge of exactly @p order (of any sections, its corner up to three
        octaves inside where @p samples start) that fits them best. */
    Edge bestHighEdgeOfOrder (const EdgeSamples& samples, size_t edge, double order)
    {
        Edge best { (double) edge, order, 1.0, false, samples.bins };
        double bestError = 1.0e300;
        for (const double sections : { 1.0, 1.5, 2.0, 3.0 })
            for (int c = -72; c <= 0; ++c)
            {
                const double corner = (double) edge * std::exp (c * std::log (2.0) / 24.0);
                if (const double error = samples.residual (corner, order, sections); error < bestError)
                {
                    bestError = error;
                    best = { corner, order, sections, false, samples.bins };
                }
            }
        return best;
    }

    /** The stretch faded in and out: half-cosine fades keep its ends from ringing across the
        spectrum. The fade in stays short: a low driver's arrival starts to rise tens of
        milliseconds before its peak, and the stretch opens only a little before that rise. */
    struct Tapered
    {
        std::vector<float> stretch;
        double windowEnergy = 0.0;
    };

    Tapered tapered (const std::vector<float>& response, int from, int peakAt, double fs, int end)
    {
        Tapered t { std::vector<float> ((size_t) end, 0.0f), 0.0 };
        const int length = end - from;
        const int fadeIn = std::min ({ length / fadeDivisor, (peakAt - from) / 2, (int) (longestFadeIn * fs) }), fadeOut = length / fadeDivisor;
        for (int j = 0; j < length; ++j)
        {
            double g = 1.0;
            if (j < fadeIn)
                g = 0.5 * (1.0 - std::cos (pi * j / fadeIn));
            else if (j >= length - fadeOut)
                g = 0.5 * (1.0 + std::cos (pi * (j - (length - fadeOut)) / fadeOut));
            t.stretch[(size_t) (from + j)] = (float) (response[(size_t) (from + j)] * g);
            t.windowEnergy += g * g;
        }
        return t;
    }

    /** The noise's level per bin and per sample of a window: times a window's energy, as it
        stands in a stretch of the response faded by that window. */
    std::vector<double> noiseDensityOf (const std::vector<float>& noise, const std::vector<std::complex<double>>& noiseBins, int n)
    {
        std::vector<double> density ((size_t) n / 2 + 1, 0.0);
        if (noise.size() < shortestNoise)
            return density;
        const int length = std::min ((int) noise.size(), n);
        const auto levelOf = [] (const std::vector<std::complex<double>>& xs, double scale)
        {
            std::vector<double> power (xs.size());
            for (size_t k = 0; k < power.size(); ++k)
                power[k] = std::norm (xs[k]);
            auto level = smoothed (power, noiseSmoothing);
            for (auto& v : level)
                v *= scale;
            return level;
        };
        // Cut square, the noise's loud low end spreads up over every bin above it: an idling
        // engine's rumble read 20 to 25 dB above the noise's level over a tweeter's band, and
        // the band's bottom octave was taken for noise. With its ends briefly faded it spreads
        // no further than the stretches' own fades let it. The two readings hold the same noise
        // and differ by little but that spread, so where the square one stands well above the
        // faded one, the faded one is read; elsewhere the square one.
        const int fade = std::max (1, length / noiseFadeDivisor);
        std::vector<float> faded ((size_t) length);
        double energy = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const int fromEnd = std::min (j, length - 1 - j);
            const double g = fromEnd < fade ? 0.5 * (1.0 - std::cos (pi * (fromEnd + 0.5) / fade)) : 1.0;
            faded[(size_t) j] = (float) (noise[(size_t) j] * g);
            energy += g * g;
        }
        const auto square = levelOf (noiseBins, 1.0 / (double) length), fadedLevel = levelOf (spectrumOf (faded, n), 1.0 / energy);
        for (size_t k = 0; k < density.size() && k < square.size(); ++k)
            density[k] = square[k] > spreadAbove * fadedLevel[k] ? fadedLevel[k] : square[k];
        return density;
    }

    /** The stretch of bins the reading trusts: within the sweep's range, loud enough and
        clear of the noise, around the band's loudest point. */
    struct Band
    {
        bool found = false;
        size_t lo = 0, hi = 0, loudest = 0;
        bool anchored = false;    // the high edge carried on from its level over the band's last sixth of an octave
        size_t carriedFrom = 0;   // past this bin (hi, or below it where the noise blurs the top) the high edge carries on
        size_t lowCarriedFrom = 0; // below this bin (lo, or above it where the noise blurs the bottom) the low edge carries on
        double top = 0.0;
        std::vector<bool> trusted;
    };

    Band trustedBand (const std::vector<double>& power, const std::vector<double>& level, const std::vector<double>& noiseLevel,
                      size_t firstBin, size_t lastBin)
    {
        Band b;
        for (size_t k = firstBin; k <= lastBin; ++k)
            b.top = std::max (b.top, level[k]);
        if (! (b.top > 0.0))
            return b;

        b.trusted.assign (level.size(), false);
        auto& trusted = b.trusted;
        size_t loudest = 0;
        for (size_t k = firstBin; k <= lastBin; ++k)
        {
            trusted[k] = level[k] > b.top * trustedRange && level[k] > trustedAboveNoise * noiseLevel[k] && power[k] > 0.0;
            if (trusted[k] && (loudest == 0 || level[k] > level[loudest]))
                loudest = k;
        }
        if (loudest == 0)
            return b;

        // Noise alone clears the line here and there by chance, far off the band, and where
        // it is loud and hard to read (an engine's rumble at 30 dB) a stretch of it can be the
        // loudest part: of the stretches clear across gaps of at most widestGap, the one that
        // spans the most octaves is the band.
        size_t lo = 0, hi = 0;
        for (size_t k = firstBin, runLo = 0, runHi = 0; k <= lastBin + 1; ++k)
        {
            const bool clearHere = k <= lastBin && trusted[k];
            if (clearHere && runLo != 0 && (double) k > (double) runHi * widestGap)
            {
                if (lo == 0 || (double) runHi / (double) runLo > (double) hi / (double) lo)
                    lo = runLo, hi = runHi;
                runLo = 0;
            }
            if (clearHere)
            {
                if (runLo == 0)
                    runLo = k;
                runHi = k;
            }
            if (k > lastBin && runLo != 0 && (lo == 0 || (double) runHi / (double) runLo > (double) hi / (double) lo))
                lo = runLo, hi = runHi;
        }
        loudest = lo;
        for (size_t k = lo; k <= hi; ++k)
            if (trusted[k] && level[k] > level[loudest])
                loudest = k;
        // Most of the band, counted over log frequency as the band is heard, must be clear.
        // Where the noise rises towards an end, clear bins thin out there without a gap wide
        // enough to end the band: that end is taken in, a sixth of an octave at a time (at
        // 40 dB a midwoofer's band, clear from 55 Hz to 2 kHz, was given up for the white
        // noise over its top octaves, most of its bins).
        std::vector<double> all (level.size() + 1, 0.0), clear (level.size() + 1, 0.0);
        for (size_t k = 1; k < level.size(); ++k)
        {
            all[k + 1] = all[k] + 1.0 / (double) k;
            clear[k + 1] = clear[k] + (trusted[k] ? 1.0 / (double) k : 0.0);
        }
        const auto clearShare = [&] (size_t from, size_t to) { return (clear[to + 1] - clear[from]) / (all[to + 1] - all[from]); };
        while ((double) hi >= (double) lo * narrowestBand && clearShare (lo, hi) < 0.5)
        {
            const auto lowEnd = (size_t) ((double) lo * widestGap), highEnd = (size_t) ((double) hi / widestGap);
            if (clearShare (lo, lowEnd) < clearShare (highEnd, hi))
                for (lo = lowEnd; lo < hi && ! trusted[lo]; ++lo) {}
            else
                for (hi = highEnd; hi > lo && ! trusted[hi]; --hi) {}
        }
        for (size_t k = firstBin; k <= lastBin; ++k)
            trusted[k] = trusted[k] && k >= lo && k <= hi;
        // Too little of a band to read a phase from: the noise leaves no band.
        if ((double) hi < (double) lo * narrowestBand || clearShare (lo, hi) < 0.5)
            return b;
        b.found = true;
        b.lo = lo;
        b.hi = hi;
        b.loudest = loudest;
        return b;
    }

    /** Whether a shorter stretch's band @p shorter, cut below at @p firstBin by its length, holds
        only the skirt above the band a longer stretch read (@p longer): loudest at the very bin
        it is cut at, while the longer one's loudest lies below it. Its level and phase there are
        no band's: a subwoofer behind 25/80 Hz filters with a mode at 45 Hz, read from 80 ms past
        its peak over 63 to 662 Hz (more octaves than its whole band read over 250 ms, 22 to
        151 Hz), was read 9.1 ms late with 5.4 ms of doubt. */
    bool holdsOnlyTheSkirt (const Band& shorter, size_t firstBin, const Band& longer)
    {
        return longer.found && shorter.lo == firstBin && shorter.loudest == firstBin && longer.loudest < firstBin;
    }

    /** Where a band ending on a skirt has its high edge fitted and carried on from: its
        highest bin, down to its loudest, whose level with the noise in it stands
        fittedAboveNoise above the noise's; the band's top where it ends level. */
    size_t highestClearBin (const Band& b, const std::vector<double>& heard, const std::vector<double>& noiseLevel)
    {
        size_t k = b.hi;
        if (! (heard[k] < skirtBelowTop * b.top))
            return k;
        while (k > b.loudest && ! (heard[k] > fittedAboveNoise * noiseLevel[k]))
            --k;
        return k;
    }

    /** Where the noise ends a band below, where its low edge is fitted and carried on from:
        its lowest bin, up to its loudest, whose level with the noise in it stands
        fittedAboveNoise above the noise's. Nearer the noise, what taking the noise out leaves
        is no edge's level: before the edge has fallen far, a tweeter's 2.6 kHz 48 dB/oct
        high-pass read at 30 dB as a knee of one and a half orders, the noise's floor standing
        in for its skirt, and its sign reversed, and a steep edge can fall anywhere below that
        bin; on a skirt fallen 55 dB, the same tweeter at 60 dB read as behind some 30 dB/oct
        in place of its 60, the floor holding up the skirt's last bins, and its sign reversed
        as sure, two samples late. */
    size_t lowestClearBin (const Band& b, const std::vector<double>& heard, const std::vector<double>& noiseLevel,
                           double margin = fittedAboveNoise)
    {
        size_t k = b.lo;
        while (k < b.loudest && ! (heard[k] > margin * noiseLevel[k]))
            ++k;
        return k;
    }

    /** The noise's level is read from a short quiet stretch: where it holds under this many
        periods, the level there is one or two draws of the noise and scatters by 10 dB from
        one recording to the next. */
    constexpr double periodsInNoise = 5.0;
    constexpr double fittedAboveScatteredNoise = 31.6;   // power ratio, 15 dB

    /** Whether a band's bottom lies on a skirt (fallen 20 dB below its top) at frequencies
        where the noise's level is so scattered: there a skirt read a few dB above the noise
        may be the noise's own level, fitted as a shallow edge (a woofer's 48 dB/oct high-pass
        at 80 Hz, read down to 31 Hz in white noise at 25 to 40 dB, was fitted as 15 dB/oct, and
        the excess peaked on the next lobe, 1.5 to 4.4 ms late, its sign reversed, as sure). */
    bool skirtOnScatteredNoise (const Band& b, const std::vector<double>& heard, double binHz, size_t noiseLength, double fs)
    {
        return noiseLength >= shortestNoise && heard[b.lo] < skirtBelowTop * b.top
               && (double) b.lo * binHz * (double) noiseLength / fs < periodsInNoise;
    }

    /** A driver's own roll-off above its band: two orders, a Butterworth's. */
    constexpr double rollOffOrder = 2.0;

    /** Whether the noise, not the sweep's range, ends the band above: a sixth of an octave or
        more below the range's top. */
    bool noiseEndsBand (const Band& b, size_t lastBin, size_t noiseLength)
    {
        return noiseLength >= shortestNoise && (double) b.hi * widestGap < (double) lastBin;
    }

    /** Whether the noise ends the band above (noiseEndsBand) while the level there has not
        fallen 20 dB below the band's top: no roll-off past that end has shown yet. */
    bool noiseEndsBandLevel (const Band& b, const std::vector<double>& heard, size_t lastBin, size_t noiseLength)
    {
        return noiseEndsBand (b, lastBin, noiseLength) && ! (heard[b.hi] < skirtBelowTop * b.top);
    }

    /** A crossover's low-pass at its steepest, 48 dB/oct: eight orders. */
    constexpr double crossoverOrder = 8.0;

    /** How far below its level half an octave inside it (over the sixth to the half octave
        below its end) the band's last twelfth of an octave may stand and still show no knee. */
    constexpr double unfallenDb = 1.0;

    /** Where the low-pass above a subwoofer's band is known (typed for the channel), the level
        past the band's end settles at its order and the driver's own roll-off's two: the noise
        ends the band on the skirt's knee, where edges of four to seven orders fit the level
        alike, and each order moves the arrival some 0.5 to 0.9 ms (a subwoofer behind
        Linkwitz-Riley 24 dB/oct at 80 Hz, its own roll-off at 120 Hz, read 0.7 to 1.9 ms late,
        shown plain, at 45 to 50 dB; behind 48 dB/oct its delay was withheld at any noise).
        Edges three quarters of an order either way of it give the arrival its doubt. */
    constexpr double knownSkirtSpread = 0.75;

    /** The order an edge above the band falls at, at bin @p k: its local slope. */
    double orderAt (const Edge& e, double k)
    {
        constexpr double step = 1.01;
        return -(e.at (k * step) - e.at (k / step)) / (2.0 * std::log (step));
    }

    /** How far the band's last twelfth of an octave stands below its level half an octave
        inside it (over the sixth to the half octave below its end), in dB. Under unfallenDb,
        the band, ended above by the noise, still stands at its level there: a steep low-pass
        is maximally flat up to its knee, so one just past the band's end moves its level by
        nothing the band shows, yet holds the arrival back by some four fifths of a period of
        its corner (a midwoofer behind 48 dB/oct at 3.5 kHz, its band ended by white noise at
        30 dB near 3.4 kHz, read 0.27 ms late with 0.03 ms of doubt; behind 12 to 24 dB/oct,
        0.05 to 0.13 ms with a midrange at 5 kHz). */
    double fallAtEndDb (const Band& b, const std::vector<double>& lnLevel)
    {
        const auto meanLn = [&lnLevel] (double from, double to)
        {
            double sum = 0.0;
            int count = 0;
            for (auto k = (size_t) std::max (1.0, from); k <= (size_t) std::min ((double) lnLevel.size() - 1.0, to); ++k, ++count)
                sum += lnLevel[k];
            return count > 0 ? sum / count : 0.0;
        };
        const double hi = (double) b.hi;
        const double inside = meanLn (hi / std::sqrt (2.0), hi / std::pow (2.0, 1.0 / 6.0));
        const double atEnd = meanLn (hi / std::pow (2.0, 1.0 / 12.0), hi);
        return (inside - atEnd) * 20.0 / std::log (10.0);
    }

    /** How far the band's end may have fallen and a crossover's steep knee still lie at it
        unfitted: a low-pass is 3 dB down at its corner, so near that its knee lies inside the
        band, where the high edge is fitted to it (half a dB short of it for the cabin's ripple:
        at 3 dB, midranges and full-range speakers behind 12 dB/oct at 4 to 5 kHz, read within
        a sample at 40 dB, were doubted past their line). */
    constexpr double kneeInBandDb = 2.5;

    /** How far the band's end may have fallen and a crossover's knee there still be taken by
        the edge fitted of fractions of an order for a shallower slope than it is: a
        Linkwitz-Riley low-pass is 6 dB down at its corner (midwoofers behind 24 to 48 dB/oct
        at 3.5 kHz, their ends fallen 2.6 to 5.3 dB, read 0.07 to 0.23 ms late with 0.03 to
        0.04 ms of doubt). Nothing in the level tells such a knee from a gentle one the edge
        follows: the doubt is the caller's to take where a crossover's steep low-pass is known
        to lie there. */
    constexpr double fallenKneeDb = 6.0;

    /** Where the band's end has begun to fall (by @p fallDb over its last twelfth of an
        octave), the corner of a crossover's 48 dB/oct low-pass that falls as far there: the
        edge fitted over the band's top octave, most of it level, takes that fall as a
        shallow slope, and the steep knee it may be holds the arrival back further (a
        midwoofer behind 48 dB/oct at 3.5 kHz in white noise at 30 dB read 0.25 ms late
        with 0.03 ms of doubt; behind 12 to 24 dB/oct, 0.05 to 0.14 ms with a midrange at
        5 kHz or a midwoofer at 3.5 kHz). */
    double steepCornerForFall (const Band& b, double fallDb)
    {
        const double at = (double) b.hi / std::pow (2.0, 1.0 / 24.0);
        return at / std::pow (std::pow (10.0, fallDb / 10.0) - 1.0, 1.0 / (2.0 * crossoverOrder));
    }

    /** Where a subwoofer's band ends even in the clear: its low-pass's skirt has fallen past the
        trusted 70 dB below this (80 Hz Linkwitz-Riley 24 dB/oct and its own roll-off at 120 Hz
        by some 77 dB at 400 Hz). */
    constexpr double subwooferBandsEndHz = 400.0;

    /** Whether the band ends on a low-pass's skirt (fallen 20 dB below its top) above where a
        subwoofer's band ends. */
    bool endsOnSkirtAboveSubwoofers (const Band& b, const std::vector<double>& heard, double binHz)
    {
        return (double) b.hi * binHz > subwooferBandsEndHz && heard[b.hi] < skirtBelowTop * b.top;
    }

    /** The ln-magnitude: as measured where trusted (smoothed: filters are smooth, the fine
        ripple of reflections is left to the excess), across a gap in a straight line over
        ln f, beyond the ends as the edges fitted there go on. */
    std::vector<double> lnLevelOf (const std::vector<double>& level)
    {
        std::vector<double> lnLevel (level.size(), 0.0);
        for (size_t k = 1; k < level.size(); ++k)
            lnLevel[k] = 0.5 * std::log (level[k] + 1.0e-300);
        return lnLevel;
    }

    /** Where the edge at the band's low (@p low) or high end is fitted to, from that end
        inwards: a third of an octave to an octave, no further than the band's loudest point. */
    size_t edgeInner (const Band& b, bool low)
    {
        if (low)
        {
            const auto from = (double) std::max (b.lo, b.lowCarriedFrom);
            return std::min ((size_t) juce::jlimit (from * shortestFit, from * longestFit, (double) b.loudest), b.hi);
        }
        const auto from = (double) (b.carriedFrom > b.lo ? b.carriedFrom : b.hi);
        return std::max ((size_t) juce::jlimit (from / longestFit, from / shortestFit, (double) b.loudest), b.lo);
    }

    std::vector<double> lnMagnitude (const std::vector<double>& level, const std::vector<double>& lnLevel, const Band& b, size_t half,
                                     const Edge& lowEdge, const Edge& highEdge)
    {
        const size_t lo = std::max (b.lo, b.lowCarriedFrom), hi = b.carriedFrom > lo ? std::min (b.carriedFrom, b.hi) : b.hi;
        const double lnTop = 0.5 * std::log (b.top);
        std::vector<double> lnMag (half + 1, 0.0);
        size_t previous = lo;
        for (size_t k = lo; k <= hi; ++k)
        {
            if (! b.trusted[k])
                continue;
            lnMag[k] = 0.5 * std::log (level[k]);
            if (k > previous + 1)
            {
                const double a = std::log ((double) previous), c = std::log ((double) k);
                for (size_t j = previous + 1; j < k; ++j)
                {
                    const double t = (std::log ((double) j) - a) / (c - a);
                    lnMag[j] = lnMag[previous] + t * (lnMag[k] - lnMag[previous]);
                }
            }
            previous = k;
        }
        // Carried on from within the band, from the edge's level over the first sixth of an
        // octave above that bin: one bin near the noise would move the whole edge.
        double lowOffset = lnLevel[lo] - lowEdge.at ((double) lo);
        if (lo > b.lo)
        {
            double sum = 0.0;
            int n = 0;
            for (auto k = lo; k <= std::min (hi, (size_t) ((double) lo * widestGap)); ++k, ++n)
                sum += lnLevel[k] - lowEdge.at ((double) k);
            lowOffset = n > 0 ? sum / n : lowOffset;
        }
        for (size_t k = 1; k < lo; ++k)
            lnMag[k] = lowOffset + lowEdge.at ((double) k);
        // Where its slope holds the time, carried on from the edge's level over the last sixth
        // of an octave, not from the last bin alone: what taking the noise out leaves in one
        // bin moves the whole level beyond it, and a step there turns the band's phase as a
        // delay does.
        double offset = 0.0;
        int count = 0;
        for (auto k = std::max (lo, (size_t) ((double) hi / widestGap)); k <= hi; ++k, ++count)
            offset += lnLevel[k] - highEdge.at ((double) k);
        offset = count > 0 && b.anchored ? offset / count : lnLevel[hi] - highEdge.at ((double) hi);
        for (size_t k = hi + 1; k <= half; ++k)
            lnMag[k] = offset + highEdge.at ((double) k);
        lnMag[0] = lnMag[1];
        for (auto& v : lnMag)
            v = std::max (v, lnTop - deepestLn);
        return lnMag;
    }

    /** The excess: each trusted bin turned back by its minimum phase, weighted by its level
        and faded in and out at the band's ends; with the band's own shape (the weights) and
        the turn each bin takes, for the noise to go through. */
    struct Excess
    {
        std::vector<std::complex<double>> bins, shape, through;
        double centreHz = 0.0;
    };

    Excess excessOf (const std::vector<std::complex<double>>& x, const std::vector<double>& power, const std::vector<double>& phaseMin,
                     const Band& b, double binHz)
    {
        const size_t bins = power.size();
        Excess ex { std::vector<std::complex<double>> (bins), std::vector<std::complex<double>> (bins),
                    std::vector<std::complex<double>> (bins), 0.0 };
        const double lnLo = std::log ((double) b.lo), lnHi = std::log ((double) b.hi);
        double sumW = 0.0, sumWLnF = 0.0;
        for (size_t k = b.lo; k <= b.hi; ++k)
        {
            if (! b.trusted[k])
                continue;
            const double lf = std::log ((double) k);
            double taper = 1.0;
            if (lf - lnLo < excessFade)
                taper = 0.5 * (1.0 - std::cos (pi * (lf - lnLo) / excessFade));
            if (lnHi - lf < excessFade)
                taper = std::min (taper, 0.5 * (1.0 - std::cos (pi * (lnHi - lf) / excessFade)));
            const double magnitude = std::sqrt (power[k]);
            const double weight = taper * magnitude;
            const auto turn = std::polar (1.0, -phaseMin[k]);
            ex.through[k] = turn * (weight / magnitude);
            ex.bins[k] = x[k] * ex.through[k];
            ex.shape[k] = weight;
            sumW += weight;
            sumWLnF += weight * std::log ((double) k * binHz);
        }
        if (sumW > 0.0)
            ex.centreHz = std::exp (sumWLnF / sumW);
        return ex;
    }

    /** Where the excess peaks, searched from a while before the peak to just after it:
        filters hold the peak back, never ahead. The excess is band-limited below half the
        sample rate, so it is read between the samples too: a spike between two samples shows
        each well under its height, and a lobe of the other sign on a sample beside it can
        look higher (a tweeter behind a 2.6 kHz 48 dB/oct high-pass, its arrival 1.9 samples
        before its peak, was read on the reversed lobe at the peak, which a shallower edge
        left on the grid, at 25 to 60 dB). */
    struct Delay
    {
        int at = 0;           // the sample nearest the spike
        double fine = 0.0;    // the spike, in samples
        double value = 0.0;   // its signed height, between the samples
    };

    /** Sub-sample steps, and the windowed sinc's taps each side. */
    constexpr int delaySubSteps = 16;
    constexpr int delayTaps = 12;

    double between (const std::vector<float>& e, int i, double t)
    {
        if (t == 0.0)
            return e[(size_t) i];
        // Divided by the taps' own sum, so a level stretch reads as itself: the windowed
        // sinc gains 1e-4 half way between samples, more than a subwoofer's broad spike
        // falls over a sample, and its every reading landed half way.
        double sum = 0.0, weights = 0.0;
        for (int k = -delayTaps + 1; k <= delayTaps; ++k)
        {
            const int j = i + k;
            if (j < 0 || j >= (int) e.size())
                continue;
            const double x = t - (double) k;
            const double window = 0.5 + 0.5 * std::cos (pi * x / (double) delayTaps);
            const double tap = std::sin (pi * x) / (pi * x) * window;
            sum += (double) e[(size_t) j] * tap;
            weights += tap;
        }
        return std::abs (weights) > 0.5 ? sum / weights : sum;
    }

    Delay delayIn (const std::vector<float>& e, int peakAt, double fs, int n)
    {
        const int from = std::max (0, peakAt - (int) (searchBefore * fs)), to = std::min (n - 2, peakAt + (int) (searchAfter * fs));
        int at = from;
        for (int j = from; j <= to; ++j)
            if (std::abs (e[(size_t) j]) > std::abs (e[(size_t) at]))
                at = j;
        // The lobes beside the largest sample are read between the samples as well.
        Delay d { at, (double) at, (double) e[(size_t) at] };
        for (int i = std::max (from, at - 2); i <= std::min (to, at + 2); ++i)
            for (int step = 0; step < delaySubSteps; ++step)
                if (const double value = between (e, i, (double) step / delaySubSteps); std::abs (value) > std::abs (d.value))
                {
                    d.fine = i + (double) step / delaySubSteps;
                    d.value = value;
                }
        // Refined further on the parabola through the neighbouring steps.
        const double h = 1.0 / delaySubSteps;
        const auto valueAt = [&] (double t)
        {
            const auto i = (int) std::floor (t);
            return std::abs (between (e, i, t - i));
        };
        const double l = valueAt (d.fine - h), c = std::abs (d.value), r = valueAt (d.fine + h);
        if (const double den = l - 2.0 * c + r; std::abs (den) > 1.0e-30)
            d.fine += h * juce::jlimit (-0.5, 0.5, 0.5 * (l - r) / den);
        d.at = juce::jlimit (0, n - 1, (int) std::lround (d.fine));
        return d;
    }

    /** How far the noise, gone through the excess's turn, reaches near any value of it: about
        four times its RMS. The turn's phase moves no energy, so any edge's turn will do. */
    double noiseReach (const std::vector<float>& noise, const std::vector<std::complex<double>>& noiseBins, const Excess& ex, int n)
    {
        if (noise.size() < shortestNoise)
            return 0.0;
        auto ns = noiseBins;
        for (size_t k = 0; k < ns.size(); ++k)
            ns[k] *= ex.through[k];
        const auto filtered = signalOf (ns, n);
        // All of it: a narrow band spreads the short stretch well past its end.
        const int stretchLength = std::min ((int) noise.size(), n);
        double energy = 0.0;
        for (const auto value : filtered)
            energy += (double) value * value;
        return noiseReachFactor * std::sqrt (energy / stretchLength);
    }

    /** How sure the sign at the delay is: what the other sign reaches near it beyond the
        band's own shape at that delay (what a clean arrival rings to on its own), or the
        noise gone through the same turn, against the delay's value. */
    double certaintyOf (const std::vector<float>& e, Excess& ex, const Delay& d, bool positive, double reach, double fs, int n)
    {
        const double s = std::abs (d.value);
        for (size_t k = 0; k < ex.shape.size(); ++k)
            ex.shape[k] *= std::polar (1.0, -2.0 * pi * (double) k * d.fine / n);
        const auto model = signalOf (ex.shape, n);
        const double scale = model[(size_t) d.at] != 0.0f ? e[(size_t) d.at] / model[(size_t) d.at] : 0.0;

        const int before = (int) (std::max (shortestBefore, ringPeriods / ex.centreHz) * fs);
        const int after = (int) (std::max (shortestAfter, ringPeriods / ex.centreHz) * fs);
        double opposite = 0.0;
        for (int j = std::max (0, d.at - before); j < std::min (n, d.at + after); ++j)
        {
            const double rest = e[(size_t) j] - scale * model[(size_t) j];
            opposite = std::max (opposite, positive ? -rest : rest);
        }

        const double against = std::max (opposite, reach);
        double certainty = 1.0 - against / s;
        if (reach > 0.0)
            certainty = std::min (certainty, noiseMarginShare * (s - opposite) / reach);
        return certainty;
    }

    /** How much lower than the chosen spike (of @p height) another edge's may stand and still
        be as likely: within a twentieth, or within what the noise (of @p reach) can move two
        spikes apart. */
    double indistinctBy (double height, double reach)
    {
        return std::max (indistinctShare * height, noiseMarginShare * reach);
    }

    /** Whether an edge above the band that the level fits a little worse leaves a spike
        clearly higher than the best fit's (of @p chosenHeight): an edge there turns the band's
        phase much as a delay does, so the phase seldom tells them apart, but a steep knee the
        level's last bins suggest at the very top of the sweep's range (noise taken out of them,
        not a filter) turns the top octave's phase no delay explains, and its spike stands
        lower and spread. A full-range speaker read in an idling engine's noise was taken
        behind 60 dB/oct at 17.9 kHz, two samples early, while flat edges left a spike a
        tenth higher. */
    bool standsAbove (double height, double chosenHeight, double reach)
    {
        return height - chosenHeight > indistinctBy (chosenHeight, reach);
    }

    /** Where the edges above a band that ends high put the arrival (@p alike: theirs, in
        samples, of those the phase cannot tell apart, the chosen one's first): the phase
        cannot choose among edges that fit the level alike there, and the best fit may be the
        noise's (a steep knee in the band's last bins, the noise taken out of them), so the
        arrival lies in the middle of theirs, and all of their spread is doubted. */
    struct Spread
    {
        double middle = 0.0, width = 0.0;
    };

    Spread spreadOf (const std::vector<double>& alike)
    {
        if (alike.empty())
            return {};
        const auto [first, last] = std::minmax_element (alike.begin(), alike.end());
        return { 0.5 * (*first + *last), *last - *first };
    }

    /** How far from the sign read at the delay the excess may stand turned at its envelope's
        peak: an eighth of a turn, half way to the quarter turn where either sign is as near. */
    constexpr double furthestTurn = pi / 4.0;

    /** Whether the excess, at the peak of its envelope, stands turned away from the sign read
        at the delay by more than furthestTurn. A pure delay peaks with its envelope, turned by
        nothing or by half a turn, whatever the band; a phase the edges carried on did not take
        out (a filter hidden past a band's end the noise set) or that no minimum phase explains
        (two drivers turned apart at their crossover) turns the excess under its envelope, and
        its highest lobe then lies off the envelope's peak: a little more turn moves it half a
        cycle, to a lobe of the other sign, and the edges tried, turning alike, leave no doubt
        that shows it. A midrange and a full-range speaker whose band's top the noise ended at
        25 dB, and a woofer and a tweeter summed at 2 kHz at 40 dB, read reversed as sure, 0.03
        to 0.36 ms off with doubts of 0.001 to 0.08 ms, their excess turned by three fifths to
        two thirds of a quarter turn; right readings stand turned by under a third of one, but
        for a few in the noise at 30 to 40 dB. */
    bool turnedFromSign (const Excess& ex, const std::vector<float>& e, const Delay& d, bool positive, double fs, int n)
    {
        auto quadrature = ex.bins;
        for (auto& b : quadrature)
            b *= std::complex<double> (0.0, -1.0);
        const auto q = signalOf (quadrature, n);
        const int period = (int) std::ceil (fs / ex.centreHz);
        int at = d.at;
        for (int j = std::max (0, d.at - period); j <= std::min (n - 2, d.at + period); ++j)
            if (std::hypot (e[(size_t) j], q[(size_t) j]) > std::hypot (e[(size_t) at], q[(size_t) at]))
                at = j;
        double envelope = 0.0, turn = 0.0;
        for (int i = std::max (0, at - 1); i <= std::min (n - 2, at); ++i)
            for (int step = 0; step < delaySubSteps; ++step)
            {
                const double t = (double) step / delaySubSteps, re = between (e, i, t), im = between (q, i, t);
                if (std::hypot (re, im) > envelope)
                {
                    envelope = std::hypot (re, im);
                    turn = std::atan2 (im, positive ? re : -re);
                }
            }
        return std::abs (turn) > furthestTurn;
    }

    /** The largest value of the other sign within half a period of the band's centre either
        side of the spike: where the spike's own ringing puts its lobes (further off, a lobe
        of the other sign is another arrival, a reflection, not the spike's). */
    constexpr double ownLobePeriods = 0.5;

    Delay otherLobeOf (const std::vector<float>& e, const Delay& d, bool positive, double centreHz, double fs, int n)
    {
        const int before = (int) (ownLobePeriods / centreHz * fs), after = before;
        const auto against = [&] (int j) { return positive ? -(double) e[(size_t) j] : (double) e[(size_t) j]; };
        Delay other { -1, 0.0, 0.0 };
        for (int j = std::max (0, d.at - before); j < std::min (n, d.at + after); ++j)
            if (against (j) > 0.0 && (other.at < 0 || against (j) > against (other.at)))
                other = { j, (double) j, (double) e[(size_t) j] };
        return other;
    }

    /** Whether that lobe, read as a pure delay's spike of the other sign, explains the excess
        as well as the band's own shape lets the chosen one: what it leaves of the chosen
        sign beside it stands under its own height. A clean pure delay's lobes leave several
        times their height there; where the minimum phase was read from a blurred level, the
        excess is a pair of lobes of either sign, and the higher of them was the later one (a
        subwoofer behind 30/63 Hz filters in an idling engine's noise at 40 dB read 8 ms
        late, reversed, as sure). */
    bool otherLobeAlike (const std::vector<float>& e, const Excess& ex, const Delay& other, bool positive, double reach,
                         double fs, int n)
    {
        if (other.at < 0)
            return false;
        auto turned = ex;
        return certaintyOf (e, turned, other, ! positive, reach, fs, n) > 0.0;
    }

    /** What share of the value a pure delay gives a half of the band, read at the delay, may
        stand the other way before that half reads the sign apart. */
    constexpr double reversedHalfShare = 0.25;

    /** Whether the band's lower and upper halves (over log frequency) read the sign apart at
        the delay: a pure delay gives each half its whole value, of one sign, whatever the
        filters, so a half that stands clearly the other way (over a quarter of that value,
        and beyond what the noise, gone through the same turn, can move it) shows that what
        remains is no pure delay. Two drivers on one output whose own roll-offs turn them
        apart at their crossover (a woofer and a tweeter summed behind 2 kHz Linkwitz-Riley
        filters, a notch between them) leave a phase no minimum phase explains: the whole
        read reversed, as sure, while the woofer's half read right. */
    bool halvesDisagree (const Excess& ex, const Band& b, const Delay& d, bool positive, const std::vector<float>& noise,
                         const std::vector<std::complex<double>>& noiseBins, int n)
    {
        const auto& ns = noiseBins;
        const double stretchLength = (double) std::min ((int) noise.size(), n);
        const auto mid = (size_t) std::sqrt ((double) b.lo * (double) b.hi);
        for (const bool lower : { true, false })
        {
            double value = 0.0, whole = 0.0, noiseEnergy = 0.0;
            for (size_t k = lower ? b.lo : mid + 1; k <= (lower ? mid : b.hi); ++k)
            {
                if (! b.trusted[k])
                    continue;
                value += (ex.bins[k] * std::polar (1.0, 2.0 * pi * (double) k * d.fine / n)).real();
                whole += std::abs (ex.bins[k]);
                if (! ns.empty())
                    noiseEnergy += std::norm (ns[k] * ex.through[k]);
            }
            // The noise's RMS at one sample of the turned stretch, in the value's units (the
            // inverse transform's 2 / n left out of both).
            const double noiseRms = ns.empty() ? 0.0 : std::sqrt (noiseEnergy * (double) n / (2.0 * stretchLength));
            const double against = positive ? -value : value;
            if (against > reversedHalfShare * whole && against > noiseMarginShare * noiseReachFactor * noiseRms)
                return true;
        }
        return false;
    }
}

namespace ExcessArrival
{
    Reading read (const std::vector<float>& response, int peakAt, double fs, double sweepLowHz, double sweepHighHz,
                  const std::vector<float>& noise, double lowPassOrder, double ownRollOffBelowHz)
    {
        Reading reading;
        const int length = (int) response.size();
        if (length < 64 || peakAt < 0 || peakAt >= length || ! (fs > 0.0) || ! std::isfinite (fs))
            return reading;

        const int n = 1 << std::max (14, orderOf (2 * length));
        const int half = n / 2;
        const double binHz = fs / n;

        const auto sweepFirstBin = (size_t) std::ceil (sweepLowHz * sweepEndMargin / binHz);
        const auto lastBin = std::min ((size_t) half - 1, (size_t) std::floor (std::min (sweepHighHz / sweepEndMargin, highestFraction * fs) / binHz));
        if (sweepFirstBin < 1 || sweepFirstBin + fewestBins > lastBin)
            return reading;

        // The noise in a stretch grows with its length, the response's energy hardly once its
        // band has rung out: a shorter stretch lets more of a band stand clear of the noise
        // (at 25 to 40 dB a 250 ms stretch left no bin of a midwoofer 10 dB clear in half the
        // readings), a longer one reads further down. Of the stretches, the one whose clear
        // band spans the most octaves is read; each only down to where it holds a few periods.
        // The quiet stretch's spectrum, read once for the noise's level and for what it does
        // through the excess's turn.
        const auto noiseBins = noise.size() >= shortestNoise ? spectrumOf (noise, n) : std::vector<std::complex<double>> {};
        const auto noiseDensity = noiseDensityOf (noise, noiseBins, n);
        struct Stretch
        {
            std::vector<std::complex<double>> x;
            std::vector<double> power, level;
            Band band;
            size_t firstBin = 0;
            std::vector<double> heard;   // the level with the noise in it
            std::vector<double> noiseLevel;
        };
        // A stretch cut short reads only down to where it holds a few periods, yet its fades
        // spread what lies further down up into its band: an idling engine's rumble, read over
        // 10 ms past a tweeter's peak, stood 11 dB above the noise's level at 625 Hz, was read
        // as the tweeter's level there (its band run down two octaves under its 2.6 kHz
        // high-pass) and turned its sign over, as sure, at 80 dB. Such a stretch is read from
        // the response with what lies well under its lowest bin taken out, its phase left as
        // it is.
        const auto whole = spectrumOf (response, n);
        const auto withoutBelow = [&] (size_t firstBin)
        {
            auto bins = whole;
            const double from = (double) firstBin * lowCutFrom, to = (double) firstBin * lowCutTo;
            for (size_t k = 0; k < bins.size() && (double) k < to; ++k)
                bins[k] *= (double) k <= from ? 0.0 : 0.5 * (1.0 - std::cos (pi * ((double) k - from) / (to - from)));
            auto x = signalOf (bins, n);
            x.resize ((size_t) length);
            return x;
        };
        Stretch best;
        double widest = 0.0;
        int previousEnd = -1;
        double longestTop = 0.0;
        for (const auto [before, after] : stretchLengths)
        {
            const int end = std::min (length, peakAt + (int) (after * fs));
            if (end < peakAt + 64 || end == previousEnd)
                continue;
            const int from = std::max (0, peakAt - (int) (before * fs));
            previousEnd = end;
            const double held = (double) (end - peakAt) / fs;
            const auto firstBin = std::max (sweepFirstBin, (size_t) std::ceil (periodsInStretch / held / binHz));
            if (firstBin + fewestBins > lastBin)
                continue;
            const auto window = tapered (firstBin > sweepFirstBin ? withoutBelow (firstBin) : response, from, peakAt, fs, end);
            Stretch s { spectrumOf (window.stretch, n), std::vector<double> ((size_t) half + 1), {}, {}, firstBin };
            for (size_t k = 0; k < s.power.size(); ++k)
                s.power[k] = std::norm (s.x[k]);
            s.level = smoothed (s.power, levelSmoothing);
            auto noiseLevel = noiseDensity;
            for (auto& v : noiseLevel)
                v *= window.windowEnergy;
            s.band = trustedBand (s.power, s.level, noiseLevel, firstBin, lastBin);
            // What the noise adds to the level is taken out of it.
            s.heard = s.level;
            s.noiseLevel = noiseLevel;
            for (size_t k = 0; k < s.level.size(); ++k)
                s.level[k] = std::max (s.level[k] - noiseLevel[k], s.level[k] * leftOfNoise);
            if (longestTop == 0.0)
                longestTop = s.band.top;
            if (! s.band.found || s.band.top < shortCutLevel * longestTop || holdsOnlyTheSkirt (s.band, firstBin, best.band))
                continue;
            const double octaves = std::log2 ((double) s.band.hi / (double) s.band.lo);
            if (! best.band.found || octaves > widest + widerBy)
            {
                widest = octaves;
                best = std::move (s);
            }
        }
        if (! best.band.found)
            return reading;
        const auto& x = best.x;
        const auto& power = best.power;
        const auto& level = best.level;
        auto& band = best.band;
        // Where a whole order of the edge above the band is worth more than a DSP's delay step
        // (its top under 1 / (pi^2 0.05 ms), some 2 kHz), its slope is the arrival's: it is
        // fitted of whole orders and clear of the noise. Higher, a fraction of an order
        // follows the knee of several filters there more closely (midwoofers and midranges
        // read further off their paths with whole orders), and it is worth less than that.
        const bool slopeHoldsTime = (double) band.hi * binHz * pi * pi * delayStepSeconds < 1.0;
        band.anchored = slopeHoldsTime;
        band.carriedFrom = slopeHoldsTime ? highestClearBin (band, best.heard, best.noiseLevel) : band.hi;

        // Past each end the level is carried on by an edge fitted there, a guess the measured
        // level leaves room in. Below the band, of the edges that fit it as well, the phase
        // decides: once the right one is divided out, what remains is a pure delay, a single
        // spike, the highest the excess's fixed weights can give; any other leaves a phase
        // that falls with frequency behind and the spike lower and spread. Above the band an
        // edge turns the band's phase in proportion to frequency, as a delay does, so the
        // phase seldom tells them apart there: the best fit to the level stands, unless another
        // that fits it as well leaves a spike clearly higher, and the others count among those
        // the phase cannot tell apart.
        const auto lnLevel = lnLevelOf (level);
        // Where the noise ends the band below before its edge has fallen 20 dB, a steep
        // high-pass can hide just below it and ring the sign over (a tweeter behind 48 dB/oct
        // at 2.6 kHz read reversed at 25 to 40 dB): no edge carried on from there settles it.
        // Wherever the noise ends it, the edge is fitted only from bins standing clear of it; on
        // a skirt fallen far the phase there is the edge's, so no corners are spread below.
        reading.lowEdgeUnseen = band.lo > best.firstBin && best.heard[band.lo] > lowEdgeShown * band.top;
        // A skirt read near a noise whose level is itself scattered is fitted only from further clear.
        const bool scattered = skirtOnScatteredNoise (band, best.heard, binHz, noise.size(), fs);
        band.lowCarriedFrom = band.lo > best.firstBin || scattered
                                  ? lowestClearBin (band, best.heard, best.noiseLevel, scattered ? fittedAboveScatteredNoise : fittedAboveNoise)
                                  : band.lo;
        const int lifted = (int) std::lround (24.0 * std::log2 ((double) band.lowCarriedFrom / (double) band.lo));
        const bool spreadBelow = reading.lowEdgeUnseen || scattered;
        const int blurred = spreadBelow ? lifted : 0;
        const auto lowFit = fitEdge (lnLevel, band.lowCarriedFrom, edgeInner (band, true), true,
                                     band.lo > best.firstBin ? hiddenBelow + lifted : 0, finerOrderStep, reading.lowEdgeUnseen,
                                     spreadBelow && band.lowCarriedFrom > band.lo ? blurred + blurredCornerStep : 0);
        const auto highFit = fitEdge (lnLevel, band.carriedFrom, edgeInner (band, false), false, 0,
                                      slopeHoldsTime ? wholeOrderStep : finerOrderStep, false, 0);
        struct Trial
        {
            Edge low, high;
            Delay delay;
            double height = 0.0;
            bool positive = true;
        };
        std::vector<Trial> trials;
        const auto tryEdges = [&] (const Edge& low, const Edge& high)
        {
            const auto phase = minimumPhaseFromLnMagnitude (lnMagnitude (level, lnLevel, band, (size_t) half, low, high));
            const auto o = signalOf (excessOf (x, power, phase, band, binHz).bins, n);
            Trial t { low, high, delayIn (o, peakAt, fs, n), 0.0, true };
            t.height = std::abs (t.delay.value);
            t.positive = t.delay.value > 0.0;
            trials.push_back (t);
            return t;
        };
        // The turn's phase moves none of the noise's energy: any edge's excess gives its reach.
        const double reach = noiseReach (noise, noiseBins, excessOf (x, power, std::vector<double> ((size_t) half + 1, 0.0), band, binHz), n);
        // Where the order the skirt above settles at is known, the edge of that order that fits
        // the level best stands for it, as long as it fits the level as well as the best edge
        // and the level is not already steeper than it will be.
        const auto highInner = edgeInner (band, false);
        const EdgeSamples highSamples (lnLevel, band.carriedFrom, highInner, false);
        const double skirtOrder = lowPassOrder > 0.0 ? lowPassOrder + rollOffOrder : 0.0;
        const bool onSkirt = best.heard[band.hi] < skirtBelowTop * band.top;
        const auto fits = [&] (const Edge& e) { return highSamples.residual (e.corner, e.order, e.sections); };
        const bool mayKnow = skirtOrder > 0.0 && slopeHoldsTime && onSkirt;
        const auto known = mayKnow ? bestHighEdgeOfOrder (highSamples, band.carriedFrom, skirtOrder) : highFit.front();
        const bool skirtKnown = mayKnow
                                && fits (known) <= fits (highFit.front()) + EdgeSamples::alike
                                && orderAt (highFit.front(), (double) band.carriedFrom) <= skirtOrder + knownSkirtSpread;
        auto chosen = tryEdges (lowFit.front(), skirtKnown ? known : highFit.front());
        for (size_t i = 1; i < lowFit.size(); ++i)
            if (const auto t = tryEdges (lowFit[i], chosen.high); t.height > chosen.height)
                chosen = t;
        // Below a subwoofer's band the edge chosen is followed up the spike's height (below),
        // where the noise leaves the heights to the phase.
        const bool climbs = ownRollOffBelowHz > 0.0 && chosen.low.order > 0.0 && reach < climbedUnderReach * chosen.height;
        if (skirtKnown)
        {
            // Only the low edges are told apart by the phase; the skirt's order, three quarters
            // of one either way, says how far the arrival may lie from the one read.
            for (const double off : { -knownSkirtSpread, knownSkirtSpread })
            {
                const auto other = bestHighEdgeOfOrder (highSamples, band.carriedFrom, skirtOrder + off);
                reading.skirtOrderDoubt = std::max (reading.skirtOrderDoubt,
                                                    std::abs (tryEdges (chosen.low, other).delay.fine - chosen.delay.fine));
                trials.pop_back();
            }
        }
        else
        {
            for (size_t i = 1; i < highFit.size(); ++i)
                if (const auto t = tryEdges (chosen.low, highFit[i]); standsAbove (t.height, chosen.height, reach))
                    chosen = t;
            // Where nothing says what the skirt becomes and the noise ends it before a driver's own
            // roll-off need show (@p ownRollOffBelowHz), the slope the level falls at where it ends
            // is only a floor for the order it reaches, and the driver's two orders may still come
            // past it unseen: the arrival is read behind the edge midway between, and half the way
            // is its doubt. Where the edge below is followed to its peak, the edge that fits best
            // stands and the whole way is doubted: the midway one made up for the lateness the
            // edge below left (so climbed, a sub behind 30/63 Hz 24 dB/oct filters read 0.4 to
            // 0.6 ms early behind it in 5 draws of 16 at 55 and 65 dB).
            if (ownRollOffBelowHz > 0.0 && slopeHoldsTime && onSkirt && (double) band.carriedFrom * binHz < ownRollOffBelowHz)
            {
                const double shows = orderAt (chosen.high, (double) band.carriedFrom);
                const double floorOrder = std::min (chosen.high.order, shows), ceilingOrder = std::max (chosen.high.order, shows + rollOffOrder);
                const auto fineBehind = [&] (double order)
                {
                    const auto fine = tryEdges (chosen.low, bestHighEdgeOfOrder (highSamples, band.carriedFrom, order)).delay.fine;
                    trials.pop_back();
                    return fine;
                };
                const double atFloor = fineBehind (floorOrder), atCeiling = fineBehind (ceilingOrder);
                // Never shallower than the edge that fits best: the skirt only steepens past its end.
                if (const double midway = 0.5 * (floorOrder + ceilingOrder); ! climbs && midway > chosen.high.order)
                    chosen = tryEdges (chosen.low, bestHighEdgeOfOrder (highSamples, band.carriedFrom, midway));
                reading.skirtOrderDoubt = std::max (std::abs (atFloor - chosen.delay.fine), std::abs (atCeiling - chosen.delay.fine));
            }
        }

        // The edges tried below a subwoofer's band (@p ownRollOffBelowHz given) are a few of
        // those that fit the level alike, an order or more apart, yet there a quarter of an
        // order moves the arrival by a tenth of a millisecond: the true edge lies between them.
        // The spike's height peaks there, so the chosen edge's order is followed a quarter at a
        // time up the height to its top, and set where a parabola through the top and its
        // neighbours peaks (behind 30/63 Hz 24 dB/oct Butterworth filters a sub read 0.35 to
        // 0.4 ms late without noise, behind a 63 Hz 24 dB/oct Linkwitz-Riley alone 0.1 ms).
        // The height rises by a few parts in a thousand on the way: where the noise reaches
        // further than a fiftieth of the spike it moves the heights as much and the climb would
        // follow it (a sub at 40 dB climbed 0.24 ms away from its path), so there the edge stays
        // as chosen. Higher bands gain nothing from it: a woofer's arrivals scattered more.
        const auto peakOrder = [&]
        {
            const auto heightAt = [&] (double order)
            {
                auto low = chosen.low;
                low.order = order;
                const auto t = tryEdges (low, chosen.high);
                trials.pop_back();
                return t.positive == chosen.positive ? t.height : 0.0;
            };
            // The top so far and its neighbours a step below and above it (height 0: none).
            double top = chosen.low.order, hTop = chosen.height;
            double hDown = top - climbStep > 0.0 ? heightAt (top - climbStep) : 0.0, hUp = heightAt (top + climbStep);
            if (const double way = hUp > hTop && hUp >= hDown ? climbStep : hDown > hTop ? -climbStep : 0.0; way != 0.0)
            {
                double hBack = std::exchange (hTop, way > 0.0 ? hUp : hDown), hAhead = 0.0;
                top += way;
                for (int i = 0; i < climbSteps && top + way > 0.0; ++i)
                {
                    if (const double h = heightAt (top + way); h <= hTop)
                    {
                        hAhead = h;
                        break;
                    }
                    else
                    {
                        hBack = std::exchange (hTop, h);
                        top += way;
                    }
                }
                hDown = way > 0.0 ? hBack : hAhead;
                hUp = way > 0.0 ? hAhead : hBack;
            }
            const double bend = hDown + hUp - 2.0 * hTop;
            if (! (hDown > 0.0 && hUp > 0.0 && bend < 0.0))
                return top;
            return top + climbStep * juce::jlimit (-0.5, 0.5, 0.5 * (hDown - hUp) / bend);
        };
        if (climbs)
            if (const double peak = peakOrder(); peak != chosen.low.order)
            {
                auto low = chosen.low;
                low.order = peak;
                chosen = tryEdges (low, chosen.high);
            }

        // Where the noise ends the band on a low-pass's skirt (its last twelfth of an octave
        // fallen a Linkwitz-Riley corner's 6 dB or more) and the edge there is fitted in
        // fractions of an order, a driver's own roll-off just past that end is a corner the
        // fitted edge never has (its corner stays inside the band), and it holds the arrival
        // back: it counts among the edges the phase cannot tell apart, so the arrival lies
        // midway and the way to it is doubted (midranges behind 48 dB/oct at 5 kHz, their own
        // roll-off at 7 kHz, and midwoofers behind 48 dB/oct at 3.5 kHz, theirs at 4 kHz, their
        // bands ended down the skirt at 40 and 60 dB, read 2 to 4 samples late, shown plain
        // with 1 to 2).
        std::optional<double> rollOffAt;
        if (! slopeHoldsTime && ! skirtKnown && noiseEndsBand (band, lastBin, noise.size()) && fallAtEndDb (band, lnLevel) >= fallenKneeDb)
        {
            auto withRollOff = chosen.high;
            withRollOff.rollOffCorner = (double) band.hi;
            rollOffAt = tryEdges (chosen.low, withRollOff).delay.fine;
            trials.pop_back();
        }
        const auto lnMag = lnMagnitude (level, lnLevel, band, (size_t) half, chosen.low, chosen.high);
        const auto phaseMin = minimumPhaseFromLnMagnitude (lnMag);

        const double lnTop = 0.5 * std::log (band.top);
        std::vector<std::complex<double>> own ((size_t) half + 1);
        for (size_t k = 0; k < own.size(); ++k)
            own[k] = std::polar (std::exp (lnMag[k] - lnTop), phaseMin[k]);
        const auto ownImpulse = signalOf (own, n);
        reading.minimumPhase.assign (ownImpulse.begin(), ownImpulse.begin() + std::min (n, (int) (0.25 * fs)));

        auto excess = excessOf (x, power, phaseMin, band, binHz);
        if (! (excess.centreHz > 0.0))
            return reading;
        const auto e = signalOf (excess.bins, n);

        const auto delay = delayIn (e, peakAt, fs, n);
        if (! (std::abs (delay.value) > 0.0))
            return reading;
        const bool positive = delay.value > 0.0;
        const auto other = otherLobeOf (e, delay, positive, excess.centreHz, fs, n);
        const bool otherAlike = otherLobeAlike (e, excess, other, positive, reach, fs, n);
        double certainty = certaintyOf (e, excess, delay, positive, reach, fs, n);

        // Where the noise ends the band above while its level still stands near its top, a
        // driver's own roll-off may begin just past that end, unseen: what taking it out moves
        // the arrival by is doubted too, not chosen (nothing in the level says it is there).
        double unseenRollOffAt = delay.fine, unseenLowPassAt = delay.fine, fallenKneeAt = delay.fine;
        if (noiseEndsBandLevel (band, best.heard, lastBin, noise.size()))
        {
            unseenRollOffAt = tryEdges (chosen.low, Edge { (double) band.hi, rollOffOrder, 1.0, false, (double) n }).delay.fine;
            trials.pop_back();
            // Where the band's end stands as loud as the level half an octave inside it, no knee
            // has shown yet: a crossover's steep low-pass may begin just past it, unseen.
            // Where it has begun to fall, but not yet by a corner's 3 dB, the edge fitted of
            // fractions of an order over the band's top may be too shallow for the knee there:
            // a crossover's steep low-pass falling as far at the end is doubted too. Where whole
            // orders are fitted clear of the noise (the slope holds the time), the fall is theirs
            // to take: there a 48 dB/oct knee doubted a subwoofer read 0.16 ms off by 3.2 ms.
            const double fall = fallAtEndDb (band, lnLevel);
            if (fall < unfallenDb)
            {
                unseenLowPassAt = tryEdges (chosen.low, Edge { (double) band.hi, crossoverOrder, 1.0, false, (double) n }).delay.fine;
                trials.pop_back();
            }
            else if (fall < kneeInBandDb && ! slopeHoldsTime)
            {
                unseenLowPassAt = tryEdges (chosen.low, Edge { steepCornerForFall (band, fall), crossoverOrder, 1.0, false, (double) n }).delay.fine;
                trials.pop_back();
            }
            // Where it has fallen further, but less than a Linkwitz-Riley corner's 6 dB, the knee
            // lies in the band, fitted, maybe too shallow: what a steep one moves the arrival by
            // is told apart, for the caller to doubt where a steep low-pass lies or may lie there.
            else if (fall < fallenKneeDb && ! slopeHoldsTime)
            {
                fallenKneeAt = tryEdges (chosen.low, Edge { steepCornerForFall (band, fall), crossoverOrder, 1.0, false, (double) n }).delay.fine;
                trials.pop_back();
            }
        }

        // Above a band that ends on a low-pass's skirt above a subwoofer's range, an edge fitted
        // steeper than a crossover's 48 dB/oct is a crossover and a driver's own roll-off at one
        // corner, or the knee of a crossover alone fitted a little too steep: over the knee the
        // level shows before the noise, both fit alike, yet carried on they part by tenths of a
        // millisecond in the arrival, and the phase cannot tell them apart. The best crossover's
        // edge is tried too, and what it moves the arrival by is doubted.
        double crossoverKneeAt = delay.fine;
        const bool skirtAboveSubwoofers = slopeHoldsTime && endsOnSkirtAboveSubwoofers (band, best.heard, binHz);
        if (skirtAboveSubwoofers && ! skirtKnown && chosen.high.order > crossoverOrder)
        {
            const auto crossoverFit = fitEdge (lnLevel, band.carriedFrom, edgeInner (band, false), false, 0, wholeOrderStep, false, 0,
                                               crossoverOrder);
            crossoverKneeAt = tryEdges (chosen.low, crossoverFit.front()).delay.fine;
            trials.pop_back();
        }

        // Behind a skirt as steep as a crossover's 48 dB/oct, a driver's own roll-off past the
        // band's end changes the level where it stands under the noise only: unseen, it holds
        // the arrival back as one past a band ended at its level does (a woofer behind 48 dB/oct
        // at 474 Hz, its own roll-off at 2 kHz, read 0.07 to 0.13 ms late, shown plain, at 40 dB
        // and without noise).
        if (skirtAboveSubwoofers && ! skirtKnown && chosen.high.order >= crossoverOrder)
        {
            auto withRollOff = chosen.high;
            withRollOff.rollOffCorner = (double) band.hi;
            unseenRollOffAt = tryEdges (chosen.low, withRollOff).delay.fine;
            trials.pop_back();
        }

        // Edges the phase cannot tell from the chosen one say how far the arrival can move
        // and whether its sign can turn: their spike as high, within a twentieth, or within
        // what the noise can move two spikes apart (twice its RMS, half its reach, as the
        // certainty allows the other sign): each edge turns the noise its own way, so the
        // noise moves their spikes apart as well as alike (a full-range speaker read only
        // above 4.2 kHz at 30 dB chose a reversed spike 8 % higher than the right one).
        const double indistinct = indistinctBy (chosen.height, reach);
        std::vector<double> alikeAbove { delay.fine };
        if (! slopeHoldsTime)
            for (const auto& t : trials)
                if (t.low == chosen.low && chosen.height - t.height <= indistinct)
                    alikeAbove.push_back (t.delay.fine);
        if (rollOffAt)
            alikeAbove.push_back (*rollOffAt);
        const auto above = spreadOf (alikeAbove);
        double doubt = above.width;
        for (size_t i = 0; i < trials.size(); ++i)
            if (const auto& t = trials[i]; chosen.height - t.height <= indistinct)
            {
                doubt = std::max (doubt, std::abs (t.delay.fine - above.middle));
                reading.signOpen = reading.signOpen || t.positive != positive;
                // An edge whose spike only the noise brings as high is as likely as the one
                // chosen: the noise, not the phase, chose between them.
                if (chosen.height - t.height > indistinctShare * chosen.height)
                    reading.noiseChosenDoubt = std::max (reading.noiseChosenDoubt, std::abs (t.delay.fine - above.middle));
            }

        reading.signOpen = reading.signOpen || halvesDisagree (excess, band, delay, positive, noise, noiseBins, n)
                           || turnedFromSign (excess, e, delay, positive, fs, n);
        if (otherAlike)
        {
            reading.signOpen = true;
            doubt = std::max (doubt, std::abs (other.fine - above.middle));
        }

        if (reading.signOpen)
            certainty = 0.0;
        reading.valid = true;
        reading.arrival = above.middle;
        reading.arrivalDoubt = doubt;
        // Under a DSP's delay step it changes no delay entered.
        if (const double unseen = std::abs (unseenRollOffAt - above.middle); unseen > delayStepSeconds * fs)
            reading.unseenRollOffDoubt = unseen;
        if (const double unseen = std::abs (unseenLowPassAt - above.middle); unseen > delayStepSeconds * fs)
            reading.unseenLowPassDoubt = unseen;
        if (const double unseen = std::abs (fallenKneeAt - above.middle); unseen > delayStepSeconds * fs)
            reading.fallenKneeDoubt = unseen;
        if (const double open = std::abs (crossoverKneeAt - above.middle); open > delayStepSeconds * fs)
            reading.crossoverKneeDoubt = open;
        reading.positive = positive;
        reading.certainty = (float) juce::jlimit (0.0, 1.0, certainty);
        reading.lowHz = (float) (band.lo * binHz);
        reading.highHz = (float) (band.hi * binHz);
        return reading;
    }
}
