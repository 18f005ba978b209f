#pragma once

#include "dsp/ChannelTarget.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/** The channel-target panel's scoring, free of the GUI: which response is scored (a live
    pink-noise average or the sweep results), in which pass band, against which simulated
    target, with the noise gate, the unit average and every text the scoring writes. */
namespace ChannelTargetScoring
{
    struct Row
    {
        juce::String key;
        juce::String name;
        juce::uint32 colour = 0xff4fd1ff;
        int outputIndex = -1; // output channel that plays the noise; -1 = every output
    };

    /** Why a channel's last sweep gave no response: buried in the car's noise, nothing of
        the speaker heard, or an overloaded input. */
    enum class SweepFault { none, buried, silent, clipped };

    struct Measured
    {
        juce::String key;
        juce::String name;
        juce::uint32 colour = 0xff4fd1ff;
        std::vector<float> magnitudeDb; // linear FFT-bin grid 0 .. fs/2
        double sampleRate = 48000.0;
        float snrDb = 0.0f;
        juce::int64 takenAt = 0;        // ChangeOrder when swept; 0: before this run (a session)
        std::vector<float> noiseDoubtDb; // the sweep's noise allowance per third-octave centre (ChannelMeasurement)
        float levelDb = 0.0f;           // the level magnitudeDb's 0 dB stands for (each sweep reads 0 dB at 1 kHz); 0: unknown
        bool noiseDoubtDamaged = false; // the session's noise allowance could not be read
        // A sweep that gave no response to score (magnitudeDb empty): what the screen tells.
        SweepFault fault = SweepFault::none;
    };

    struct LiveAverage
    {
        std::vector<float> spectrumDb;
        std::vector<float> noiseDb;
        double sampleRate = 48000.0;
        int frames = 0;
        int noiseFrames = 0;
        bool hasBand = false;
        ChannelTarget::Band band;
        juce::int64 startedAt = 0;      // ChangeOrder when the noise started
    };

    struct TargetAdjust
    {
        float tiltDbPerOct = 0.0f;
        float levelDb = 0.0f;
    };

    using BandProvider = std::function<bool (const juce::String&, ChannelTarget::Band&)>;
    /** When something a measurement of a channel hears last changed (ChangeOrder, as
        HeardChanges::lastHeard gives it); 0: not in this run. */
    using ChangeProvider = std::function<juce::int64 (const juce::String&)>;

    /** Frames of noise a live average needs before it is scored. */
    constexpr int minLiveFrames = 30;
    /** The Q of a peaking band one third of an octave wide: the corrections are read in
        third-octave bands, so that is the band a DSP should get for each. */
    constexpr float correctionQ = 4.32f;
    /** Signal-to-noise ratio below which nothing is judged. */
    constexpr float minSnrDb = 12.0f;

    /** Narrow bands read from sweeps (EqRecommend::narrowBandReading), kept between
        evaluations: a subwoofer's reading costs tens of milliseconds, and a live average
        scores every row several times a second. */
    struct NarrowReadings;
    std::shared_ptr<NarrowReadings> newNarrowReadings();

    struct State
    {
        std::vector<Row> rows;
        std::set<juce::String> selection;
        std::vector<Measured> measured;
        std::vector<float> targetFreqs, targetDb;
        std::map<juce::String, LiveAverage> liveAverages;
        std::map<juce::String, TargetAdjust> targetAdjust;
        BandProvider getCrossoverBand;
        ChangeProvider getHeardChange;
        std::shared_ptr<NarrowReadings> narrowReadings = newNarrowReadings();   // shared by the state's copies
    };

    enum class Stage { noRows, noSelection, noSource, scored };

    struct Outcome
    {
        Stage stage = Stage::noRows;
        ChannelTarget::Score score;
        ChannelTarget::Band band;
        int bandSource = 2;           // 0 crossover settings, 1 read from the measurement, 2 defaults
        ChannelTarget::Band setBand;  // with bandSource 0: the crossover as set (a side it leaves open is read)
        bool liveSource = false;
        bool sweepSum = false;
        bool levelsUnknown = false;   // a summed channel's level was not known: all summed as stored
        juce::StringArray allowanceDamaged;  // names of scored channels whose stored noise allowance could not be read
        bool tooQuiet = false;
        float signalLevelDb = -120.0f;
        float snrDb = 0.0f;
        std::vector<float> sourceDb;  // the scored response
        double sampleRate = 48000.0;
        std::vector<float> targetHz, targetDbOut;
        juce::uint32 colour = 0xff4fd1ff;
        float unitScoreSum = 0.0f;
        int unitCount = 0;
        // What entering every change advised (crossover corners and corrections) does to the
        // channel's level in pink noise, dB.
        float levelChangeDb = 0.0f;
        // Measured before a change to what the measurement hears of a selected channel
        // (HeardChanges): the score and advice would judge the old sound, so none is given.
        bool stale = false;
        // One channel selected whose last sweep gave no response: why (its score is left out).
        SweepFault sweepFault = SweepFault::none;
    };

    /** Keys in set order joined with "+". */
    juce::String selectionKey (const std::set<juce::String>& selection);

    /** "" / the row's name / "A + B" / "A + B 외 2개". */
    juce::String selectionLabel (const std::vector<Row>& rows, const std::set<juce::String>& selection);

    /** "2.5 kHz", "12 kHz", "80 Hz". */
    juce::String formatFrequency (float hz);

    /** Band of one channel: the crossover's, else one read from @p spectrum or a measured
        record, else the catalogue default; @p source says which (0, 1, 2). */
    ChannelTarget::Band bandForChannel (const State& state, const juce::String& key, const std::vector<float>* spectrum,
                                        double sampleRate, int& source);

    /** Scores the selection; freezes the band read from a live average in @p state. Without
        @p withUnitAverage the average over every unit is left out (it scores each). */
    Outcome evaluate (State& state, bool withUnitAverage = true);

    /** What the screen shows for one channel selected alone. */
    struct Reading
    {
        juce::String key, name;
        Outcome outcome;
    };

    /** The screen's reading of every row it can score now, each as if selected alone: the
        latest measurement of it (its live average, else its sweep), in row order. */
    std::vector<Reading> readings (const State& state);

    /** Takes @p fresh as the measured records: a live average of a channel swept again since
        (a changed curve or a new one) is dropped, the newer sweep being what a person has just
        done; the one playing (@p playingKey) stays. */
    void takeMeasured (State& state, std::vector<Measured> fresh, const juce::String& playingKey);

    /** The line under the chart (source, band, range, level, target level). */
    juce::String infoLine (const Outcome& outcome, float targetLevelDb);

    /** How much entering @p corrections (peaking bands at their Q, as a car DSP plays them)
        changes the broadband level of pink noise through a channel whose response is
        @p responseDb (linear FFT-bin grid 0 .. fs/2), in dB. */
    float correctionLevelChangeDb (const std::vector<float>& responseDb, double sampleRate,
                                   const std::vector<ChannelTarget::Correction>& corrections);

    /** How much moving the crossover corners to where @p score asks (driverHighPassHz,
        driverLowPassHz) changes the level of pink noise through @p responseDb, from the
        crossover @p declared holds (none: only the new corner), in dB; 0 with nothing asked. */
    float crossoverLevelChangeDb (const std::vector<float>& responseDb, double sampleRate, const ChannelTarget::Score& score,
                                  const ChannelTarget::Band* declared);

    /** The line under the corrections that names the DSP gain keeping the matched level
        ("레벨 -0.5 dB → 현재 DSP 게인에 +0.5 dB 함께 입력 …", with " (핑크 노이즈)" after the
        level for a live reading), for every change the card advises; empty when they move it
        by less than 0.1 dB. */
    juce::String levelLine (const Outcome& outcome);

    /** The crossover corner the driver asks for before any EQ, as AUTO's step says it:
        "먼저 크로스오버 하이패스를 250 Hz에 두세요 …"; empty when the crossover fits. */
    juce::String crossoverLine (const ChannelTarget::Score& score);

    /** The card's line over the corrections, with the Qs they are given. */
    juce::String correctionsIntro (const ChannelTarget::Score& score, bool oneChannel);

    /** Whether a change heard in @p key's measurements came after @p measuredAt (HeardChanges). */
    bool changedSince (const State& state, const juce::String& key, juce::int64 measuredAt);

    /** The card's lines on what the scored sweeps could not give: levels not known (summed as
        stored) and noise allowances a session held damaged; empty when none. */
    juce::String readingNotes (const Outcome& outcome);

    /** The line naming the bands held back because the sweep's noise could have made their
        deviation, and that averaged sweeps can judge them; empty when there are none. */
    juce::String noiseHeldLine (const ChannelTarget::Score& score);

    /** The status line; @p liveWaiting: a live average of the key exists with too few frames. */
    juce::String statusText (const Outcome& outcome, bool playing, bool noisePhase, bool liveWaiting);

    /** One line per band short of the target by more than a boost should fill: what to
        check instead of EQ. */
    juce::StringArray shortfallLines (const ChannelTarget::Score& score);

    /** "유닛 평균 85점  ·  측정된 유닛 3개"; empty without a measured unit. */
    juce::String unitAverageText (const Outcome& outcome);

    /** 0xff30d158 from 85, 0xffffd60a from 70, else 0xffff453a. */
    juce::uint32 scoreColour (float score);

    /** Bits of the selected rows' outputs; -1 (every output) when none is assigned. */
    int computeOutputMask (const std::vector<Row>& rows, const std::set<juce::String>& selection);

    /** The status while the background noise is measured, with its level. */
    juce::String noiseLevelText (const std::vector<float>& noiseDb, double sampleRate);

    /** Frames over which the live average settles: about 3.3 s of spectra, ten windows of
        the analyser. */
    constexpr int averagingFrames = 100;

    /** Seconds between two frames of a live average (the panel's timer). */
    constexpr double liveFrameSeconds = 0.033;

    /** How far the third-octave level at @p centreHz of a live average of @p frames spectra
        of @p bins bins wanders from one moment to the next (one standard deviation, dB):
        noise power averaged over the band's bins and the analyser windows the average spans.
        A subwoofer's bands hold a bin or two, and there the level moves by a dB. */
    float liveBandWanderDb (float centreHz, double sampleRate, size_t bins, int frames);

    /** Averages one new frame (dB per bin) into @p average (restarting on a length change) as
        power: the mean of every frame so far, then of about the last averagingFrames, so it
        settles and still follows a change to the car; returns the new frame count. */
    int accumulate (std::vector<float>& average, int frames, const std::vector<float>& frame);
}
