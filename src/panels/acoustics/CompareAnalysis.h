#pragma once

#include "model/ChannelMeasurement.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Before and after, channel by channel: both magnitudes on a 1/48-octave grid, level-
    matched to the target, with their RMS error, delay and polarity. */
namespace CompareAnalysis
{
    struct Take
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;      // linear bin grid, 0 Hz to sampleRate / 2
        double sampleRate = 48000.0;
        float delayMs = 0.0f;          // of the kind delayKind names (ChannelMeasurement); read through MeasuredTimes
        bool polarityPositive = true;
        float peakLagMs = 0.0f;
        DelayKind delayKind = DelayKind::pathArrival;
    };

    /** The parts of time-alignment results the comparison reads, in the same order. */
    std::vector<Take> takesFrom (const std::vector<ChannelMeasurement>& results);

    struct Row
    {
        juce::String id, name;
        juce::uint32 colour = 0xffffffff;
        bool hasBefore = false, hasAfter = false;
        float errBeforeDb = 0.0f, errAfterDb = 0.0f;
        float delayBeforeMs = 0.0f, delayAfterMs = 0.0f;   // both arrivals, or both peaks where a take knows only its peak
        bool delaysArePeaks = false;
        bool polarityBefore = true, polarityAfter = true;
        std::vector<float> freqs, before, after;
    };

    /** 20 Hz · 2^(k/48) up to 20 kHz. */
    const std::vector<float>& grid();

    void resampleTake (const Take& take, std::vector<float>& freqs, std::vector<float>& values);

    /** Rows in the order of the after takes, then channels with only a before take. */
    std::vector<Row> buildRows (const std::vector<Take>& before, const std::vector<Take>& after,
                                const std::vector<float>& targetFreqs, const std::vector<float>& targetDb);

    juce::String statusText (const std::vector<Row>& rows);

    struct Line
    {
        juce::String text;
        juce::uint32 colour;
    };
    Line errorLine (const Row& row);
    Line delayLine (const Row& row);
}
