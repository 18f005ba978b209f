#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

/** Which moment of a measured impulse a time names. A driver's sound leaves its path at
    one moment (the path arrival: what distance and the DSP's delay set) and its impulse
    peaks later by what its filters hold back (a subwoofer behind 25/63 Hz filters some
    20 ms). The two are read apart by the sweep analysis; a view that set one against the
    other would draw a subwoofer 20 ms early or delay every other speaker by its filters. */
enum class DelayKind
{
    pathArrival,   // where the sound arrives along its path, the filters' hold taken out
    impulsePeak    // where the measured impulse peaks, the filters' hold included
};

/** A time in ms (after the sweep left, the interface's latency taken out, or less a view's
    offset) of one kind. Times of different kinds neither convert into each other nor
    compare: the compiler refuses a reader that would set a peak against an arrival. Two
    times of one kind give the span between them as plain milliseconds. */
template <DelayKind kind>
class MeasuredTime
{
public:
    constexpr MeasuredTime() = default;
    constexpr explicit MeasuredTime (double milliseconds) noexcept : value (milliseconds) {}

    constexpr double ms() const noexcept { return value; }
    bool isFinite() const noexcept { return std::isfinite (value); }

    friend constexpr double operator- (MeasuredTime a, MeasuredTime b) noexcept { return a.value - b.value; }
    friend constexpr MeasuredTime operator+ (MeasuredTime t, double spanMs) noexcept { return MeasuredTime (t.value + spanMs); }
    friend constexpr MeasuredTime operator- (MeasuredTime t, double spanMs) noexcept { return MeasuredTime (t.value - spanMs); }
    friend constexpr bool operator< (MeasuredTime a, MeasuredTime b) noexcept { return a.value < b.value; }
    friend constexpr bool operator> (MeasuredTime a, MeasuredTime b) noexcept { return a.value > b.value; }
    friend constexpr bool operator== (MeasuredTime a, MeasuredTime b) noexcept { return a.value == b.value; }
    friend constexpr bool operator!= (MeasuredTime a, MeasuredTime b) noexcept { return a.value != b.value; }

private:
    double value = 0.0;
};

using PathArrival = MeasuredTime<DelayKind::pathArrival>;
using ImpulsePeak = MeasuredTime<DelayKind::impulsePeak>;

/** The two times of a measured channel, read from its record (ChannelMeasurement or the
    time-alignment panel's detail: delayMs of the kind delayKind says, peakLagMs the peak
    after the arrival). Every reader takes a channel's times through these. */
namespace MeasuredTimes
{
    /** The path arrival, when the record knows it: a session saved before the arrival was
        read apart from the peak holds the peak alone. */
    template <typename Record>
    std::optional<PathArrival> pathArrival (const Record& r)
    {
        if (r.delayKind != DelayKind::pathArrival)
            return std::nullopt;
        return PathArrival ((double) r.delayMs);
    }

    /** Where the impulse peaks: the arrival and the filters' hold, or the peak delay an
        older session holds. */
    template <typename Record>
    ImpulsePeak impulsePeak (const Record& r)
    {
        if (r.delayKind == DelayKind::impulsePeak)
            return ImpulsePeak ((double) r.delayMs);
        return ImpulsePeak ((double) r.delayMs + (std::isfinite (r.peakLagMs) ? (double) r.peakLagMs : 0.0));
    }

    /** The value of the session key "delayKind": "arrival" or "peak". */
    inline const char* keyText (DelayKind kind) noexcept
    {
        return kind == DelayKind::pathArrival ? "arrival" : "peak";
    }

    /** The kind a "delayKind" text names; nothing for any other text. */
    inline std::optional<DelayKind> fromKeyText (const juce::String& text)
    {
        if (text == "arrival")
            return DelayKind::pathArrival;
        if (text == "peak")
            return DelayKind::impulsePeak;
        return std::nullopt;
    }
}
