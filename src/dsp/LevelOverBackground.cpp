/*
 * Takes background power off a heard level, returning early for silence, an unknown background or
 * too small a margin.
 */
#include "dsp/LevelOverBackground.h"

#include <cmath>

namespace LevelOverBackground
{
    Reading speakerLevel (float heardDb, float backgroundDb, bool backgroundKnown) noexcept
    {
        Reading r;
        if (! std::isfinite (heardDb) || heardDb <= -119.0f)
            return r;
        if (! backgroundKnown || ! std::isfinite (backgroundDb))
        {
            r.levelDb = heardDb;
            r.clear = r.heard = true;
            return r;
        }

        const float over = heardDb - backgroundDb;
        r.heard = over >= somethingHeardDb;
        // From 1 to under 6 dB over, heard is set but levelDb stays -120. Past here, -40 dB over
        // -46 dB gives about -41.3 dB.
        if (! (over >= clearDb))
            return r;

        // 10 log10 (10^(h/10) - 10^(b/10)), written so that it stays exact for a faint background.
        r.levelDb = heardDb + (float) (10.0 * std::log10 (1.0 - std::pow (10.0, -(double) over / 10.0)));
        r.clear = true;
        return r;
    }
}
