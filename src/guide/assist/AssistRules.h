#pragma once

#include "guide/assist/Assist.h"
#include "model/DelayPlan.h"

#include <algorithm>
#include <cmath>
#include <optional>

/** The rule functions behind Assist::rules, one per table row, and the small helpers
    they share. Each appends its findings and changes nothing else. */
namespace Assist::Rules
{
    using Context = AutoFlow::Context;
    using Items = std::vector<Item>;

    /** Korean literal pieces are UTF-8 in the source. */
    inline juce::String ko (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    /** A channel's arrival time in ms when it has one (a finite value above 0); whether it is
        a path arrival or an older session's peak, the session's delay plan says. */
    inline std::optional<double> arrivalOf (const ChannelMeasurement& m)
    {
        if (m.delayMs > 0.0f && std::isfinite (m.delayMs))
            return (double) m.delayMs;
        return std::nullopt;
    }

    /** The session's delay plan (DelayPlan::make over its channels and first measurements):
        the one reference and the times of one kind that the time-alignment screen, AUTO and
        the reports go by. */
    inline DelayPlan::Plan delayPlan (const Context& c) { return DelayPlan::make (c.session.channels, c.session.baseline); }

    /** The element of rank n / 2 in ascending order (the upper middle for an even count)
        of the finite values; nothing when none is finite. A NaN would break the ordering. */
    std::optional<double> median (std::vector<double> values);

    /** Third-octave smoothed curve minus the context's target through the channel's band
        (ChannelTarget::simulateDriver), at every grid point of @p curve; false when the
        target has fewer than two points. */
    bool driverTargetDeviation (const Context& context, const ChannelMeasurement& m, const LogCurve& curve,
                                const ChannelTarget::Band& band, std::vector<double>& deviation);

    /** The finite values of @p values whose grid frequency lies within from … to. */
    std::vector<double> inRange (const LogCurve& curve, const std::vector<double>& values, double from, double to);

    // Device, input and measurement quality.
    void deviceClosed (const Context&, Items&);
    void xoverUnset (const Context&, Items&);
    void notMeasured (const Context&, Items&);
    void targetUnset (const Context&, Items&);
    void micCurve (const Context&, Items&);
    void micSpl (const Context&, Items&);
    void noiseHigh (const Context&, Items&);
    void overload (const Context&, Items&);
    void polarityInverted (const Context&, Items&);
    void polarityUncertain (const Context&, Items&);
    void lowSnr (const Context&, Items&);
    void qualityOk (const Context&, Items&);

    // Time alignment and crossover polarity.
    void referenceChannel (const Context&, Items&);
    void lrArrival (const Context&, Items&);
    void subLate (const Context&, Items&);
    void delayOutlier (const Context&, Items&);
    void xoverPolarity (const Context&, Items&);

    // Response peaks and dips.
    void narrowDip (const Context&, Items&);
    void broadPeak (const Context&, Items&);
    void broadDip (const Context&, Items&);

    // Crossover settings and channel levels.
    void lrLevel (const Context&, Items&);
    void tweeterHpfLow (const Context&, Items&);
    void subLpfHigh (const Context&, Items&);
    void xoverGap (const Context&, Items&);
    void xoverOverlap (const Context&, Items&);

    // EQ, comparison and tonal balance.
    void eqBoostBig (const Context&, Items&);
    void eqRail (const Context&, Items&);
    void afterVsBefore (const Context&, Items&);
    void lrTonal (const Context&, Items&);

    // Room and distortion.
    void reverbLong (const Context&, Items&);
    void reverbLf (const Context&, Items&);
    void clarityLow (const Context&, Items&);
    void thdHigh (const Context&, Items&);
    void rubBuzz (const Context&, Items&);
    void distortionFloor (const Context&, Items&);
}
