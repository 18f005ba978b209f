#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

/* What the live EQ computes from the engine's spectra: display curves, band levels and
   deviations from the target, the background estimate and the automatic EQ's steps.
   Spectra are dB values on FFT bins; no GUI here, so every rule is tested without a
   window. */
namespace LiveEqAnalysis
{
    constexpr int numBands = 31;
    using Gains = std::array<float, numBands>;

    /** The 31 ISO third-octave centres, 20 Hz to 20 kHz. */
    const std::vector<float>& bandCentres();

    /** 100 log-spaced frequencies from 20 Hz to 20 kHz: every drawn curve lies on them. */
    const std::vector<float>& displayGrid();

    /** The power mean of the bins of each display-grid point's own log cell; all -200
        for an empty spectrum. */
    std::vector<float> resampleToDisplayGrid (const std::vector<float>& spectrumDb, double sampleRate);

    /** Each bin's power, 10^(dB/10): worked out once per frame for the level, the
        background and the ceilings below. */
    void binPowers (const std::vector<float>& spectrumDb, std::vector<double>& power);

    /** For each display-grid point, a level that resampleToDisplayGrid of the band-power
        spectrum (bandPowerSpectrum at widthOctaves; the bins themselves for a width of 0)
        never exceeds there: the power of the widest span any band of the point's cell
        reaches. Costs sums only, so a curve that stays below a chart's floor need not be
        computed. All -200 for an empty spectrum. */
    std::vector<float> displayGridCeilings (const std::vector<double>& power, double sampleRate, float widthOctaves);

    /** The target curve of the score and the automatic EQ. Without one it is flat to
        2 kHz and falls 3 dB per octave above. */
    struct Target
    {
        std::vector<float> freqs, db;
        bool held() const { return ! db.empty() && db.size() == freqs.size(); }
        float at (float hz) const;
    };

    /** Mean power level of the third octave around fc (bins floor(0.8909 fc / df) to
        ceil(1.1225 fc / df)); -200 for an empty spectrum or df <= 0. */
    float thirdOctaveLevel (const std::vector<float>& spectrumDb, double binHz, float centreHz);

    /** Level of each band minus the target, less the mean of that difference over the
        reference bands (100 Hz to 10 kHz, and only the flagged ones when flags leave
        any): positive = too loud for the target; the overall level never counts. 31
        zeros for fewer than 4 bins or df <= 0. */
    Gains bandDeviations (const std::vector<float>& spectrumDb, double binHz, const Target& target,
                          const std::array<bool, numBands>* flags = nullptr);

    /** The level at which the deviations compare the target with a spectrum: the mean of
        band level minus target over the reference bands (100 Hz to 10 kHz); 0 for fewer
        than 4 bins or df <= 0. */
    float targetOffsetDb (const std::vector<float>& spectrumDb, double binHz, const Target& target);

    /** The held target's levels raised by targetOffsetDb, to draw the target where the
        deviations place it against the shown curve. */
    std::vector<float> placeTarget (const std::vector<float>& spectrumDb, double binHz, const Target& target);

    /** Power level over 100 Hz to 10 kHz of a spectrum of n bins up to sampleRate / 2;
        -120 for an empty one. */
    float micLevelDb (const std::vector<float>& spectrumDb, double sampleRate);
    /** The same from the bins' powers (binPowers). */
    float micLevelDbOfPowers (const std::vector<double>& power, double sampleRate);

    /** The background spectrum, averaged in power (old 0.9, new 0.1) while nothing plays.
        It is kept as power, so a frame costs a multiply-add per bin. */
    struct Background
    {
        void add (const std::vector<float>& micDb);
        void addPowers (const std::vector<double>& micPower);
        /** True until 10 frames are in, for a spectrum of another length, or when the
            band of the averaged microphone stands at least 10 dB above the background. */
        bool bandAbove (const std::vector<float>& averagedMicDb, double binHz, float centreHz) const;
        /** The background's level in one bin, dB. */
        float levelDb (std::size_t bin) const;

        std::vector<double> power;
        int frames = 0;
    };

    /** One automatic step of a band: cuts go down to -12 dB; a raise ends at most at
        max(old, 3 dB), so a band at or above +3 dB is never raised further. */
    float stepBandGain (float gain, float change);

    /** The correction of one band for its deviation: -0.7 x deviation within ±1.5 dB;
        0 inside the ±0.8 dB dead band. */
    float correctionFor (float deviationDb);

    /** Transfer-function step: each band is corrected towards the target by its
        correction weighted by the band's mean coherence (0 at 0.3 or less, full from
        0.7). Returns whether any gain changed. */
    bool transferFunctionStep (Gains& gains, const std::vector<float>& magnitudeDb,
                               const std::vector<float>& coherence, double sampleRate, const Target& target);

    /** Normal step from averaged microphone and played-signal spectra (means of dB):
        corrects the bands that stand above the background, then pulls each corrected
        inner band 15 % towards the mean of its neighbours. Nothing when the played
        signal never exceeds -80 dB. Returns whether any gain changed. */
    bool spectrumStep (Gains& gains, const std::vector<float>& micDb, const std::vector<float>& sourceDb,
                       double binHz, const Target& target, const Background& background);

    /** The recent played-signal spectra, so that the played signal can be drawn as late
        as the microphone hears it. Frames older than 400 ms are dropped. */
    struct SourceHistory
    {
        struct Frame { std::int64_t timeMs; std::vector<float> spectrum; };

        /** Adds the newest spectrum and returns the newest one at least delayMs old (the
            newest when none is that old, or for no delay). */
        const std::vector<float>& addAndPick (std::int64_t nowMs, const std::vector<float>& spectrum, int delayMs);
        void clear() { frames.clear(); }

        std::deque<Frame> frames;
    };
}
