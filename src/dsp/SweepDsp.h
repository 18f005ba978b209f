#pragma once

#include "dsp/ChannelTarget.h"
#include "dsp/LogSweep.h"

#include <array>
#include <vector>

/** The impulse response of one sweep recording. */
struct SweepImpulse
{
    std::vector<float> impulse;   // one whole FFT block; empty when not valid
    int peakIndex = 0;            // largest absolute sample (the earliest of equal ones)
    float peakFine = 0.0f;        // peakIndex refined by a parabola, in samples
    bool valid = false;           // false: recording shorter than the sweep, no inverse filter, or a NaN/infinite sample
    double sampleRate = 48000.0;  // the sweep's, also when not valid
};

/** The direct (linear) arrival found in a sweep impulse. */
struct SweepArrival
{
    bool found = false;     // false: no usable sample in the search range
    int index = 0;          // impulse index of the arrival peak
    float fine = 0.0f;      // index refined to a fraction of a sample
    bool inverted = false;  // the arrival's main lobe is negative (reversed polarity)
};

/** Whether to change the input level before the next sweep. */
struct LevelAdvice
{
    int direction = 0;       // -1 lower, 0 leave, +1 raise
    float changeDb = 0.0f;   // negative when lowering, 0 when direction is 0
};

/** The sweep measurement mathematics: deconvolution of a recording into an impulse
    response, spectra of impulse windows, and the quality figures of one measurement
    (impulse SNR, octave-band SNR, level advice). Pure functions; bad input gives the
    neutral result (invalid impulse, empty spectrum, 0), never an exception other than
    std::bad_alloc. */
namespace SweepDsp
{
    /** Octave-band centres of bandSnr, in Hz. */
    inline constexpr std::array<float, 8> snrBandCentresHz { 63.0f, 125.0f, 250.0f, 500.0f,
                                                             1000.0f, 2000.0f, 4000.0f, 8000.0f };

    /** True when no value is NaN or infinite. */
    bool allFinite (const std::vector<float>& values) noexcept;

    /** Smallest b >= 1 with 2^b >= length. */
    int fftOrderAtLeast (long long length) noexcept;

    /** Largest b with 2^b <= length; 0 below 2. */
    int fftOrderAtMost (long long length) noexcept;

    /** Linear convolution of the recording with the sweep's inverse filter by real FFTs of
        M points (the smallest power of two >= recording + inverse - 1). For a recording that
        starts with the sweep, a path of d samples peaks at index (inverse length - 1 + d).
        The peak is searched only from that zero-delay index to the end of the recording
        (findArrival without a band), where a linear arrival can lie. */
    SweepImpulse deconvolve (const std::vector<float>& recording, const LogSweep& sweep);

    /** Has deconvolve's transforms for recordings of @p shortest to @p longest samples planned
        on a background thread (FftPreparation). A measurement calls it when its sweep starts,
        so the plan is made while the sweep plays rather than after, where it would cost more
        than the deconvolution itself. Returns at once. */
    void prepareDeconvolution (long long shortest, long long longest, const LogSweep& sweep);

    /** How far a clean arrival of a driver band rings to the other sign on its own: the
        largest opposite-sign value from 1 ms before to 2 ms after the peak of a second-order
        Butterworth band-pass of the band (0 Hz = open on that side), over that peak. Evaluated
        at eight times the rate, so it does not hang on where the peak falls between samples;
        0 for an open band. */
    float bandOppositeLobe (double sampleRate, float bandLowHz, float bandHighHz);

    /** The same measure of any impulse @p h sampled at @p sampleRate, about its largest swing
        and against the positive sign (above 1 where its filters turn that swing over), read
        between its samples too (BetweenSamples), so it does not hang on where its peak fell. */
    float oppositeLobe (const std::vector<double>& h, double sampleRate);

    /** The same measure, read between the samples too, of a measured impulse about its
        sample @p peak, against the @p positive sign (over the largest value of that sign
        there): 0 where nothing swings back, above 1 where the other sign is the higher,
        infinite where only it is there. */
    double oppositeLobe (const std::vector<float>& h, int peak, bool positive, double sampleRate);

    /** The impulse response, @p seconds long at @p sampleRate, of a driver playing between
        @p bandLowHz and @p bandHighHz (second-order Butterworth on each side, 0 = open)
        behind the crossover filters of @p crossover (the crossover panel's corners, slopes
        and types; a corner of 0 is off). */
    std::vector<double> crossoverImpulse (double sampleRate, float bandLowHz, float bandHighHz,
                                          const ChannelTarget::Band& crossover, double seconds);

    /** Where the impulse of @p crossover's filters alone peaks, in ms after its start (0 with
        no filter): the time a crossover adds to an arrival read at its peak. */
    double crossoverPeakMs (double sampleRate, const ChannelTarget::Band& crossover);

    /** The polarity of an arrival judged against the shape its filters give it. */
    struct ShapePolarity
    {
        bool positive = true;
        float certainty = 0.0f;   // 0 … 1
    };

    /** Behind a steep high-pass a clean arrival rings to the other sign as far as, or
        further than, its first peak, so the sign of the largest sample says nothing. The
        impulse @p impulse is correlated with @p model (crossoverImpulse) with the model's
        peak from 1 ms before to 2 ms after @p arrivalIndex: a correlation never exceeds its
        value at the true alignment, so the sign of the largest one is the polarity. What
        the other sign reaches beyond the model's own correlation at those offsets, over the
        room that leaves, makes it less certain: an equal arrival of the other sign, or
        noise. */
    ShapePolarity polarityAgainstShape (const std::vector<float>& impulse, int arrivalIndex, double sampleRate,
                                        const std::vector<double>& model);

    /** The arrival of the linear response in a deconvolved sweep, searched only where it
        can physically lie: from @p zeroDelayIndex (the index of a path with no delay, for a
        recording that starts with the sweep the inverse filter's length - 1 plus any
        pre-roll) to @p maxDelaySec after it, clipped to the impulse. Harmonics and the
        time-reversed noise lie before the zero-delay index and never win.

        With a driver band (@p bandLowHz and/or @p bandHighHz > 0, Hz; 0 = open on that
        side) the peak is found on the impulse band-limited around that band by a
        zero-phase filter (an octave of margin on each side), so full-band noise cannot
        win or move the broad peak of a low driver; its position is then refined by a
        least-squares fit over a stretch short against the band's top, on the impulse
        limited three octaves above the band (raw when that reaches Nyquist); for a band
        that ends below 500 Hz (a subwoofer's) a quartic over the main lobe down to 30 % of
        its top, at least that stretch on each side. Without a band
        the raw impulse is searched and @c fine is the parabola through the peak's
        neighbours. @c inverted is the sign at the peak. */
    SweepArrival findArrival (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                              double maxDelaySec, float bandLowHz = 0.0f, float bandHighHz = 0.0f);

    /** The stretch [@p first, @p last] of @p impulse as findArrival searches it for a driver
        band: through the same zero-phase band-pass, an octave outside the band on each side
        (0 Hz = open on that side), or as it is without a band. The range is clipped to the
        impulse; empty when nothing of it is left, or for a bad rate or a NaN sample. */
    std::vector<float> driverBandStretch (const std::vector<float>& impulse, long long first, long long last,
                                          double sampleRate, float bandLowHz, float bandHighHz);

    /** How clearly an arrival stands above the noise, in dB: the largest magnitude of the
        impulse, band-limited as findArrival searches it, from @p zeroDelayIndex to
        @p maxDelaySec after it, over the RMS of the same band-limited impulse from 45 ms to
        1 ms before the zero-delay index, where only noise lies (the second harmonic of a
        0.5 s sweep comes 50 ms early). Noise alone reads about 9-14 dB whatever the band,
        sweep length and rate; -20 dB when nothing can be judged, 120 dB without noise. */
    float arrivalClarityDb (const std::vector<float>& impulse, int zeroDelayIndex, double sampleRate,
                            double maxDelaySec, float bandLowHz = 0.0f, float bandHighHz = 0.0f);

    /** |X_k|, k = 0 … fftSize/2, of the Hann-windowed stretch centre ± halfWidth of an
        impulse, zero-padded to fftSize. Empty when the stretch holds 8 samples or fewer or
        fftSize is not a power of two. Bin k lies at k·sampleRate/fftSize. */
    std::vector<float> windowedSpectrum (const std::vector<float>& impulse, int centre, int halfWidth, int fftSize);

    /** Root of the energy from 0.5 ms before to 2 ms after @p index (not divided by the count). */
    double peakEnergy (const std::vector<float>& impulse, int index, double sampleRate);

    /** Expected RMS that background noise contributes to each impulse sample, from a
        noise-only stretch of recording (at least 256 samples) and the inverse filter. */
    double noiseRmsThroughInverse (const std::vector<float>& noise, const std::vector<float>& inverse);

    /** The same noise as a spectrum: value j, at j·sampleRate/a Hz (a the largest power of two
        within the stretch), is what each impulse sample gets from the noise per unit of
        normalised bandwidth there (white noise of variance v through a flat inverse reads v).
        Empty when noiseRmsThroughInverse gives 0 for want of input. */
    std::vector<double> noiseDensityThroughInverse (const std::vector<float>& noise, const std::vector<float>& inverse);

    /** 20·log10(peakEnergy / noiseRmsThroughInverse), in -20 … 120 dB. */
    float impulseSnrDb (const std::vector<float>& impulse, int peakIndex, double sampleRate,
                        const std::vector<float>& noise, const std::vector<float>& inverse);

    /** The SNR of the direct sound in each octave band of snrBandCentresHz, in -20 … 120 dB. */
    std::vector<float> bandSnr (const std::vector<float>& impulse, int peakIndex, double sampleRate,
                                const std::vector<float>& noise, const std::vector<float>& inverse);

    /** Lower the level near overload, raise it towards -12 dBFS when weak and noisy. */
    LevelAdvice levelAdvice (float peak, float snrDb);
}
