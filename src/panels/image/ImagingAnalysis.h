#pragma once

#include "dsp/LogSweep.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The left/right image of one stereo measurement, without a window: the analysis of each
    side's sweep recording, the fractional-octave grid and its smoothing, the image position
    with its texts and the frequency regions where one side is louder. */
namespace Imaging
{
    /** Why a side has no result. */
    enum class Failure
    {
        none,
        notMeasured,     // no recording yet (or a stop cut it short)
        noOutputs,       // every chosen output lies beyond the device's outputs
        noSweep,         // the recording holds no sweep: its impulse does not rise above the noise
        unusable         // too short, no inverse filter, a failed deconvolution or too short a window
    };

    struct SideResult
    {
        std::vector<float> power;        // |X(k)|² of the windowed impulse, k = 0 … N/2 − 1
        double binHz = 0.0;
        std::vector<float> smoothedDb;   // one value per grid frequency, NaN where undefined
        float arrivalMs = 0.0f;          // impulse peak relative to the start of the sweep
        bool valid = false;
        Failure failure = Failure::notMeasured;
    };

    struct Region
    {
        float loHz = 0.0f, hiHz = 0.0f;
        float meanDiffDb = 0.0f;         // left − right; positive: left louder
        int points = 0;
    };

    struct ImageVerdict
    {
        juce::String headline, detail;
        juce::uint32 colour = 0xffa7b5c4;
        float position = 0.0f;           // −1 fully left … +1 fully right
    };

    /** An impulse peak this far above the RMS of the rest of the impulse is a sweep; noise
        alone peaks about 15 dB above its RMS over a whole sweep's impulse. */
    inline constexpr float minimumPeakToNoiseDb = 24.0f;

    /** 20·2^(k/n) Hz while it stays at or below 20020 Hz. */
    std::vector<float> frequencyGrid (int n);

    /** Deconvolves the recording (which starts with the sweep), windows 5 ms before to 300 ms
        after the peak with a half-cosine fade over the last 30 % and keeps its power
        spectrum; then smooths it on @p grid at 1/n octave. */
    SideResult analyseSide (const std::vector<float>& recording, const LogSweep& sweep, double sampleRate,
                            const std::vector<float>& grid, int n);

    /** Fills smoothedDb from power: the mean power of the bins within ±1/(2n) octave of each
        grid frequency (at least one bin, never bin 0), in dB; NaN when not valid. */
    void smooth (SideResult& side, const std::vector<float>& grid, int n);

    /** Position, headline and detail from the mean level difference between 100 Hz and
        10 kHz and the arrival difference. */
    ImageVerdict imagePosition (const SideResult& left, const SideResult& right, const std::vector<float>& grid);

    /** Runs of at least a quarter octave where one side is ≥ 1.5 dB louder (points more than
        25 dB below a side's maximum ignored), strongest (|mean| × points) first. */
    std::vector<Region> findRegions (const SideResult& left, const SideResult& right, const std::vector<float>& grid);

    /** A region bound as the list shows it: "63.5", "101", "1.6k", "16k". */
    juce::String regionFrequencyText (float hz);

    /** The list's two lines of a region. */
    juce::String regionTitle (const Region& region);
    juce::String regionAdvice (const Region& region);

    /** The preview tone of a region: the geometric centre of its bounds. */
    float previewFrequency (const Region& region);

    /** The hover read-out's frequency: "1.3 kHz", "16 kHz", "250 Hz". */
    juce::String readoutFrequencyText (float hz);

    /** The status that ends a measurement: "측정 완료" when both sides gave a result, else
        which side failed and why. */
    juce::String finishedStatus (const SideResult& left, const SideResult& right);
}
