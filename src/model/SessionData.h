#pragma once

#include "model/ChannelMeasurement.h"
#include "model/XoverChannelSettings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** The live 31-band EQ of one channel: gains in dB at the ISO third-octave centres 20 Hz to
    20 kHz, ascending (the running program always supplies 31). An empty channel key is
    the EQ common to all channels. */
struct LiveEqEntry
{
    juce::String channel;
    std::vector<float> gains;
};

/** A whole measurement session as one value: what the session file stores, what the
    reports print and what the guidance reads. Plain records without behaviour, free of
    the GUI modules. */
namespace Session
{
    /** One entry of the EQ-recommendation history. */
    struct Recommendation
    {
        juce::String key;           // channel key or averaged group
        std::vector<float> gains;   // 31 band gains, dB
        int round = 0;
    };

    /** The corrections in force. */
    struct Corrections
    {
        std::vector<LiveEqEntry> liveEq;
        bool liveEqOn = false;
        std::vector<Recommendation> recommend;
        std::vector<XoverChannelSettings> crossover;
    };

    /** Progress of the AUTO guide. */
    struct AutoState
    {
        int step = -1;   // index in the step table; -1 = the guide was not used

        /** (step id, state) in step-table order; 0 good, 1 warning, 2 bad, 3 not judged. */
        std::vector<std::pair<juce::String, int>> states;
    };

    /** The last swept-distortion result. Every field but present is meaningful only when
        present is set; the three lists are parallel, but readers must not rely on the value
        lists being as long as freqs. */
    struct Distortion
    {
        bool present = false;
        juce::String channelName;       // the output selector's text when measured
        std::vector<float> freqs;       // Hz
        std::vector<float> thdPct;      // %
        std::vector<float> rubBuzzPct;  // %
        float worstThdPct = 0.0f;
        float worstThdHz = 0.0f;
        float worstRubPct = 0.0f;
        float worstRubHz = 0.0f;
        float noiseFloorPct = 0.0f;     // limit set by the noise floor
        std::optional<float> levelDbfs; // the sweep's level; none in files from before it
        juce::StringArray channels;     // ids of the speakers that played, where known (the simulated car)
        std::optional<float> sweepOverNoiseDb; // the sweep's RMS at the microphone over the car's noise; none: not known
    };

    /** The last room-acoustics result; also the acoustics panel's own result block. */
    struct Acoustics
    {
        bool present = false;
        float edtMs = 0.0f;
        float t20Ms = 0.0f;
        float t30Ms = 0.0f;
        float c50Db = 0.0f;
        float c80Db = 0.0f;
        float d50Pct = 0.0f;
        float tsMs = 0.0f;
        float sti = 0.0f;                   // 0 … 1
        std::vector<float> bandCentres;     // Hz
        std::vector<float> bandT20Ms;       // parallel to bandCentres
    };

    struct Data
    {
        juce::String title;
        juce::String vehicle;
        juce::String engineer;
        juce::String notes;
        juce::String createdAt;         // ISO 8601 as stored in the file; only a load fills it

        float outputRefDBFS = 0.0f;
        float targetSPL = 0.0f;
        float inputTargetDBFS = 0.0f;
        float micCalOffset = 0.0f;
        bool micCalibrated = false;
        juce::String micCalFile;        // file name only; empty when none

        std::vector<ChannelMeasurement> channels;   // current results
        std::vector<ChannelMeasurement> baseline;   // results before the corrections
        Corrections corrections;
        AutoState autoState;
        int format = 0;                 // 1 or 2 for a record read from a file, else 0
        Distortion distortion;
        Acoustics acoustics;
        juce::String app;               // version of the program that wrote it

        /** What a load left out or could not read of a damaged file, one Korean line each,
            for the load's message; only a load fills it. */
        juce::StringArray damaged;
    };
}
