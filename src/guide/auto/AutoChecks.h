#pragma once

#include "dsp/SweepBackgroundStep.h"
#include "guide/auto/AutoFlow.h"
#include "guide/auto/VerdictNumbers.h"

/** The checks behind AutoFlow::evaluate, one per check kind; each fills a verdict that
    starts as the default one. */
namespace AutoFlow::Checks
{
    /** Korean literal pieces are UTF-8 in the source. */
    inline juce::String ko (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    inline void judge (Verdict& v, Verdict::State state, const juce::String& headline,
                       std::initializer_list<const char*> lines = {})
    {
        v.state = state;
        v.headline = headline;
        for (auto* line : lines)
            v.lines.add (ko (line));
    }

    void device (const Context&, Verdict&);
    void noise (const Context&, Verdict&);
    void micCalibration (const Context&, Verdict&);
    /** A distortion noise floor (%) below which a reading at the floor is a clean unit. */
    constexpr float cleanBelowFloorPct = 0.5f;

    /** A distortion sweep less than this far above the car's noise is not judged (the
        distortion screen and the assistant hold to the same line). */
    constexpr float judgeableSweepOverNoiseDb = SweepSteps::judgeableSweepOverNoiseDb;

    /** A microphone reading at or below this is digital silence, not a room. */
    constexpr float digitalSilenceDbfs = -150.0f;

    void channels (const Context&, Verdict&);
    void crossovers (const Context&, Verdict&);
    void preflight (const Context&, Verdict&);

    void polarity (const Context&, Verdict&);
    void timeAlignment (const Context&, Verdict&);
    /** Stored levels that differ by no more than this count as matched. */
    constexpr float matchedLevelDb = 1.0f;

    void levelMatch (const Context&, Verdict&);
    void leftRight (const Context&, Verdict&);
    void channelTarget (const Context&, Verdict&);

    /** One scored channel of the channel-target check. */
    struct ScoredChannel
    {
        juce::String name;
        float score = 0.0f;     // 0 … 100
        juce::String hint;      // first correction to make; empty when there is none
        int corrections = 0;    // corrections advised in all, the first of them in the hint
        juce::String method;    // how it was measured ("스윕", "핑크노이즈"); empty: not said
        float lowestQ = 0.0f, highestQ = 0.0f; // of the corrections advised; 0 without any
        bool stale = false;     // measured before a change it hears (HeardChanges): to measure again
        juce::String edgeNote;  // a shortfall at a crossover's edge, said without asking for a change
    };

    /** Judges the scored channels (any order) after `quiet` channels were left out for
        their low SNR. */
    void judgeScores (std::vector<ScoredChannel> entries, int quiet, Verdict&);

    /** The crossover corners a channel's driver asks for, when its crossover is set past
        the driver's own roll-off: "하이패스를 250 Hz에 두세요 — …". */
    juce::String crossoverHint (const ChannelTarget::Score&);

    /** Where and how much to change first: "2.50 kHz -3.0 dB", "80 Hz +2.0 dB". */
    juce::String correctionHint (const ChannelTarget::Correction&);
    /** A band too far below the target for a boost: what to check instead. */
    juce::String shortfallHint (const ChannelTarget::Correction&, const ChannelTarget::Score&);
    void distortion (const Context&, Verdict&);
}
