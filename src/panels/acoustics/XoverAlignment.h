#pragma once

#include "model/MeasuredTime.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** How two measured drivers add up: both responses on one logarithmic grid as complex
    values, the band where both play, the sum with a delay and polarity on B, and the
    search for the loudest sum in that band. */
namespace XoverAlignment
{
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;      // linear FFT-bin grid, 0 Hz to sampleRate / 2
        std::vector<float> phaseDeg;   // same grid
        double sampleRate = 48000.0;
        float delayMs = 0.0f;          // the driver's time, of the kind delayKind names
        float peakLagMs = 0.0f;        // the phase's reference (the impulse's peak) after delayMs
        DelayKind delayKind = DelayKind::pathArrival;
        float levelDb = 0.0f;          // what magDb's 0 dB stands for; 0: unknown
        float highPassHz = 0.0f;       // the channel's crossover; 0 where a side is open or unknown
        float lowPassHz = 0.0f;
    };

    struct PreparedChannel
    {
        std::vector<float> freqs, magnitude, phase;   // Hz, linear, radians; 320 points or empty
    };

    constexpr int gridPoints = 320;
    constexpr float noScore = -1.0e9f;

    struct Band { float lo = 0.0f, hi = 0.0f; };

    /** The channel as it reaches the microphone: its level (unless @p withLevel is false) and
        its arrival put back into the curves (each reads 0 dB at 1 kHz about its own peak), so
        two channels add as they do in the car. */
    PreparedChannel prepareChannel (const Measured& m, bool withLevel = true);

    /** Whether both channels' levels are known, so they are summed as they play; otherwise
        both go in as stored (each 0 dB at its own 1 kHz): one not known would count as
        0 dB beside a channel tens of dB lower. */
    bool levelsKnown (const Measured& a, const Measured& b);

    /** How much later A arrives than B, as the time alignment reads them: by path arrivals
        where both know theirs, else by where their impulses peak (a session saved before the
        two were read apart), so an arrival is never set against a peak. */
    float arrivalApartMs (const Measured& a, const Measured& b);

    /** The help line under the chart, or the note that the levels were not known. */
    juce::String helpText (bool known);
    Band overlapBand (const PreparedChannel& a, const PreparedChannel& b);
    float sumScore (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB, float lo, float hi);

    struct Levels
    {
        std::vector<float> a, b, sumBefore, sumCorrected;   // dB per grid point
    };
    Levels levels (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB);

    struct Best
    {
        float score = noScore, delayMs = 0.0f;
        bool invert = false;
    };
    /** Normal polarity before inverted, -3.00 to +3.00 ms in 0.01 ms steps; ties keep the first. */
    Best search (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi);

    /** Below this gain over leaving everything as it is, a change is not worth advising:
        a measured pair that is aligned lets a search find a different delay and polarity
        as loud within the measurement's scatter. */
    constexpr float minimumGainDb = 0.5f;

    /** What search's best must gain over the pair as the time alignment and the polarity
        check leave it, to be advised instead: a car's two drivers may add a little louder a
        tenth of a millisecond apart, or turned over, but a change that undoes those steps is
        advised only where the pair cancels. */
    constexpr float mendsCancellationDb = 3.0f;

    /** The change to advise: B's polarity as it is and its delay changed by @p aligningMs, the
        change that makes B arrive with A (0 when the time alignment is done), unless @p loudest
        (search's best over the same band) gains mendsCancellationDb over that. */
    Best advise (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi, float aligningMs, const Best& loudest);

    /** Whether @p best adds at least minimumGainDb over no change (@p baseScore). */
    bool worthChanging (const Best& best, float baseScore);

    /** The pair to show first: two channels whose crossovers meet (one's low-pass near the
        other's high-pass), the lower one as A; a pair on one side (left or right) before
        the centre, closer corners first, else list order. With no such pair (no
        crossovers set), the first two. Indices into
        @p list; both -1 when it holds fewer than two. */
    std::pair<int, int> defaultPair (const std::vector<Measured>& list);

    /** The top of a level view that holds every curve of A, B and any sum of theirs (at most
        6 dB over the louder) with room to spare: a multiple of 10 dB. */
    float levelViewTop (const Levels& levels);

    juce::String gainDb (float score, float baseScore, bool plusSign);
    juce::String analysisText (Band band, float gain, bool invertB);
    /** The change to make, as a change to what the DSP holds now (the measurement went
        through it): B's delay up, or down (or A's up instead), B's polarity turned over;
        or that nothing is to change when it would gain less than minimumGainDb. */
    juce::String recommendationText (const juce::String& nameA, const juce::String& nameB, const Best& best, Band band,
                                     float baseScore);
    /** @p noChange ("권장: 바꿀 것 없음 …"), or, where @p loudest (search's best) adds
        minimumGainDb or more to @p kept (what advise kept), the change passed over, its gain,
        and that it would undo the time alignment or the polarity check. */
    juce::String keptAlignmentText (const Best& loudest, const Best& kept, const juce::String& noChange);
    juce::String noOverlapText();
    juce::String noOverlapForAutoText();
    juce::String selectTwoText();
    juce::String measureTwoText();
}
