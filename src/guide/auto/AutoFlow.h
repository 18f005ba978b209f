#pragma once

#include "dsp/ChannelTarget.h"
#include "model/SessionData.h"
#include "model/XoverChannelSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

/** The AUTO procedure: its fixed table of steps, the snapshot of everything measured and
    set that the steps are judged against, and the judging itself. Pure functions of their
    arguments (and of the channel catalogue, for names and sides); no GUI module, so the
    assistant, the dialogs and the tests can all use them. Message thread only. */
namespace AutoFlow
{
    /** What evaluate judges for a step. A value outside none … preflight is judged like none. */
    enum class CheckKind : int
    {
        none = 0,
        device = 1,
        noise = 2,
        micCalibration = 3,
        channels = 4,
        crossovers = 5,
        polarity = 6,
        timeAlignment = 7,
        levelMatch = 8,
        leftRight = 9,
        channelTarget = 10,
        distortion = 11,
        preflight = 12
    };

    /** One step of the procedure; constant data that lives for the whole run. */
    struct Step
    {
        juce::String id;            // key of the step's state in the progress file and the session
        juce::String title;
        juce::String panelId;       // panel shown on entering the step; empty: the panel stays
        juce::String text;          // guide text, paragraphs and bullets separated by line feeds
        bool required = false;
        CheckKind checkKind = CheckKind::none;
        int figure = 0;             // a manual figure kind; drawn only when hasFigure
        bool hasFigure = false;
        juce::String backTarget;    // id of the step the guide's back action opens; empty: none
    };

    /** The judgement of one step. The numbers of State are stored in progress files and
        sessions. */
    struct Verdict
    {
        enum class State : int
        {
            good = 0,
            warning = 1,
            bad = 2,
            notJudged = 3
        };

        State state = State::notJudged;
        juce::String headline;
        juce::StringArray lines;
        bool afterStep = false;   // the result of the step just done, not its introduction
    };

    /** The snapshot that the checks and the assistant read, built afresh for every question.
        A default one (no device, no channels, empty target and session) is valid input. */
    struct Context
    {
        bool deviceOpen = false;
        int inputChannels = 0;
        juce::String deviceName;
        double sampleRate = 0.0;

        float noiseDbSpl = 0.0f;            // sound meter's latest reading; 0 before the first
        bool micCalibrated = false;
        float micCalOffset = 0.0f;          // dB
        bool micCurveLoaded = false;
        float outputRefDbfs = 0.0f;

        int channelsOn = 0;                 // switched-on channels

        /** Switched-on channels whose crossover has a high-pass or a low-pass: settings
            kept for channels that are switched off do not count (fillChannelSetup). */
        int channelsWithCrossover = 0;

        /** Crossover band of every switched-on channel that has one, by channel key. */
        std::map<juce::String, ChannelTarget::Band> bands;

        std::vector<float> targetFreqs;     // target curve grid, Hz
        std::vector<float> targetDb;        // target levels on that grid

        Session::Data session;              // measurement parts only

        /** The channel-target screen's reading of a channel, as it shows it now. */
        struct ChannelTargetReading
        {
            juce::String id, name;
            ChannelTarget::Score score;
            bool live = false;              // by live pink noise; else by sweep
            bool tooQuiet = false;          // under the screen's signal-to-noise limit
            bool stale = false;             // measured before a change it hears (HeardChanges)
        };
        /** Every channel the channel-target screen scores, by its latest measurement; empty
            without that screen (the step then scores the sweep results itself). */
        std::vector<ChannelTargetReading> channelTargetReadings;

        /** A level stored on the level-match screen, as the screen holds it. */
        struct StoredLevel
        {
            juce::String id, name;
            float db = 0.0f;
            bool noSignal = false;          // its save heard only the background
            float backgroundDb = 0.0f;      // with noSignal: that background (dBFS) where it was loud enough to hide a
                                            // speaker (SweepAnalysis::buryingNoiseDbfs); 0: quiet or not known
        };
        std::vector<StoredLevel> storedLevels;  // the screen's stored rows, in its order
        juce::String levelReference;        // the screen's reference channel; empty when none

        /** One swept-distortion result of the unit check, with what it measured. */
        struct UnitResult
        {
            juce::StringArray channels;     // the channel ids that played; empty when unknown
            juce::String output;            // the output menu's text ("출력: 전체")
            juce::String level;             // the level menu's text ("-12 dBFS"); empty when unknown
            Session::Distortion result;
        };
        /** The distortion screen's latest result for each channel or set of channels it
            measured, in the order first measured; empty: the session's one result is judged. */
        std::vector<UnitResult> unitResults;
    };

    /** The 19 steps in procedure order; the same object on every call. */
    const std::vector<Step>& steps();

    /** Index of the step with exactly this id (case-sensitive, untrimmed), or -1. */
    int indexOf (const juce::String& id);

    /** Judges a step (only its checkKind is read) against a context. */
    Verdict evaluate (const Step& step, const Context& context);

    /** A step whose verdict is not green. */
    struct OpenStep
    {
        int index = 0;       // in steps()
        Verdict verdict;
        bool skipped = false; // the user went past it without its check
    };

    /** Every step that is not green now or was skipped (@p skipped, one flag per step), in
        procedure order, with its verdict: a step without a check is never green. */
    std::vector<OpenStep> openSteps (const Context& context, const std::vector<bool>& skipped = {});

    /** The text shown when AUTO reaches its end: done, or every open step with its
        headline and first lines (what to do). */
    juce::String completionText (const std::vector<OpenStep>& open);

    /** Fills channelsOn, channelsWithCrossover and bands from the switched-on channel ids
        (in set order) and the crossover panel's per-channel settings. Only switched-on
        channels with a filter count; an id with several settings uses the first. */
    void fillChannelSetup (Context& context, const std::vector<juce::String>& enabledIds,
                           const std::vector<XoverChannelSettings>& crossovers);

    //==============================================================================
    // Measurement helpers of the checks, shared with the assistant.

    /** Power-average level in dB between 200 Hz and 4 kHz of a measurement's magnitude,
        plus the level its 0 dB stands for (levelDb); nothing for fewer than 8 bins, no
        sample rate, no bins in the band or a level that is not finite. The recording's
        noise (noiseShare, where the measurement carries it) is taken off first; where it is
        more than maxNoiseShare of what the band reads, too little of the driver stands clear
        of it and there is no level. */
    std::optional<float> midBandLevel (const ChannelMeasurement& measurement);

    /** Whether midBandLevel gives no level only because the recording's noise is most of the
        band: a level the channel would have read without its noise taken off. A check or
        rule that leaves such a channel out says so, with what to do. */
    bool midBandBuriedInNoise (const ChannelMeasurement& measurement);

    /** The most of a band's power the noise may be for midBandLevel to read a level from it. */
    constexpr double maxNoiseShare = 0.75;

    /** Mean of a list, summed in double precision; 0 for an empty one. */
    float average (const std::vector<float>& values);

    /** Whether a measurement holds an arrival time: 0 means none was found, and a value that
        is not finite (from a damaged file) is none either. */
    bool hasArrival (const ChannelMeasurement& measurement);

    /** Largest minus smallest arrival over the measurements that have one, of the kind the
        delay plan reads them by; 0 with fewer than two such measurements. */
    float delaySpread (const std::vector<ChannelMeasurement>& measurements);

    /** Whether the catalogue holds this channel on the left (side 0) / right (side 1). */
    bool isLeftChannel (const juce::String& channelId);
    bool isRightChannel (const juce::String& channelId);
}

/** Display name of a channel: the fixed name of one of the 19 default keys, else the given
    name, else the catalogue's name, else the key itself. */
juce::String channelDisplayName (const juce::String& key, const juce::String& name);
