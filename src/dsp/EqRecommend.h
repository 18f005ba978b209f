#pragma once

#include "dsp/ChannelTarget.h"
#include "dsp/EqFit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

/** What the EQ recommendation panel computes, free of the GUI: the sources behind its
    channel list, left/right pairing, the averaged measured curve, the target curves, the
    curves it draws and every text it shows or copies. */
namespace EqRecommend
{
    using Gains = std::array<float, EqFit::numBands>;

    /** One measured channel: magnitude in dB on the linear FFT-bin grid 0 .. fs/2. */
    struct Measured
    {
        juce::String key;
        juce::String name;
        std::vector<float> magnitudeDb;
        double sampleRate = 48000.0;
        bool noSignal = false;   // the sweep heard only noise
        bool clipped = false;    // the sweep overloaded the input
        std::vector<float> noiseDoubtDb;  // the sweep's noise allowance per third-octave centre; empty: not known
        float levelDb = 0.0f;    // the level magnitudeDb's 0 dB stands for (each sweep reads 0 dB at 1 kHz); 0: unknown
        bool noiseDoubtDamaged = false;  // the session's noise allowance could not be read
        bool noiseBuried = false;  // with noSignal: the car's noise in its band could hide a speaker that played
        float noiseDbfs = 0.0f;    // the recording's background, RMS dBFS; 0: not known
    };

    /** One entry of the channel list; no keys = every measured channel. */
    struct Source
    {
        juce::String label;
        juce::StringArray keys;
    };

    struct HistoryEntry
    {
        Gains gains {};
        int round = 0;
    };

    struct HistoryRecord
    {
        juce::String key;
        float gains[EqFit::numBands] {};
        int round = 0;
    };

    /** Base name and side ('L', 'R' or 0) of a channel name such as "Front L" or "우퍼 좌". */
    juce::String pairLeftRight (const juce::String& name, int& side);

    /** Single channels in list order, then left/right pairs, then the all-channel average
        when two or more channels are measured. */
    std::vector<Source> buildSources (const std::vector<Measured>& measured);

    /** The keys joined with "+", or "*" for the all-channel source. */
    juce::String historyKey (const Source& source);

    /** Power average of the source's channels on a 1/48-octave grid from 20 Hz, each at the
        level it plays (or all as stored where one's level is not known, see
        levelsKnown); false when no measured channel belongs to the source. */
    bool gatherMeasured (const std::vector<Measured>& measured, const Source& source,
                         std::vector<float>& hz, std::vector<float>& db);

    /** Puts into @p options the noise allowance of the curve gatherMeasured averages for
        @p source: per band its channels' allowances, each weighed by the power the channel
        plays in that band (a channel without one counts as quiet). */
    void noiseAllowance (const std::vector<Measured>& measured, const Source& source, EqFit::Options& options);

    /** Whether every channel the source sums has a known level; a single channel needs none. */
    bool levelsKnown (const std::vector<Measured>& measured, const Source& source);

    /** The card's lines on what the source's measurements could not give: levels not known
        (so summed as stored) and noise allowances a session held damaged; empty when none. */
    juce::String readingNotes (const std::vector<Measured>& measured, const Source& source);

    /** "소음 때문에 보류한 대역: 63 Hz, 80 Hz — …평균…" naming the bands held back for noise
        and how to judge them; empty when there are none. */
    juce::String noiseHeldText (const std::vector<float>& heldHz);

    /** Empty when the source's measurements may be fitted; else why not (Korean): a channel
        it names heard only noise (the car's noise buried it, or nothing played: each with what
        to do) or overloaded. The all-channel average leaves such channels out and is refused
        only when none is left. */
    juce::String refusal (const std::vector<Measured>& measured, const Source& source);

    /** Points f0 * 2^(k * stepOct) from 20 Hz up to 20 kHz. */
    std::vector<float> logGrid (double stepOct);

    /** Target combo ids. */
    enum TargetId { harmanId = 1, flatId = 2, currentId = 3 };

    /** The generated targets on a 1/12-octave grid: flat for flatId, otherwise flat to 2 kHz
        and falling 3 dB per octave above. */
    void generatedTarget (int targetId, std::vector<float>& hz, std::vector<float>& db);

    /** The band combo's default id: ten bands. */
    constexpr int defaultBandsId = 3;

    /** Maximum band count of the band combo's id (1..5). */
    int maxBandsForId (int bandsId);

    /** The crossover band set for a channel key; false when it has none. */
    using CrossoverBand = std::function<bool (const juce::String& key, ChannelTarget::Band& band)>;

    /** Each channel's band as channelBand read it, kept for a second look at the same
        channels within one fit (a subwoofer's reading with a mode costs some 30 ms). */
    using ReadBands = std::map<const Measured*, ChannelTarget::Band>;

    /** The band a source's EQ may work in, as the channel target reads it
        (ChannelTarget::channelBand of each of its channels: the crossover's band, else the
        band read from the measurement, else the catalogue's default), and the widest reach
        of a pair. False for the all-channel average, whose channels' bands differ, and for a
        source without a usable curve. @p setBand, when given, gets the crossover set on each
        side (its corner 0 where no channel of the source has one there). @p readBands, when
        given, keeps each channel's reading, and a channel found in it is not read again. */
    bool sourceBand (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                     const std::vector<float>& targetHz, const std::vector<float>& targetDb, ChannelTarget::Band& band,
                     ChannelTarget::Band* setBand = nullptr, ReadBands* readBands = nullptr);

    /** Marks in @p options the bands that get no boost: those where a channel the source
        averages (all measured channels for the all-channel average) has an edge of its band,
        as the channel target reads it (ChannelTarget::boostOnEdge over its band and its
        measured curve, within ChannelTarget::withinEdgeReach of that band). @p readBands as
        sourceBand takes it, read with the same crossover and target. */
    void keepOffCorners (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                         const std::vector<float>& targetHz, const std::vector<float>& targetDb, EqFit::Options& options,
                         ReadBands* readBands = nullptr);

    /** Bounds a fit to @p band: the fitted range becomes the band's scoring range (a third
        of an octave inside each corner) within the options' own, and the target passes
        through the band's filters, as the channel target scores the channel. Beyond a
        corner nothing is boosted and a crossover's slope is not a dip. */
    void boundToBand (const ChannelTarget::Band& band, EqFit::Options& options, std::vector<float>& targetHz,
                      std::vector<float>& targetDb);

    /** A band whose high-pass and low-pass lie less than two octaves apart: its own reading
        places the fit (fitSource). */
    constexpr float narrowBandRatio = 4.0f;

    /** Whether @p band has both corners and they lie less than narrowBandRatio apart. */
    bool isNarrowBand (const ChannelTarget::Band& band);
    /** How far below its top a narrow band's target, through its filters, still shows where
        the measurement is level with it: its flanks, which no mode inside lifts. */
    constexpr float narrowBandReachDb = 20.0f;

    /** A source's fit as the screen computes it. */
    struct Fitted
    {
        bool ok = false;                     // false: no measured curve for the source
        EqFit::Result result;
        EqFit::Options options;              // as bounded to the band
        std::vector<float> measHz, measDb;   // the averaged measured curve (gatherMeasured)
        std::vector<float> targetHz, targetDb;   // the target, through the band's filters where bounded
        bool bounded = false;                // fitted within one band (sourceBand)
        ChannelTarget::Band band, setBand;
    };

    /** Fits @p source's measured curve to the target (@p targetHz, @p targetDb) with
        @p options, within the band its channels play (sourceBand, boundToBand), each
        channel's corners kept clear of boosts (keepOffCorners) and the measurement's noise
        allowed for (noiseAllowance). A band under two octaves (narrowBandRatio) is fitted
        over its scoring range, aligned to the target where its band and flanks mostly lie
        level with it (narrowBandReachDb), which a mode inside does not move, where that
        reading holds (NarrowBandReading::holds), else at the median of that range.
        @p previousGains: the gains the fit continues from, or null. Not ok when refusal()
        would refuse or no curve is measured. */
    Fitted fitSource (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                      const std::vector<float>& targetHz, const std::vector<float>& targetDb, EqFit::Options options,
                      const float* previousGains);

    /** How a channel whose band is under two octaves (a subwoofer crossed at 25 and 80 Hz) is
        judged, as fitSource fits it alone: against @p targetHz, @p targetDb through the
        roll-offs read from its measurement (beside the crossover typed, where one is), at the
        level its band and flanks lie at against that target, which a mode inside lifts
        neither. Through a crossover's flanks at the band's -3 dB points and at the median of an
        octave that is mostly mode, a +6 dB mode read as the level and was judged on target. */
    struct NarrowBandReading
    {
        bool ok = false;                        // false: the band is not narrow, or no level was read
        ChannelTarget::Band band;               // as sourceBand reads it
        std::vector<float> targetHz, targetDb;  // the target through the roll-offs read
        float levelDb = 0.0f;                   // measured less target, on the curve's own 0 dB
        float modeDb = 0.0f;                    // the height of the mode read beside it; 0: none
        float noiseDb = 0.0f;                   // the most the sweep's noise moves a third of an octave it stands on

        /** Whether a mode of 3 dB or more was read beside the flanks and the noise moves none
            of the thirds of an octave the reading stands on (the scored range and a third
            beyond each end) by ChannelTarget::minCorrectionDb: then the band's score, its
            advice and its EQ judge the channel so. Elsewhere the median of the band judges it
            as any other: a reading of the flanks alone misses a 12 dB/oct band-pass's broad
            top by up to 2 dB, and in noise the level read beside the flanks moves every band
            with it (a sub with no mode at 35 dB read one of 2-6 dB, and 31.5-63 Hz were cut
            2-4 dB). */
        static bool holds (float modeDb, float noiseDb)
        {
            return modeDb >= 3.0f && noiseDb < ChannelTarget::minCorrectionDb;
        }

        bool holdsMode() const { return ok && holds (modeDb, noiseDb); }

        /** Whether a mode would hold but for the noise: what it asks is held back for the
            noise, and named so, rather than judged on target (at 35 dB a 6 dB mode was read
            7-9 dB high, and a sub with none read one of 4-6 dB). */
        static bool heldForNoise (float modeDb, float noiseDb)
        {
            return holds (modeDb, 0.0f) && ! holds (modeDb, noiseDb);
        }

        bool heldForNoise() const { return ok && heldForNoise (modeDb, noiseDb); }
    };

    /** The reading above of @p m, with @p crossover as fitSource takes it. */
    NarrowBandReading narrowBandReading (const Measured& m, const CrossoverBand& crossover, const std::vector<float>& targetHz,
                                         const std::vector<float>& targetDb);

    /** How far a target moves over a narrow band's scored range before the band's level,
        beside a crossover typed at both ends, is read beside a tilt as well as a mode: under
        bass boost (3 dB an octave) a sub that does not follow the target leaves a tilt that
        read as a mode of 7-9 dB whether there was one or not. */
    constexpr float tiltedTargetDb = 1.5f;

    /** The three curves drawn after a fit, over measHz. */
    struct Curves
    {
        std::vector<float> shown, predicted, eq;
    };

    /** The card's line for an end of the fitted range (@p options, after boundToBand) that a
        crossover of @p band sets, where the predicted response still falls short of the target
        (@p targetHz, @p targetDb) by the options' smallest correction or more over the third of
        an octave next to it: no boost fills it. The text names who ends the band there: the
        crossover where @p setBand has that side, else the driver's own roll-off. Empty when
        none falls short. */
    juce::String edgeShortfallText (const std::vector<float>& measHz, const Curves& curves,
                                    const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                    const EqFit::Options& options, const ChannelTarget::Band& band,
                                    const ChannelTarget::Band& setBand);

    /** previousGains: the gains the fit continued from, or null. */
    Curves displayCurves (const std::vector<float>& measHz, const std::vector<float>& measDb,
                          const EqFit::Result& result, const float* previousGains, double sampleRate);

    /** "오차 3.4 → 1.2 dB RMS", with the round and convergence when the fit continued. */
    juce::String resultText (const EqFit::Result& result, bool continued, int round, float maxChangeDb,
                             float minCorrectionDb);

    /** "보정 범위 63 Hz – 12.5 kHz (…)": the band the fit may touch. */
    juce::String usableRangeText (float lowHz, float highHz);

    /** "Freq(Hz),Gain(dB),Q" and one line per band whose gain is at least 0.05 dB. */
    juce::String tableText (const float gains[EqFit::numBands]);

    /** How much the EQ @p gains change the broadband level of pink noise through the
        channel whose response is @p db on the log grid @p hz (each point an equal share of
        pink noise, as gatherMeasured's grid is), in dB. @p previousGains (or null): the EQ
        already in that response, which these gains replace. */
    float pinkLevelChangeDb (const std::vector<float>& hz, const std::vector<float>& db,
                             const float gains[EqFit::numBands], const float* previousGains, double sampleRate);

    /** "레벨 +0.6 dB → 현재 DSP 게인에 -0.6 dB 함께 입력 …", or empty when the EQ moves the
        level by less than 0.1 dB as shown. A reading measured with pink noise says so
        ("레벨 +0.6 dB (핑크 노이즈) → …"); a sweep's does not. */
    juce::String levelChangeText (float levelChangeDb, bool pinkNoiseReading = false);

    /** "+2.5 dB" / "-4.0 dB". */
    juce::String gainText (float gainDb);

    /** The card's note on a narrow dip. */
    juce::String dipText (const EqFit::NarrowDip& dip);

    /** "Front 좌우 평균 — 7밴드 적용 (2회차)". */
    juce::String appliedText (const juce::String& label, int activeBands, int round);
}
