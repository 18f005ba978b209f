/*
 * Turns a session's channels into everything the time-alignment panel shows, keeping no state of
 * its own between calls. prepare drives the rest: it makes details from the measurements, prepares
 * their display curves, finds the earliest start among the channels and lays out each channel's
 * chart curves against it. That offset needs all the details first, and the chart curves need both
 * the offset and the prepared details, so the passes cannot be merged or swapped. measurements
 * goes the other way, from details back to measurements, and supplies the baseline when the
 * results themselves are to become it.
 */
#include "panels/timealign/SweepOffThread.h"

#include <algorithm>

namespace SweepOffThread
{
    juce::String nameOf (const std::vector<Channel>& channels, const juce::String& key)
    {
        for (const auto& c : channels)
            if (c.key == key)
                return c.name;
        return key;
    }

    juce::uint32 colourOf (const std::vector<Channel>& channels, const std::map<juce::String, juce::uint32>& customColours,
                           const juce::String& key)
    {
        if (const auto it = customColours.find (key); it != customColours.end())
            return it->second;
        for (const auto& c : channels)
            if (c.key == key)
                return c.colour;
        return 0xffffffff;
    }

    namespace
    {
        /** A curve on the bin grid, bin 0 left out: bin i at i · fs / 2 / (n − 1). */
        ChartTrace binTrace (const std::vector<float>& values, double fs)
        {
            ChartTrace t;
            const size_t n = values.size();
            // The divisor never falls below 1, and n − 1 is only formed for n > 0 because size_t
            // would wrap. Five values at 48000 Hz give 24000 / 4 = 6000, so x holds 6000, 12000,
            // 18000 and 24000.
            const double spacing = fs * 0.5 / (double) std::max<size_t> (n > 0 ? n - 1 : 0, 1);
            if (n > 1)
            {
                t.x.resize (n - 1);
                t.y.assign (values.begin() + 1, values.end());
                for (size_t i = 1; i < n; ++i)
                    t.x[i - 1] = (float) ((double) i * spacing);
            }
            return t;
        }
    }

    std::vector<ChannelMeasurement> measurements (const std::map<juce::String, SweepChannelDetail>& details,
                                                  const Labels& labels)
    {
        std::vector<ChannelMeasurement> list;
        for (const auto& [key, d] : details)
            if (! d.rawMagDb.empty() && ! d.rawPhaseDeg.empty())
                list.push_back (SweepAnalysis::buildChannelMeasurement (key, labels.name (key), labels.colour (key), d));
        return list;
    }

    float axisStartMs (const SweepChannelDetail& d)
    {
        if (const auto arrival = MeasuredTimes::pathArrival (d))
            return (float) arrival->ms();
        return (float) MeasuredTimes::impulsePeak (d).ms();
    }

    ChartCurves chartCurves (const SweepChannelDetail& d, float offsetMs)
    {
        ChartCurves curves;
        const double fs = SweepAnalysis::normalisedSampleRate (d.sampleRate);
        // The impulse lies where it was measured: its peak (peakTimeMs into ir) at the time it
        // peaked, the filters' hold after the arrival included; the arrival is marked apart.
        const auto peak = MeasuredTimes::impulsePeak (d) - (double) offsetMs;
        curves.peakMs = (float) peak.ms();
        if (const auto arrival = MeasuredTimes::pathArrival (d))
            curves.arrivalMs = (float) (*arrival - (double) offsetMs).ms();
        if (! d.ir.empty())
        {
            auto& t = curves.impulse.trace;
            // peakTimeMs places the peak inside ir, so going back by it gives the time of sample
            // 0. With the peak at 5 ms, peakTimeMs 2 and 48000 Hz, x starts at 3 ms and sample 96
            // falls on 5 ms.
            const double first = peak.ms() - (double) d.peakTimeMs;
            t.x.resize (d.ir.size());
            for (size_t i = 0; i < d.ir.size(); ++i)
                t.x[i] = (float) (first + (double) i * (1000.0 / fs));
            t.y = d.ir;
        }
        curves.magnitude.trace = binTrace (d.magDb, fs);
        curves.phase.trace = binTrace (d.phaseDeg, fs);
        for (auto* curve : { &curves.impulse, &curves.magnitude, &curves.phase })
            if (! curve->trace.x.empty())
                curve->index = SweepChart::indexOf (curve->trace);
        return curves;
    }

    Prepared prepare (std::vector<ChannelMeasurement> channels, std::vector<ChannelMeasurement> baseline,
                      Baseline from, const Settings& settings)
    {
        Prepared p;
        p.baselineFrom = from;
        p.smoothingOctaves = settings.smoothingOctaves;
        p.phaseAsMeasured = settings.phaseAsMeasured;
        p.offsetMs = settings.offsetMs;

        for (auto& m : channels)
        {
            // Copied before the measurement is moved from on the next line.
            const auto key = m.id;
            p.details[key] = SweepAnalysis::detailFromMeasurement (std::move (m));
        }

        for (auto& [key, d] : p.details)
            SweepAnalysis::prepareDisplay (d, settings.smoothingOctaves, settings.phaseAsMeasured);

        if (! p.details.empty())
        {
            // The settings' offset stands only when there are no channels. Otherwise the smallest
            // start wins, which puts the earliest channel at 0 on the charts.
            p.offsetMs = axisStartMs (p.details.begin()->second);
            for (const auto& [key, d] : p.details)
                p.offsetMs = std::min (p.offsetMs, axisStartMs (d));
        }
        for (const auto& [key, d] : p.details)
            p.curves[key] = chartCurves (d, p.offsetMs);

        // With Baseline::keep neither branch runs: the map stays empty and baselineFrom tells the
        // receiver to leave its own alone.
        if (from == Baseline::given)
        {
            for (auto& m : baseline)
            {
                const auto key = m.id;
                p.baseline[key] = std::move (m);
            }
        }
        else if (from == Baseline::fromResults)
        {
            for (auto& m : measurements (p.details, settings.labels))
                if (m.hasValues())
                    p.baseline[m.id] = std::move (m);
        }

        // Set last, so a result that is not ready is never taken for a session without channels.
        p.ready = true;
        return p;
    }
}
