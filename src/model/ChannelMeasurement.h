#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The result of one measured speaker channel as it leaves the time-alignment panel: for
    the session file, the reports and the panels that compare or fit responses. Field names
    follow the session file's keys. The curves are on the linear bin grid of sampleRate:
    n values, value k at k * (sampleRate / 2) / (n - 1). */
struct ChannelMeasurement
{
    juce::String id;
    juce::String name;
    juce::uint32 colour = 0;
    std::vector<float> ir;        // around the arrival, largest magnitude 1
    std::vector<float> magDb;     // 0 dB at 1 kHz, microphone-calibrated
    std::vector<float> phaseDeg;  // arrival removed, -180..180
    double sampleRate = 48000.0;
    float delayMs = 0.0f;         // arrival, interface latency removed
    float snrDb = 0.0f;
    bool polarityPositive = true;
    bool polarityCertain = true;
    bool clipped = false;
};
