#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <vector>

/* What the real-time analyser computes each tick, without a window: the 480-point
   display grid, band levels, Leq and background, the noise-criterion rating, the
   running average, the deviation from the target and the advice built on it. Spectra
   "on bins" hold n dB values from 0 Hz to half the sample rate inclusive. */
namespace RtaAnalysis
{
    constexpr int gridSize = 480;

    /** Point i of the display grid: 20 · 1000^(i / 479) Hz, in single precision. */
    float gridFrequency (int i);

    /** 480 grid levels interpolated linearly in dB between FFT bins; empty for fewer
        than 4 bins or a sample rate of 0 or less. */
    std::vector<float> resampleSpectrum (const std::vector<float>& binsDb, double sampleRate);

    /** The same grid interpolated linearly in power between the bins: what a running
        average takes in, so that it is the average of the bins' powers read at each point.
        Averaging dB interpolations instead reads noise low where the grid runs between few
        bins (pink noise 0.2 dB low at 25 Hz). */
    std::vector<float> resamplePower (const std::vector<float>& binsDb, double sampleRate);

    /** 480 grid levels, each the power of the band @p widthOctaves wide centred on the
        grid point, taken from the bins themselves (bandPowerAt). Reading the band levels of
        the bins around a point and interpolating them in dB read noise low on the mean of
        many frames where those bands hold a bin or two (white noise 0.7 dB and a subwoofer
        0.9 dB at 20 to 25 Hz at 96 kHz). Empty for fewer than 4 bins, a sample rate of 0
        or less or a width of 0 or less. */
    std::vector<float> bandPowerOnGrid (const std::vector<float>& binsDb, double sampleRate, float widthOctaves);

    /** The grid's lowest bands of @p gridDb (bandPowerOnGrid of a frame of @p frameBins
        bins) read from a longer look's bins instead (LowBands::takeFromLongerLook). */
    void takeLowBands (std::vector<float>& gridDb, int frameBins, const std::vector<float>& longBinsDb,
                       double sampleRate, float widthOctaves);

    /** 480 grid levels from a (frequency, level) curve with ascending frequencies,
        linear in log frequency, held flat beyond both ends; empty for fewer than two
        points. A frequency below 1 Hz counts as 1 Hz. */
    std::vector<float> resampleCurve (const std::vector<float>& freqs, const std::vector<float>& levels);

    /** Full-band level of a spectrum on bins: the power sum of every bin, bin 0 included. */
    float totalLevelDb (const std::vector<float>& binsDb);

    //==============================================================================
    constexpr int numOctaveBands = 8;
    using BandLevels = std::array<float, numOctaveBands>;

    /** 63 Hz … 8 kHz. */
    const std::array<float, numOctaveBands>& octaveCentres();

    /** Power sum of the bins of each octave band (fc/√2 … fc·√2), plus @p offsetDb when
        its magnitude exceeds 0.001 dB. A band narrower than a bin, fewer than 4 bins or
        no sample rate leaves −120 dB. */
    BandLevels octaveBandLevels (const std::vector<float>& binsDb, double sampleRate, float offsetDb);

    struct NcRow
    {
        int nc;
        BandLevels limits;
    };

    /** The published noise-criterion curves NC-15 … NC-65 in steps of 5. */
    const std::array<NcRow, 11>& ncTable();

    constexpr int ncAboveTable = 99;

    /** The first NC curve that no band exceeds (equal passes); ncAboveTable when the
        bands exceed NC-65. */
    int ncRating (const BandLevels& levels);

    /** The NC read-out: "측정 NC: …" for the chosen curve (ncBoxId 1 = off). */
    juce::String ncReadout (int ncBoxId, bool calibrated, int rating);

    /** Value of the background tile: "보정 필요" when not calibrated, else "--", "> 65" or "NC-n". */
    juce::String ncTileText (bool calibrated, int rating);

    //==============================================================================
    /** The last 15 full-band levels, their energy mean (Leq) and the quietest full
        window of the run (background). */
    struct LevelHistory
    {
        static constexpr int length = 15;

        void restart();
        void add (float totalDb);

        std::deque<float> values;
        float leqDb = -120.0f;
        float backgroundDb = 0.0f;
        bool hasBackground = false;
    };

    //==============================================================================
    /** Mean power of the last @p limit frames, in dB. Averaging the dB values instead
        would read noise low where a band holds few bins (2.5 dB for a band of one bin),
        so pink noise would droop at the lowest bands. A running sum per point is kept (the
        newest frame added, the dropped one subtracted), so each frame costs the same
        however many are held. */
    class RunningAverage
    {
    public:
        void setLimit (int newLimit);
        int getLimit() const noexcept { return limit; }
        void clear();

        /** Adds a frame (dropping the oldest beyond the limit) and updates the mean, whose
            size is the new frame's; point j averages every held frame that reaches j. */
        void add (const std::vector<float>& frame);

        const std::vector<float>& mean() const noexcept { return average; }
        size_t frameCount() const noexcept { return frames.size(); }

    private:
        int limit = 150;
        std::deque<std::vector<float>> frames;
        std::vector<double> sums;
        std::vector<float> average;
    };

    //==============================================================================
    /** The largest deviation of a curve from the target over 200 Hz … 8 kHz. */
    struct Deviation
    {
        bool has = false;
        bool significant = false;
        float rmsDb = 0.0f;
        int peakIndex = 0;
        float peakFrequency = 0.0f;
        float peakDb = 0.0f;
        float widthOctaves = 0.0f;
        juce::String kind;

        bool isNarrowDip() const noexcept { return peakDb < 0.0f && widthOctaves < 0.25f; }
    };

    /** Nothing (has = false) unless both curves hold 480 points and at least 8 lie in the band. */
    Deviation analyseDeviation (const std::vector<float>& curve, const std::vector<float>& target);

    /** The level at which the deviation compares the target with a curve: the mean of
        curve − target over the grid points from 200 Hz to 8 kHz; 0 unless both hold 480
        points. The chart draws the target shifted by it, so what the eye sees between
        the two curves is what the deviation gauge says. */
    float targetOffsetDb (const std::vector<float>& curve, const std::vector<float>& target);

    /** The target shifted by targetOffsetDb (curve, target); the target as it is when
        there is no curve to place it against. */
    std::vector<float> placeTarget (const std::vector<float>& curve, const std::vector<float>& target);

    /** Below 1 kHz whole hertz ("125 Hz"), else kHz with one decimal below 10 kHz ("2.5 kHz", "12 kHz"). */
    juce::String frequencyText (float hz);

    /** "+1.5" or "−1.5" (U+2212). */
    juce::String signedDbText (float db);

    /** The chart label of a significant deviation: "2.0 kHz −6.0 dB · …". */
    juce::String highlightLabel (const Deviation&);

    /** The note under the result rows, for a significant deviation. */
    juce::String deviationNote (const Deviation&);

    struct Advice
    {
        juce::String text, target, button;
    };

    Advice advise (bool transferMode, bool haveData, bool haveTarget, const Deviation&);

    /** The level must stand this far above the background before the microphone counts
        as hearing more than the background. */
    inline constexpr float backgroundOnlySnrDb = 10.0f;

    /** How far the level stands above the background, whichever started first: the larger
        of its rise over the run's quietest moment (once the run has one) and the rise the
        microphone heard across its recent minutes (@p heardRiseDb: its last half second
        over the quietest one, 0 when not known). A source already playing when the run
        began stands above the quiet heard before it, not above the run's own quietest
        moment, which is the source itself. */
    float riseOverBackgroundDb (const LevelHistory& history, float heardRiseDb);

    /** Whether the microphone hears only the background: the level has not risen
        backgroundOnlySnrDb above it (riseOverBackgroundDb), or the run is too short to tell
        and nothing heard says otherwise. What the workbench plays counts only as far as the
        microphone hears it. A curve of background noise has no deviation to advise on. */
    bool hearsOnlyBackground (const LevelHistory& history, float heardRiseDb);

    /** The advice while only the background is heard. */
    Advice backgroundOnlyAdvice();

    //==============================================================================
    enum class Verdict { good, caution, bad };

    /** One gauge: shown false means cleared. */
    struct Reading
    {
        bool shown = false;
        float value = 0.0f;
        juce::String text;
        Verdict verdict = Verdict::good;
    };

    Reading snrReading (bool hasBackground, float leqDb, float backgroundDb);
    Reading inputLevelReading (float leqDb);
    Reading deviationReading (float rmsDb);

    /** The nearest integer, halves to even, as text. */
    juce::String roundedText (float value);
}
