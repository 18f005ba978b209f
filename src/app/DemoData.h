#pragma once

#include "model/ChannelMeasurement.h"
#include "model/SessionData.h"
#include "model/XoverChannelSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <map>
#include <vector>

/** A synthetic six-channel car for the screenshot run: measurements, crossovers, live-EQ
    corrections and the pink noise the analysers are fed, all computed without a device, so
    every picture and the demonstration report show the same plausible content. */
namespace Demo
{
    struct Channel
    {
        juce::String key;
        double highPassHz = 0.0;    // 0: no filter
        double lowPassHz = 0.0;
        float delayMs = 0.0f;
        float levelDb = 0.0f;
    };

    /** The six channels in table order. */
    const std::vector<Channel>& channels();

    constexpr double sampleRate = 48000.0;
    constexpr int transformOrder = 14;                 // 16384 points
    constexpr int irLength = 4800;                     // 100 ms

    /** One channel: a direct sound and two reflections through its crossover (a 24 dB/oct
        Linkwitz-Riley pair), a cabin's low shelf and high roll-off, a 120 Hz bump of
        @p bumpDb and a 2.5 kHz dip of @p dipDb (each left out when 0 or less). The phase
        has the arrival delay taken out. */
    ChannelMeasurement makeMeasurement (const Channel& row, float bumpDb, float dipDb);

    /** The current results (small bump and dip) and the baseline before the corrections
        (large ones), in table order. */
    std::vector<ChannelMeasurement> currentResults();
    std::vector<ChannelMeasurement> baselineResults();

    /** Linkwitz-Riley 24 dB/oct both sides, no bands; 0 Hz switches a side off. */
    XoverChannelSettings makeCrossover (const juce::String& key, float highPassHz, float lowPassHz);
    std::vector<XoverChannelSettings> crossovers();

    using EqGains = std::array<float, 31>;            // dB on the ISO third-octave centres
    std::map<juce::String, EqGains> liveEqGains();

    /** Pink noise as the cabin would turn it into (shelf, bump, dip, roll-off, rumble
        filter): each block comes out twice, as sent and as heard. The filters' state
        carries over from block to block. */
    class NoiseSource
    {
    public:
        NoiseSource();

        static constexpr int blockSize = 4096;

        /** Fills both blocks (blockSize samples each). */
        void next (float* sent, float* heard);

    private:
        juce::Random random { 7 };
        double b[7] {};
        std::array<juce::IIRFilter, 5> filters;
    };

    /** The record the demonstration report prints: @p record with a neutral title, the
        program's version and forty lines of notes (enough to run the notes onto a page of
        their own). */
    Session::Data reportRecord (Session::Data record, const juce::String& version);
}
