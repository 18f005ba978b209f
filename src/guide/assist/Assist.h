#pragma once

#include "guide/auto/AutoFlow.h"
#include "model/ChannelCatalogue.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

/** The assistant's diagnostic core: a fixed table of rules turns one AutoFlow::Context into
    findings, and the small shared helpers the rules use to read the snapshot and to put
    numbers and names into their texts. Everything is a pure function of its arguments and
    of the channel catalogue; no GUI module. Message thread only. */
namespace Assist
{
    /** One line of measured values under a finding; warning marks the value out of bounds. */
    struct Evidence
    {
        juce::String text;
        bool warning = false;
    };

    /** One finding. priority runs from 0 (informational) to 9 (most urgent). */
    struct Item
    {
        juce::String id;
        juce::String title;
        juce::String text;
        std::vector<Evidence> evidence;
        juce::String actionLabel;   // empty: the finding has no action
        juce::String panelId;       // panel the action opens; empty: none
        int priority = 0;
    };

    using Rule = std::function<void (const AutoFlow::Context&, std::vector<Item>&)>;

    /** The 35 rules as (name, function) rows, in table order; the same object on every call. */
    const std::vector<std::pair<const char*, Rule>>& rules();

    /** Every finding of every rule, highest priority first; equal priorities keep the
        table order and, within a rule, the order it appended them. */
    std::vector<Item> run (const AutoFlow::Context& context);

    /** Stable sort by priority, highest first. */
    void sortByPriority (std::vector<Item>& items);

    Item makeItem (const char* id, int priority, const juce::String& title, const juce::String& text,
                   std::vector<Evidence> evidence, const char* actionLabelUtf8, const char* panelId);

    //==============================================================================
    // Number forms of the texts: "." always; a value that is not finite reads "—".

    /** U+2212, the minus sign of every negative number the assistant writes. */
    extern const juce::String minusText;

    /** Digits of |x|: fixed notation with that many decimals, or for decimals <= 0 the
        nearest integer with halves to the even neighbour (2.5 reads 2). */
    juce::String formatAbs (double x, int decimals);

    /** The digits, with the minus sign in front of a negative value unless they read "0". */
    juce::String formatNumber (double x, int decimals);

    /** "+" (also for zero) or the minus sign, then the digits. */
    juce::String formatSigned (double x, int decimals);
    juce::String formatSignedDb (double x, int decimals);

    /** Two decimals and " ms". */
    juce::String formatMs (double x);

    /** "999 Hz" (halves away from zero), "2.5 kHz" below 10 kHz, "12 kHz" from 10 kHz. */
    juce::String formatHz (double hz);

    //==============================================================================
    // Channels and bands.

    juce::String displayName (const ChannelMeasurement& m);

    /** Has an arrival, an impulse response or a magnitude. */
    bool isMeasured (const ChannelMeasurement& m);
    int countMeasured (const AutoFlow::Context& context);

    const ChannelMeasurement* findMeasurement (const AutoFlow::Context& context, const juce::String& id);
    const ChannelDef* catalogueEntry (const juce::String& id);

    /** The catalogue's driver type; 5 for an id it does not know. */
    int driverTypeOf (const juce::String& id);

    /** A catalogue subwoofer, or an id the catalogue does not know that contains "sub". */
    bool isSub (const juce::String& id);

    using StereoPair = std::pair<const ChannelMeasurement*, const ChannelMeasurement*>;

    /** (left, right) for every left channel of the session, in session order, whose
        catalogue partner is in the session too. */
    std::vector<StereoPair> stereoPairs (const AutoFlow::Context& context);

    /** The channel's crossover band from the context, else its driver type's default band. */
    ChannelTarget::Band bandFor (const AutoFlow::Context& context, const juce::String& id);

    /** Where a band's driver plays cleanly: 1.4 x inside each corner, 40 Hz … 12 kHz
        without filters. */
    std::pair<double, double> usableRange (const ChannelTarget::Band& band);

    //==============================================================================
    // Curves.

    /** A magnitude on a logarithmic grid. */
    struct LogCurve
    {
        std::vector<double> freqs;
        std::vector<double> db;
    };

    /** A measurement's magnitude resampled to 48 points per octave from fromHz up to
        min(toHz, 0.45 fs), each point the power mean of the bins within 1/96 octave;
        empty for fewer than 64 bins or no sample rate. */
    LogCurve logCurve (const ChannelMeasurement& m, double fromHz, double toHz);

    /** Power-mean smoothing over widthOctaves on the 48-per-octave grid. */
    std::vector<double> smoothOctave (const std::vector<double>& db, double widthOctaves);

    /** Linear in log frequency between neighbours, the end values outside; 0 for no points. */
    double interpolateLogFreq (const std::vector<float>& freqs, const std::vector<float>& values, double hz);

    /** Power mean of the bins from 200 Hz to 4 kHz. */
    bool midBandLevel (const ChannelMeasurement& m, float& level);

    /** Q of a peaking filter of the given bandwidth in octaves, within 0.5 … 4. */
    double bandwidthToQ (double widthOctaves);

    /** One run of a curve beyond a threshold. */
    struct PeakDip
    {
        double hz = 0.0;        // grid frequency of the run's extreme
        double value = 0.0;     // deviation there, with its own sign
        double widthOct = 0.0;  // grid points in the run / 48
    };

    /** The maximal runs inside fromHz … toHz where sign x deviation exceeds thresholdDb,
        in ascending frequency; sign +1 finds peaks, -1 dips. */
    std::vector<PeakDip> findPeaksDips (const std::vector<double>& freqs, const std::vector<double>& deviation,
                                        double fromHz, double toHz, double thresholdDb, int sign);

    /** Two drivers of one side that meet at a crossover: lower's low-pass ends where
        upper's high-pass (the nearest one above it) begins. */
    struct CrossoverPair
    {
        const ChannelDef& lower;
        const ChannelDef& upper;
        ChannelTarget::Band lowerBand;
        ChannelTarget::Band upperBand;
    };

    /** Pairs of switched-on catalogue channels with filters, in catalogue order of lower.
        The references are valid until the catalogue is next edited. */
    std::vector<CrossoverPair> crossoverPairs (const AutoFlow::Context& context);

    /** RMS in dB of a measurement's third-octave smoothed curve around the target through
        its band, after removing the median offset; false when it cannot be computed. */
    bool targetDeviation (const AutoFlow::Context& context, const ChannelMeasurement& m, double& deviationDb);
}
