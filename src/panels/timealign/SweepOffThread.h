#pragma once

#include "dsp/SweepAnalysis.h"
#include "panels/timealign/SweepChart.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

/** The time-alignment panel's results handled away from the message thread: a session's
    channels made ready for the panel while it is read, and the names and colours a save
    takes along. A large session holds hundreds of megabytes of curves; building the
    panel's copies, smoothing them and laying out the chart curves on the message thread
    froze the window for seconds. */
namespace SweepOffThread
{
    /** One channel of the channel list: key, display name and list colour. */
    struct Channel
    {
        juce::String key;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
    };

    /** The channel's display name; the key for one not in the list. */
    juce::String nameOf (const std::vector<Channel>& channels, const juce::String& key);
    /** A chosen colour, else the list's, else white. */
    juce::uint32 colourOf (const std::vector<Channel>& channels, const std::map<juce::String, juce::uint32>& customColours,
                           const juce::String& key);

    /** The channel names and colours, taken on the message thread for work done elsewhere. */
    struct Labels
    {
        std::vector<Channel> channels;
        std::map<juce::String, juce::uint32> customColours;

        juce::String name (const juce::String& key) const     { return nameOf (channels, key); }
        juce::uint32 colour (const juce::String& key) const   { return colourOf (channels, customColours, key); }
    };

    /** One chart's curve with the index the chart draws it by. */
    struct ChartCurve
    {
        ChartTrace trace;
        SweepChart::CurveIndex index;
    };

    /** The x/y values of one channel's three charts; an empty x leaves that chart without it. */
    struct ChartCurves
    {
        ChartCurve impulse, magnitude, phase;
        float peakMs = 0.0f;                 // where the impulse curve peaks on the chart's axis
        std::optional<float> arrivalMs;      // where the sound arrives along its path, when known
    };

    /** Where a channel begins on the time axis: its path arrival, or where its impulse
        peaks when only that is known (a session saved before the two were read apart). */
    float axisStartMs (const SweepChannelDetail& d);

    /** The panel's display settings when the work started. */
    struct Settings
    {
        Labels labels;
        float smoothingOctaves = 1.0f / 6.0f;
        bool phaseAsMeasured = false;
        float offsetMs = 0.0f;
    };

    enum class Baseline
    {
        keep,          // the panel's own stays
        fromResults,   // the restored results become it (a file without one)
        given          // the file's
    };

    /** Everything the panel takes over in one step on the message thread. */
    struct Prepared
    {
        std::map<juce::String, SweepChannelDetail> details;
        std::map<juce::String, ChannelMeasurement> baseline;
        Baseline baselineFrom = Baseline::keep;
        std::map<juce::String, ChartCurves> curves;
        float smoothingOctaves = 0.0f;   // what the display curves were made with
        bool phaseAsMeasured = false;
        float offsetMs = 0.0f;           // the earliest arrival, which the charts start from
        bool ready = false;              // set once prepare has filled it
    };

    /** The channels of @p details that hold both curves, as measurements named by @p labels. */
    std::vector<ChannelMeasurement> measurements (const std::map<juce::String, SweepChannelDetail>& details,
                                                  const Labels& labels);

    /** The impulse on its time axis (peak at the arrival less the offset) and both spectra on
        the bin grid, bin 0 left out. */
    ChartCurves chartCurves (const SweepChannelDetail& detail, float offsetMs);

    /** Details, display curves, chart curves and baseline from a session's channels; the
        curves are moved, not copied. A later channel of the same key replaces an earlier one. */
    Prepared prepare (std::vector<ChannelMeasurement> channels, std::vector<ChannelMeasurement> baseline,
                      Baseline from, const Settings& settings);
}
