#pragma once

#include "dsp/ChannelTarget.h"

#include <limits>
#include <vector>

/** A narrow band's roll-offs read apart from a mode inside it, for an EQ fitted where no
    crossover is typed (a subwoofer crossed only in the car's DSP). Each side is a crossover's
    flank (the shapes ChannelTarget::ReadRollOffs knows) in series with the driver's own
    second-order roll-off, as a subwoofer in its box behind a DSP's crossover plays: flanks of
    one shape alone miss such a pair by up to a dB on the skirts of the mode, and the mode's
    height trades with that miss (a +6 dB mode read as 4 or 7.5 dB). */
namespace NarrowBandFlanks
{
    struct Side
    {
        int shape = -1;          // ReadRollOffs' shape; -1: no flank
        double cornerHz = 0.0;
        double ownHz = 0.0;      // the driver's own second-order roll-off; 0: none
    };

    struct Reading
    {
        bool ok = false;
        Side hp, lp;
        double modeHz = 0.0, modeDb = 0.0, modeQ = 2.0;
        double levelDb = 0.0;    // the plateau's, beside the flanks and the mode
        /** The weighted squares left by the reading, or where not ok by the reader's own
            flanks settled alike (none read: infinite). */
        double error = std::numeric_limits<double>::infinity();

        /** What both sides take off at @p hz, dB (0 or less). */
        double flanksDb (double hz) const;
        /** The mode's peaking shape at @p hz, dB. */
        double modeDbAt (double hz) const;
    };

    /** The mode (a peak of Q 2 to 8, beside a typed crossover of Q 1 to 8, a third of an
        octave or more inside each corner where the band leaves room) and both sides
        fitted together, least squares with the level free, to @p db at @p hz (log-spaced
        points of the curve against the target), each point weighed by @p weight (0: left
        out), from the band reader's roll-offs @p start (both sides needed), tried with every
        pair of crossover shapes a curve is read with (and on a side read 48 dB/oct steep,
        the 48 dB/oct Linkwitz-Riley's four second-order sections). With @p holdCrossover the crossover is
        @p start's as it stands (one typed): only the driver's own roll-offs and the mode are
        read. Not ok with fewer than 12 weighted points, or where this fit leaves no less
        than half the error of the reader's own flanks settled alike (with the crossover free
        and a side read as the 48 dB/oct Linkwitz-Riley's four sections, no less than 0.85 of
        it; error then says what the better of the two left). */
    Reading read (const std::vector<double>& hz, const std::vector<double>& db, const std::vector<double>& weight,
                  const ChannelTarget::ReadRollOffs& start, bool holdCrossover = false);
}
