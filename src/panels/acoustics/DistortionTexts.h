#pragma once

#include "dsp/HarmonicDistortion.h"
#include "model/SessionData.h"

#include <juce_core/juce_core.h>

#include <optional>

/** What the distortion panel writes about a swept-distortion result, and the session block
    made of it. Free of the GUI modules. */
namespace DistortionTexts
{
    /** "최대 THD (사용 대역) 1.23% @ 87 Hz", with the rub & buzz part when there is one. */
    juce::String headline (const HarmonicProfile& p);

    /** Three rows (Hz, THD%, Rub%) over the columns 31.5 … 4000 Hz; "-" where the profile
        has no point near the column or the column lies below the representative band, and
        everywhere without figures. */
    juce::String table (const HarmonicProfile& p, bool withFigures = true);

    /** Representative band, shown range and noise floor, with the rub & buzz warning. */
    juce::String status (const HarmonicProfile& p);

    /** "1k", "2k", "31", "125": the column titles. */
    juce::String columnTitle (double hz);

    /** What the three result labels show. */
    struct Shown
    {
        juce::String headline, table, status;
    };

    /** The result's headline, table and status; for a sweep that stood less than
        SweepSteps::judgeableSweepOverNoiseDb over the car's noise (@p sweepOverNoiseDb; none:
        not known) the headline says the noise cannot be judged, the table holds no figure and
        the status says what to do: its figures are the noise's harmonics, not the driver's. */
    Shown shown (const HarmonicProfile& p, std::optional<float> sweepOverNoiseDb);

    /** The text shown when the analysis kept too few points. */
    juce::String notComputable();

    /** The session's block of a valid result, labelled with the output it was measured on and
        the speakers that played, where known. */
    Session::Distortion sessionBlock (const HarmonicProfile& p, const juce::String& channelName,
                                      std::optional<float> levelDbfs = std::nullopt, const juce::StringArray& channels = {});

    /** The output box's texts: "출력: 전체" for id 1, "출력: n" for ids 2 … 9 (n = id − 1). */
    juce::String outputText (int id);
    int outputIndexForId (int id) noexcept;

    float levelForId (int id) noexcept;       // 1 … 3 → 0.1, 0.25, 0.5
    int lengthMsForId (int id) noexcept;      // 1 … 3 → 1000, 2000, 4000 ms
}
