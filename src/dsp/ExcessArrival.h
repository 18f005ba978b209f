#pragma once

#include <vector>

/** The arrival and polarity of a measured driver read from its excess phase.

    A driver plays through filters (its own roll-offs, the crossover in the DSP): Butterworth
    and Linkwitz-Riley filters and the driver's own roll-offs are minimum phase, so the
    measured magnitude fixes their phase, and with it the time they hold the impulse's peak
    back and the ringing that can turn the peak's sign over. What remains once that minimum
    phase is divided out is a pure delay with the wiring's sign (and the cabin's reflections):
    its impulse is a spike at the delay, of the polarity's sign, whatever the filters. */
namespace ExcessArrival
{
    struct Reading
    {
        bool valid = false;        // false: too little of the response stands above the noise
        double arrival = 0.0;      // where the pure delay lies, in samples from the stretch's start
        double arrivalDoubt = 0.0; // how far the level past the band's ends, carried on, not measured, can move
                                   // that arrival, in samples; above a band that ends high, all of the spread
                                   // of the edges there that fit alike, the arrival in its middle
        double noiseChosenDoubt = 0.0; // of arrivalDoubt, the part from edges whose spike the noise alone brings as
                                       // high as the chosen one's: the noise chose among them, so the whole way to
                                       // the furthest is doubted, in samples
        double unseenRollOffDoubt = 0.0; // where the noise ends the band above while its level stands near its top, or
                                         // on a skirt as steep as a crossover's 48 dB/oct above a subwoofer's range,
                                         // how far a driver's own roll-off just past that end, unseen, moves the
                                         // arrival, in samples: doubted whole
        double unseenLowPassDoubt = 0.0; // there, where the level at the band's end has not yet fallen near a corner's
                                         // 3 dB, how far a crossover's 48 dB/oct low-pass at or just past that end
                                         // moves it, in samples
        double fallenKneeDoubt = 0.0;    // there, where the level at the band's end has fallen by a corner's 3 dB but
                                         // not a Linkwitz-Riley's 6, how far a crossover's 48 dB/oct low-pass falling
                                         // as far at that end moves it, in samples (for the caller, who knows whether
                                         // a steep low-pass lies or may lie there)
        double crossoverKneeDoubt = 0.0; // where the band ends on a low-pass's skirt above a subwoofer's range and the
                                         // edge fitted there is steeper than a crossover's 48 dB/oct, how far the best
                                         // crossover's edge moves the arrival, in samples: doubted whole
        double skirtOrderDoubt = 0.0;    // where the order the level above the band settles at was known (or bounded),
                                         // how far edges three quarters of an order either way (or at its bounds)
                                         // move the arrival, in samples: doubted whole
        bool positive = true;
        bool signOpen = false;     // an edge past the band that fits as well turns the sign, or the band's halves
                                   // read it apart (no pure delay remains): certainty 0
        bool lowEdgeUnseen = false; // the noise ends the band below before its edge has fallen 20 dB: a steep
                                    // high-pass can hide just below it
        float certainty = 0.0f;    // 0 … 1: what the other sign reaches near the arrival, beyond the
                                   // band's own shape, or the noise, against the arrival
        float lowHz = 0.0f, highHz = 0.0f;  // the range the reading trusted
        std::vector<double> minimumPhase;   // 250 ms of the minimum-phase impulse of the measured
                                            // magnitude, from its start: the shape the filters give
    };

    /** @p response: a stretch of the impulse divided by the sweep's own (its peak at @p peakAt),
        opening at least 2.5 ms before the arrival starts to rise; @p noise: a stretch of the
        same divided impulse, scaled alike, where only noise lies (may be empty);
        @p sweepLowHz … @p sweepHighHz: the sweep's range.

        The response is read in stretches of 250, 80, 25 and 8 ms past the peak (the noise in
        a stretch grows with its length, a short driver's energy does not), and the one whose
        clear band spans the most octaves is used. The level, less the noise's own, is trusted
        within the sweep's range where it stands 3 dB above the noise and within 70 dB of its
        top; beyond that, whether the sweep's range or the noise ends it, a filter's edge
        fitted to each end carries it on (up to 60 dB/oct: a 48 dB/oct crossover on the
        driver's own roll-off). Below the band several edges fit the level alike (where the
        noise ends it, steep ones hidden up to an octave below too, and, where its edge has
        not fallen 20 dB there, the level carried on flat and the edge fitted only from where
        the level stands 10 dB clear of the noise, the steepest one tried at corners spread
        from there down past the band's end); the phase chooses among them (the
        one whose removal leaves the highest spike), and those it cannot tell apart give the
        arrival its doubt and, where one turns the sign, leave the certainty at 0, as does a
        half of the band that reads the sign the other way. The reading declines (valid false) only where too little of the band
        stands clear of the noise to read a phase: under an octave.
        A shorter stretch that holds only the skirt above the band a longer one reads (loudest
        at the bin its length cuts it at) is not read.
        Where @p lowPassOrder is given (a typed low-pass's above a low band), the level above the
        band settles at it and the driver's own roll-off's two orders: the edge of that order stands above the band
        wherever it fits the level as well as the best one, and edges three quarters of an order
        either way give the arrival's doubt (skirtOrderDoubt) in place of those the level fits alike.
        Where it is not, but the driver's own roll-off of two orders lies under @p ownRollOffBelowHz
        (a subwoofer's band top) and the noise ends the band's skirt below that, the order the
        skirt falls at where it ends is a floor for the one it reaches and two more may come
        unseen: the edge midway between stands above the band, and how far either moves the
        arrival is skirtOrderDoubt. Below such a subwoofer's band, where the noise reaches under
        a fiftieth of the spike, the order of the edge chosen there is followed, a quarter at a
        time, up the spike's height to where it peaks; there the edge above that fits best
        stands in place of the midway one.
        The pure delay is searched from 80 ms before the peak (a subwoofer behind 25/63 Hz
        filters peaks some 22 ms after its sound starts) to 1 ms after it. */
    Reading read (const std::vector<float>& response, int peakAt, double sampleRate, double sweepLowHz,
                  double sweepHighHz, const std::vector<float>& noise, double lowPassOrder = 0.0, double ownRollOffBelowHz = 0.0);
}
