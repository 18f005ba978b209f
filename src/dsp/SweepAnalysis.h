#pragma once

#include "dsp/ChannelTarget.h"
#include "dsp/LogSweep.h"
#include "model/ChannelMeasurement.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The key under which the loopback calibration is measured; never a catalogue channel. */
inline constexpr const char* loopbackChannelKey = "__loopback_cal__";

/** What the time-alignment panel keeps of one measured channel. The curves are on the bin
    grid of the deconvolution's transform size N: N/2 + 1 values, bin k at k * fs / N. */
struct SweepChannelDetail
{
    std::vector<float> ir;           // 5 ms before the arrival starts to rise to 250 ms after its peak, largest magnitude 1
    std::vector<float> magDb;        // displayed magnitude (smoothed as chosen)
    std::vector<float> phaseDeg;     // displayed phase
    std::vector<float> rawMagDb;     // microphone-calibrated, 0 dB at 1 kHz
    float levelDb = 0.0f;            // what that 0 dB stands for: the impulse's level at 1 kHz
    std::vector<float> rawPhaseDeg;  // arrival removed, -180..180
    float peakTimeMs = 0.0f;         // refined peak after the first sample of ir
    float delayMs = 0.0f;            // arrival, interface latency and the measured filters' own hold removed
    float peakLagMs = 0.0f;          // the peak (the phase's reference) after delayMs: what the filters read from the
                                     // measured magnitude (the driver's own roll-offs and its crossover) hold it back
    float arrivalUncertaintyMs = 0.0f; // how far the noise around the peak can move delayMs (SweepDsp::arrivalUncertaintyMs)
    std::vector<float> noiseDoubtDb; // per isoThirdOctaveCentres: how far the noise can move that band of rawMagDb; empty: unknown
    std::vector<float> noiseShare;   // per isoThirdOctaveCentres: the part of that band's power in rawMagDb that is the noise's, 0 … 1
    bool noiseDoubtDamaged = false;  // a session held an allowance that could not be read (ChannelMeasurement)
    float snrDb = 0.0f;              // -20..120
    bool polarityPositive = true;
    float polarityCertainty = 0.0f;  // how sure the sign left once the measured filters are divided out is, as it also
                                     // shows on the impulse; no surer than the peak's own reading where that is a toss-up
    bool clipped = false;
    bool noSignal = false;           // the arrival did not stand clear of the noise: no delay, no polarity
    bool noiseBuried = false;        // with noSignal: the noise in the driver's band was loud enough to hide a speaker
    float noiseDbfs = 0.0f;          // the recording's background before the sweep, RMS dBFS; 0: not known
    double sampleRate = 48000.0;
    bool visible = true;
    DelayKind delayKind = DelayKind::pathArrival; // what delayMs holds (ChannelMeasurement::delayKind)
};

/** The analysis of one finished sweep recording: deconvolution, arrival, SNR overall and
    per octave band, level hint, polarity, latency correction, impulse window and spectra.
    Pure functions of their arguments (the microphone calibration store aside), run on the
    message thread once per recording. */
namespace SweepAnalysis
{
    /** Recording peaks above this (linear full scale, strictly) count as overload. */
    inline constexpr float overloadThreshold = 0.891f;

    /** Pause before the next sweep of an averaging run. */
    inline constexpr int averagingPauseMs = 350;

    /** Band SNRs below this are named in the status line. */
    inline constexpr float bandNoiseHintDb = 15.0f;

    /** An arrival whose band-limited peak stands less than this above the noise before the
        sweep's zero time is noise: noise alone reaches about 14 dB (at 44.1 to 96 kHz, with
        0.5 to 4 s sweeps, in every driver band), a speaker at 25 dB impulse SNR about 20 dB
        and more; at 20 dB about half the speakers still pass. */
    inline constexpr float minimumArrivalClarityDb = 16.0f;

    /** Background noise in a driver's band at or above this (RMS, dBFS, before the sweep) can
        hide a speaker that plays. Where nothing stood clear, the recording itself cannot tell
        a silent output from a speaker under such noise (an idling engine, -18 to -21 dBFS in a
        subwoofer's band, leaves the subwoofer's half-second sweep 11 to 16 dB clear of it and
        noise alone 7 to 14): the noise is named first. Below it (a parked car -63 to -67 dBFS)
        a speaker that plays at all stands clear, so nothing arriving means a silent output. */
    inline constexpr float buryingNoiseDbfs = -45.0f;

    /** How far past the expected interface latency a speaker's arrival is searched: a car's
        longest path (under 30 ms) plus room for a driver that reports its latency wrongly.
        The loopback calibration, which exists to measure that latency, searches the whole
        recording. */
    inline constexpr double arrivalSearchSeconds = 0.1;

    /** A loopback calibration is accepted only above this SNR and inside this latency range. */
    inline constexpr float loopbackMinimumSnrDb = 20.0f;
    inline constexpr float loopbackMaximumLatencyMs = 500.0f;

    /** The rate a stored or reported value stands for: 48000 when it is not a finite number above 0. */
    double normalisedSampleRate (double sampleRate) noexcept;

    /** Where the interface latency comes from: a loopback calibration made on the same
        device at the same rate, else the latencies the driver reports. */
    struct LatencySource
    {
        bool loopbackCalibrated = false;
        float loopbackLatencyMs = 0.0f;
        double loopbackSampleRate = 0.0;
        juce::String loopbackDeviceName;
        juce::String currentDeviceName;  // empty when no device is open
        int inputLatencySamples = 0;
        int outputLatencySamples = 0;
    };

    bool loopbackApplies (const LatencySource& source, double sampleRate) noexcept;
    float latencyMs (const LatencySource& source, double sampleRate) noexcept;

    /** The pass band of a driver type as the channel catalogue names it ("1k-20kHz" …
        "20-200Hz"); 0 Hz on both sides for other drivers (a full-band search). */
    struct DriverBandHz
    {
        float lowHz = 0.0f, highHz = 0.0f;
    };
    DriverBandHz driverBandHz (int driverType) noexcept;

    /** One recording as the run hands it over. */
    struct Input
    {
        std::vector<float> recording;  // pre-roll, sweep and tail
        int preRollSamples = 0;
        const LogSweep* sweep = nullptr;
        float recordPeak = 0.0f;       // of the last recording
        bool clipped = false;          // of any recording summed into this one
        bool loopback = false;
        LatencySource latency;
        DriverBandHz band;             // the channel's driver band: the arrival search looks there
        int driverType = -1;           // the channel's driver type as the catalogue lists it; -1: not known
        std::optional<ChannelTarget::Band> crossover;   // the channel's crossover, when one is set
        float smoothingOctaves = 1.0f / 6.0f;
        bool phaseAsMeasured = false;
    };

    /** The channel's crossover into @p input: where the DSP lets the driver play says more
        than its driver type, so the arrival is looked for between its corners, and the
        polarity allows for the ringing of its filters. */
    void setCrossover (Input& input, const ChannelTarget::Band& crossover);

    /** The measured response @p d's level, power-averaged over a third of an octave about
        @p hz, in dB; NaN outside 20 Hz … 20 kHz. */
    double thirdOctaveLevelDb (const SweepChannelDetail& d, double hz);

    /** Whether the measured response @p d shows @p crossover's filters: on each side whose
        octave-out and octave-in lie in the sweep's range, the level an octave past the
        corner is 15 dB or more below the level an octave inside it. */
    bool crossoverInResponse (const SweepChannelDetail& d, const ChannelTarget::Band& crossover);

    struct Result
    {
        bool analysed = false;   // false: shorter than pre-roll + sweep, or not finite
        float rawDelayMs = 0.0f; // first sweep sample out to arrival in, latency included
        float snrDb = -20.0f;
        std::vector<float> bandSnrDb;  // per SweepDsp::snrBandCentresHz
        float raiseDb = 0.0f;          // > 0: the output is too low by about this much
        bool clipped = false;
        int transformSize = 0;
        float clarityDb = -20.0f;      // SweepDsp::arrivalClarityDb of the arrival
        bool noSignal = false;         // below minimumArrivalClarityDb: nothing arrived
        float noiseDbfs = -200.0f;     // the background before the sweep (SweepSteps::Background)
        float bandNoiseDbfs = -200.0f; // the part of it in the driver's band
        bool noiseBuried = false;      // noSignal, with the band's noise at or above buryingNoiseDbfs
        DriverBandHz band;             // the band the arrival was looked for in (Input::band)
        SweepChannelDetail detail;     // filled for speaker channels, not for the loopback
    };

    /** The whole analysis of one recording. */
    Result analyse (const Input& input);

    /** The index of the first sample of largest magnitude (0 for an empty vector). */
    int largestMagnitudeIndex (const std::vector<float>& v) noexcept;

    /** Fills rawMagDb and rawPhaseDeg of a detail from @p response, a stretch of its impulse
        divided by @p sweep's own, whose peak lies at sample @p peakAt (@p peakMs refined),
        less what that division and window leave of a flat system inside the sweep's range. */
    void computeSpectrum (SweepChannelDetail& detail, const std::vector<float>& response, int peakAt, float peakMs,
                          int transformSize, const LogSweep* sweep);

    /** The displayed curves from the stored ones: as-measured phase puts the window offset
        back and leaves the phase unsmoothed. */
    void prepareDisplay (SweepChannelDetail& detail, float smoothingOctaves, bool phaseAsMeasured);

    /** Fractional-octave power smoothing on bins, in place (nothing for x <= 0 or < 4 values). */
    void smoothOctave (std::vector<float>& curveDb, float octaves);

    ChannelMeasurement buildChannelMeasurement (const juce::String& key, const juce::String& name,
                                                juce::uint32 colour, const SweepChannelDetail& detail);

    /** A detail from a stored measurement (a session): certainty 1 or 0, a bad rate read as
        48000. The curves are moved out of @p m. */
    SweepChannelDetail detailFromMeasurement (ChannelMeasurement m);

    /** The status line after a channel: no signal (a silent output, or one the noise buried), overload, or the
        delay with level and band hints. A band hint names only an octave whose centre lies in the channel's own
        band (Result::band): below a subwoofer's corner or above a tweeter's there is nothing of it to hear. */
    juce::String channelStatusText (const juce::String& name, const Result& result);

    /** Empty when a loopback result may replace the calibration, else why it may not (Korean). */
    juce::String loopbackRefusal (const Result& result);
    juce::String loopbackLabelText (float latencyMs, bool clipped);

    /** The lane caption while a sweep plays: name + " 스윕 " + "준비", or the frequency the
        sweep plays at fraction @p p (20 Hz · 1000^p): "632 Hz", "5.0 kHz". */
    juce::String progressCaption (const juce::String& name, float p);

    /** A fixed number of decimals with "." whatever the process locale. */
    juce::String fixed (double value, int decimals);
}
