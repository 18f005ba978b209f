#include "dsp/SweepAnalysis.h"
#include "support/SimulatedSweep.h"

#include "dsp/Biquad.h"
#include "dsp/ChannelTarget.h"
#include "dsp/RbjCookbook.h"
#include "dsp/SweepDsp.h"
#include "model/DspChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
    constexpr double fs = 48000.0;


    using Sections = std::vector<RbjCookbook::Section>;

    double sectionsDb (const Sections& sections, double hz)
    {
        double db = 0.0;
        for (const auto& s : sections)
            db += s.db (hz, fs);
        return db;
    }

    /** The truth's third-octave level read as the response's is (a power mean of the same
        bins), from its analytic magnitude on those bins. */
    struct TruthBands
    {
        std::vector<float> curve;
        double binHz;

        TruthBands (const Sections& sections, size_t bins, double bin) : curve (bins), binHz (bin)
        {
            for (size_t k = 0; k < bins; ++k)
                curve[k] = (float) sectionsDb (sections, std::max (1.0, (double) k) * binHz);
        }
        double operator() (double hz) const { return ChannelTarget::audioBandLevelDb (curve, binHz, (float) hz, 1.0f / 3.0f); }
    };

    SimulatedCarScenario invertedSome (SimulatedCarScenario scenario)
    {
        scenario.speakers[1].inverted = true;
        scenario.speakers[4].inverted = true;
        scenario.speakers[7].inverted = true;
        return scenario;
    }

    SimulatedCarScenario onlyOutput (int output, SimulatedCarScenario scenario = SimulatedCarScenario::anechoic())
    {
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
            scenario.speakers[(size_t) i].connected = i == output;
        return scenario;
    }
}

// Every speaker of the built-in car, some of them wired inverted, in a silent car, in the
// parked car's noise or buried in noise: each arrival comes back within one sample of the
// path the scenario sets, with its polarity. (At 20 dB some arrivals no longer stand clear
// enough of the noise to count as one.)
TEST (SweepAnalysis, EveryDefaultChannelAtItsDistanceAndPolarity)
{
    // Subwoofers spread their arrival over milliseconds: at 25 dB their peak is found within 0.5 ms.
    const auto parked = invertedSome (SimulatedCarScenario::defaultCar());
    auto silent = parked;
    silent.noiseDbfs = -200.0;   // the SNR of a recording without noise
    for (double snr : { -1.0, 0.0, 25.0 })
        for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
        {
            const auto& scenario = snr < 0.0 ? silent : parked;
            SCOPED_TRACE (scenario.speakers[(size_t) output].name + (snr > 0.0 ? " at 25 dB" : snr < 0.0 ? " silent" : " parked"));
            auto run = snr > 0.0 ? SimulatedSweep::recordAtSnr (scenario, output, snr) : SimulatedSweep::record (scenario, output);
            const auto result = SweepAnalysis::analyse (run.input);
            // Against the path (the driver's own filters taken out), within what its band lets be read.
            const double tolerance = std::max (snr > 0.0 && scenario.speakers[(size_t) output].driverType == 4 ? 0.5 : 1000.0 / fs,
                                               pathToleranceMs (scenario, output));
            ASSERT_TRUE (result.analysed);
            const auto& d = result.detail;
            EXPECT_NEAR (d.delayMs, expectedDelayMs (scenario, output), tolerance);
            EXPECT_EQ (d.polarityPositive, expectedPositive (scenario, output));
            if (snr > 0.0)  // measured from the pre-roll alone, so a little off the mixing figure
            {
                EXPECT_NEAR (d.snrDb, snr, 5.0);
            }
            else if (snr < 0.0)
            {
                EXPECT_GT (d.snrDb, 60.0f);
            }
            EXPECT_EQ (result.bandSnrDb.size(), SweepDsp::snrBandCentresHz.size());
        }
}

// The window kept around the peak, its place in the window and the first unclipped facts
// of a clean full-range speaker, at two rates and lengths.
TEST (SweepAnalysis, ImpulseWindowAndPeakTime)
{
    struct Case { double rate; int lengthMs; size_t transform; };
    for (const auto& c : { Case { 48000.0, 1000, 262144 }, Case { 44100.0, 500, 131072 } })
    {
        auto run = SimulatedSweep::record (onlyOutput (0), 0, c.rate, c.lengthMs);
        const auto result = SweepAnalysis::analyse (run.input);
        ASSERT_TRUE (result.analysed);
        EXPECT_EQ ((size_t) result.transformSize, c.transform);

        const auto& d = result.detail;
        const int before = (int) (0.005 * c.rate), after = (int) (0.25 * c.rate);
        EXPECT_EQ (d.ir.size(), (size_t) (before + after));
        EXPECT_FLOAT_EQ (*std::max_element (d.ir.begin(), d.ir.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); }), 1.0f);
        // The window starts a whole 5 ms before the integer peak; the refined peak lies within half a sample of it.
        EXPECT_NEAR (d.peakTimeMs, before * 1000.0 / c.rate, 500.0 / c.rate);
        EXPECT_NEAR (d.delayMs, 1000.0 / 343.0, 1000.0 / c.rate);
        EXPECT_GT (d.polarityCertainty, 0.5f);
        EXPECT_EQ (d.rawMagDb.size(), c.transform / 2 + 1);
        EXPECT_EQ (d.sampleRate, c.rate);
    }
}

// A recording of exactly pre-roll plus sweep is analysed; one sample fewer is dropped; a
// NaN sample (a failing input) gives no result instead of a NaN one.
TEST (SweepAnalysis, IncompleteOrBrokenRecordingsAreDropped)
{
    auto run = SimulatedSweep::record (onlyOutput (0), 0);
    auto input = run.input;
    input.recording.resize ((size_t) input.preRollSamples + run.sweep->sweep.size());
    EXPECT_TRUE (SweepAnalysis::analyse (input).analysed);

    input.recording.pop_back();
    EXPECT_FALSE (SweepAnalysis::analyse (input).analysed);

    input = run.input;
    input.recording[20000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (SweepAnalysis::analyse (input).analysed);
}

// The magnitude of a band-filtered driver follows its filter (relative to 1 kHz), and a
// full-range speaker measures flat; the reference bin reads exactly 0 dB.
TEST (SweepAnalysis, SpectrumFollowsTheDriversBand)
{
    for (int type : { 5, 1, 3 })
    {
        SCOPED_TRACE (type);
        auto scenario = onlyOutput (0);
        scenario.speakers[0].driverType = type;
        auto run = SimulatedSweep::record (scenario, 0);
        auto input = run.input;
        input.smoothingOctaves = 0.0f;
        const auto result = SweepAnalysis::analyse (input);
        const auto& mag = result.detail.rawMagDb;
        const double binHz = fs / result.transformSize;

        EXPECT_EQ (mag[(size_t) (1000.0 / binHz)], 0.0f);
        const auto corners = CabinSimulator::driverBand (type);
        const auto bandDb = [&] (double hz)
        {
            double db = 0.0;
            if (corners.highPass > 0.0)
                db += RbjCookbook::butterworth (corners.highPass, true, fs).db (hz, fs);
            if (corners.lowPass > 0.0)
                db += RbjCookbook::butterworth (corners.lowPass, false, fs).db (hz, fs);
            return db;
        };
        for (double hz : { 100.0, 400.0, 3000.0, 8000.0 })
        {
            const double want = bandDb (hz) - bandDb (1000.0);
            // The 255 ms window averages the bins around hz: compare 1/12-octave power means.
            std::vector<float> smoothed (mag);
            SweepAnalysis::smoothOctave (smoothed, 1.0f / 12.0f);
            EXPECT_NEAR (smoothed[(size_t) std::lround (hz / binHz)], want, 0.5) << hz << " Hz";
        }
        EXPECT_EQ (result.detail.magDb, result.detail.rawMagDb);
    }
}

// A sweep starts and stops at its range's ends and so excites them less: a flat system read
// some 3 dB low in the 20 Hz third-octave through a 1 s sweep (1 dB through 5 s), which
// made a subwoofer's corner at 22 Hz read at 26. Both ends now read what the system does.
TEST (SweepAnalysis, TheSweepsOwnEndsAreNotReadAsTheSystems)
{
    const auto thirdOctave = [] (const std::vector<float>& mag, double binHz, float hz)
    {
        return ChannelTarget::audioBandLevelDb (mag, binHz, hz, 1.0f / 3.0f);
    };
    for (const int ms : { 1000, 5000 })
    {
        SCOPED_TRACE (ms);
        LogSweep sweep (fs, ms, 20.0, 20000.0);
        SweepAnalysis::Input input;
        input.preRollSamples = (int) (0.3 * fs);
        input.recording.assign ((size_t) input.preRollSamples + 100, 0.0f);
        for (const auto sample : sweep.sweep)
            input.recording.push_back (0.5f * sample);
        input.recording.resize (input.recording.size() + (size_t) fs / 2, 0.0f);
        input.sweep = &sweep;
        const auto flat = SweepAnalysis::analyse (input);
        ASSERT_TRUE (flat.analysed);
        const double binHz = fs / flat.transformSize;
        for (const float hz : { 20.0f, 25.0f, 16000.0f, 20000.0f })
            EXPECT_NEAR (thirdOctave (flat.detail.rawMagDb, binHz, hz), 0.0f, 0.05f) << hz << " Hz";
    }

    auto scenario = onlyOutput (0);
    scenario.speakers[0].driverType = 4;
    const auto sub = SweepAnalysis::analyse (SimulatedSweep::record (scenario, 0).input);
    ASSERT_TRUE (sub.analysed);
    const auto corners = CabinSimulator::driverBand (4);
    const auto truth = [&] (double hz)
    {
        return RbjCookbook::butterworth (corners.highPass, true, fs).db (hz, fs) + RbjCookbook::butterworth (corners.lowPass, false, fs).db (hz, fs);
    };
    const double binHz = fs / sub.transformSize;
    const float at50 = thirdOctave (sub.detail.rawMagDb, binHz, 50.0f);
    // The 20 Hz band is read from 20 to 22.4 Hz, where the truth runs from -3.6 to -2.5 dB
    // and the sweep has only begun (it read 1.5 dB low before the response was divided by
    // the sweep's own).
    EXPECT_NEAR (thirdOctave (sub.detail.rawMagDb, binHz, 20.0f) - at50, truth (21.2) - truth (50.0), 0.15);
    EXPECT_NEAR (thirdOctave (sub.detail.rawMagDb, binHz, 25.0f) - at50, truth (25.0) - truth (50.0), 0.1);
}

// Through 0.5, 1 and 5 s sweeps a flat system reads flat and 2nd- and 4th-order high-passes
// at 25, 40 and 80 Hz read as their filters, third-octave by third-octave from 25 Hz to
// 20 kHz against 1 kHz, within 0.1 dB. Read from the impulse in a window opened 5 ms before
// the arrival, a flat system read 0.8 dB low at 40 Hz and 0.3 dB low at 20 kHz (1 s sweep).
// A driver that distorts (its third harmonic 26 dB down) still reads flat: the window keeps
// clear of the harmonics the sweep puts before the peak (80 ms for 0.5 s).
TEST (SweepAnalysis, FlatSystemsAndHighPassesReadAsTheirFiltersThroughEverySweepLength)
{
    struct Case { std::string name; Sections sections; float cubic; };
    std::vector<Case> cases { { "flat", {}, 0.0f }, { "distorting", {}, 0.2f } };
    for (const int hz : { 25, 40, 80 })
    {
        const auto second = RbjCookbook::butterworth (hz, true, fs);
        cases.push_back ({ "2nd order at " + std::to_string (hz), { second }, 0.0f });
        cases.push_back ({ "4th order at " + std::to_string (hz), { second, second }, 0.0f });
    }
    for (const int ms : { 500, 1000, 5000 })
    {
        const LogSweep sweep (fs, ms, 20.0, 20000.0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << ms << " ms, " << c.name);
            std::vector<double> played ((size_t) 100, 0.0);
            for (const auto sample : sweep.sweep)
                played.push_back (0.5 * sample + c.cubic * std::pow (0.5 * sample, 3.0));
            played.resize (played.size() + (size_t) fs / 2, 0.0);
            for (const auto& section : c.sections)
                section.run (played);

            SweepAnalysis::Input input;
            input.preRollSamples = (int) (0.3 * fs);
            input.recording.assign ((size_t) input.preRollSamples, 0.0f);
            input.recording.insert (input.recording.end(), played.begin(), played.end());
            input.sweep = &sweep;
            const auto result = SweepAnalysis::analyse (input);
            ASSERT_TRUE (result.analysed);

            const auto& mag = result.detail.rawMagDb;
            const double binHz = fs / result.transformSize;
            const TruthBands truth (c.sections, mag.size(), binHz);
            const auto read = [&] (double hz) { return ChannelTarget::audioBandLevelDb (mag, binHz, (float) hz, 1.0f / 3.0f); };
            for (const float hz : isoThirdOctaveCentres())
            {
                if (hz < 25.0f || hz > 20000.0f || truth (hz) - truth (1000.0) < -40.0)
                    continue;
                EXPECT_NEAR (read (hz) - read (1000.0), truth (hz) - truth (1000.0), 0.1) << hz << " Hz";
            }
        }
    }
}

// A subwoofer behind its crossover (Linkwitz-Riley 24 dB at 25 and 80 Hz) rises some 10 ms
// before its impulse peaks: a window opened 5 ms before the peak cut that first lobe, and
// the band read 1.3 dB low at 80 Hz and 5.7 dB high at 160 Hz, where the channel target then
// advised EQ the car did not need. The band reads as its filters make it.
TEST (SweepAnalysis, ACrossedOverSubwooferReadsAsItsFilters)
{
    auto scenario = onlyOutput (0);
    auto& speaker = scenario.speakers[0];
    speaker.driverType = 4;
    speaker.dsp.hpfHz = 25.0;
    speaker.dsp.lpfHz = 80.0;
    // The driver's own band, then a Linkwitz-Riley 24 dB filter on each side: two
    // Butterworth sections in a row.
    const auto corners = CabinSimulator::driverBand (4);
    const Sections filters { RbjCookbook::butterworth (corners.highPass, true, fs), RbjCookbook::butterworth (corners.lowPass, false, fs),
                             RbjCookbook::butterworth (25.0, true, fs), RbjCookbook::butterworth (25.0, true, fs),
                             RbjCookbook::butterworth (80.0, false, fs), RbjCookbook::butterworth (80.0, false, fs) };
    for (const int ms : { 500, 1000, 5000 })
    {
        SCOPED_TRACE (ms);
        const auto sub = SweepAnalysis::analyse (SimulatedSweep::record (scenario, 0, fs, ms).input);
        ASSERT_TRUE (sub.analysed);
        const double binHz = fs / sub.transformSize;
        const TruthBands truth (filters, sub.detail.rawMagDb.size(), binHz);
        const auto read = [&] (double hz)
        {
            return ChannelTarget::audioBandLevelDb (sub.detail.rawMagDb, binHz, (float) hz, 1.0f / 3.0f);
        };
        for (const double hz : { 25.0, 31.5, 40.0, 63.0, 80.0, 100.0, 125.0, 160.0 })
            EXPECT_NEAR (read (hz) - read (50.0), truth (hz) - truth (50.0), 0.1) << hz << " Hz";
    }
}

// Power smoothing keeps a flat curve flat, spreads a single bin over its octave band
// with the power conserved, and leaves too-short curves alone.
TEST (SweepAnalysis, OctaveSmoothing)
{
    std::vector<float> flat (1000, -6.0f);
    SweepAnalysis::smoothOctave (flat, 1.0f / 3.0f);
    for (auto v : flat)
        EXPECT_NEAR (v, -6.0f, 1e-4f);

    std::vector<float> spike (1000, -200.0f);
    spike[400] = 0.0f;
    SweepAnalysis::smoothOctave (spike, 1.0f);
    // Bin 400 averages bins trunc(400/sqrt2) = 282 … trunc(400 sqrt2) = 565: 284 bins.
    EXPECT_NEAR (spike[400], 10.0 * std::log10 (1.0 / 284.0), 1e-3);
    EXPECT_LT (spike[200], -150.0f);

    std::vector<float> tiny { 0.0f, -10.0f, 5.0f };
    SweepAnalysis::smoothOctave (tiny, 1.0f);
    EXPECT_EQ (tiny, (std::vector<float> { 0.0f, -10.0f, 5.0f }));
}

// Where the latency comes from: a loopback calibration only on the same device at the same
// rate, else the reported latencies.
TEST (SweepAnalysis, LatencySource)
{
    SweepAnalysis::LatencySource s;
    s.inputLatencySamples = 240;
    s.outputLatencySamples = 240;
    s.currentDeviceName = "가상 차량";
    EXPECT_FLOAT_EQ (12.5f - SweepAnalysis::latencyMs (s, 48000.0), 2.5f);

    s.loopbackCalibrated = true;
    s.loopbackLatencyMs = 11.2f;
    s.loopbackSampleRate = 48000.0;
    s.loopbackDeviceName = "가상 차량";
    EXPECT_NEAR (12.5f - SweepAnalysis::latencyMs (s, 48000.0), 1.3f, 1e-5f);
    EXPECT_FLOAT_EQ (SweepAnalysis::latencyMs (s, 44100.0), (float) (480.0 * 1000.0 / 44100.0));

    s.currentDeviceName = "USB Audio";
    EXPECT_FLOAT_EQ (SweepAnalysis::latencyMs (s, 48000.0), 10.0f);

    // A rate that is not a number or not positive counts as 48000.
    s.loopbackCalibrated = false;
    for (double bad : { 0.0, -44100.0, (double) std::nan (""), (double) INFINITY })
        EXPECT_FLOAT_EQ (SweepAnalysis::latencyMs (s, bad), 10.0f);
}

// The loopback path of the simulated car returns the interface's round trip; a loopback
// recording with nothing on it is refused with a reason.
TEST (SweepAnalysis, LoopbackCalibrationIsCheckedBeforeUse)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    auto looped = SimulatedSweep::record (scenario, 0, fs, 1000, true);
    looped.input.loopback = true;
    const auto good = SweepAnalysis::analyse (looped.input);
    ASSERT_TRUE (good.analysed);
    const int block = 256;  // the recording helper's block
    EXPECT_NEAR (good.rawDelayMs, (block + scenario.inputLatencySamples + scenario.outputLatencySamples) * 1000.0 / fs, 0.01);
    EXPECT_TRUE (SweepAnalysis::loopbackRefusal (good).isEmpty());
    EXPECT_TRUE (good.detail.ir.empty());

    auto unconnected = SimulatedSweep::record (scenario, 2, fs, 1000, true);
    unconnected.input.loopback = true;
    const auto bad = SweepAnalysis::analyse (unconnected.input);
    EXPECT_TRUE (SweepAnalysis::loopbackRefusal (bad).contains (juce::String::fromUTF8 ("이전 보정을 유지합니다")));

    SweepAnalysis::Result implausible = good;
    implausible.rawDelayMs = 640.0f;
    EXPECT_TRUE (SweepAnalysis::loopbackRefusal (implausible).contains ("640.000 ms"));
    implausible.rawDelayMs = -0.5f;
    EXPECT_FALSE (SweepAnalysis::loopbackRefusal (implausible).isEmpty());
}

// The status line after a channel: the overload message alone, or the delay with the
// level hint and the noisiest band below 15 dB (the lower centre on ties).
TEST (SweepAnalysis, StatusText)
{
    SweepAnalysis::Result r;
    r.detail.delayMs = 3.456f;
    r.bandSnrDb = { 30, 30, -5.71159f, 30, 12.5f, 30, 30, 30 };
    EXPECT_EQ (SweepAnalysis::channelStatusText ("FL", r),
               juce::String::fromUTF8 ("FL 완료 (3.46 ms) · 250 Hz 대역 소음 큼 (SNR -5.7 dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요"));

    r.raiseDb = 8.0f;
    r.bandSnrDb.assign (8, 15.0f);
    EXPECT_EQ (SweepAnalysis::channelStatusText ("FL", r), juce::String::fromUTF8 ("FL 완료 (3.46 ms) · 출력이 작습니다: 약 +8.0 dB 올리세요"));

    r.clipped = true;
    EXPECT_EQ (SweepAnalysis::channelStatusText ("FL", r), juce::String::fromUTF8 ("FL: 입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));

    // A band hint lies inside the channel's own band: a subwoofer is silent at 2-4 kHz, a
    // tweeter at 63 Hz, and their low SNR there is no noise to act on.
    struct BandCase { SweepAnalysis::DriverBandHz band; const char* named; };
    const BandCase bands[] = {
        { SweepAnalysis::driverBandHz (4), "125 Hz" },   // the subwoofer: the worst band inside 20-200 Hz
        { { 25.0f, 80.0f }, "63 Hz" },                    // its crossover's corners
        { { 2500.0f, 0.0f }, "4000 Hz" },                // a tweeter behind a 2.5 kHz high-pass
        { {}, "2000 Hz" },                                // no band known: the worst of all
    };
    for (const auto& c : bands)
    {
        SweepAnalysis::Result b;
        b.band = c.band;
        b.bandSnrDb = { 14.0f, 12.0f, 20.0f, 30.0f, 30.0f, -10.0f, 8.0f, 30.0f };
        const auto text = SweepAnalysis::channelStatusText ("X", b);
        EXPECT_TRUE (text.contains (juce::String::fromUTF8 (" · ") + c.named + juce::String::fromUTF8 (" 대역 소음 큼"))) << text;
    }
    SweepAnalysis::Result quietInBand;
    quietInBand.band = SweepAnalysis::driverBandHz (4);
    quietInBand.bandSnrDb = { 40.0f, 35.0f, 20.0f, 2.0f, -5.0f, -10.0f, -12.0f, -15.0f };
    EXPECT_FALSE (SweepAnalysis::channelStatusText ("Sub", quietInBand).contains (juce::String::fromUTF8 ("대역 소음 큼")));

    EXPECT_EQ (SweepAnalysis::progressCaption ("FL", 0.0f), juce::String::fromUTF8 ("FL 스윕 준비"));
    EXPECT_TRUE (SweepAnalysis::progressCaption ("FL", 0.5f).endsWith ("632 Hz"));
    EXPECT_TRUE (SweepAnalysis::progressCaption ("FL", 0.8f).endsWith ("5.0 kHz"));
    EXPECT_EQ (SweepAnalysis::loopbackLabelText (5.3333f, true),
               juce::String::fromUTF8 ("루프백 보정됨 · 5.333 ms — 입력 과부하, 입력 게인을 낮추고 다시 보정하세요"));
}

// A weak recording with a low SNR gets the raise hint; one near full scale does not.
TEST (SweepAnalysis, LevelHintFromTheRecording)
{
    auto quiet = onlyOutput (0);
    quiet.speakers[0].gainDb = -60.0;
    quiet.noiseDbfs = -45.0;
    auto run = SimulatedSweep::record (quiet, 0);
    const auto result = SweepAnalysis::analyse (run.input);
    ASSERT_LT (result.snrDb, 30.0f);
    const float levelDb = 20.0f * std::log10 (run.input.recordPeak);
    EXPECT_NEAR (result.raiseDb, std::min (-12.0f - levelDb, 20.0f), 1e-4f);

    auto loud = run.input;
    loud.recordPeak = 0.95f;
    EXPECT_EQ (SweepAnalysis::analyse (loud).raiseDb, 0.0f);
}

TEST (SweepAnalysis, MeasurementRecords)
{
    SweepChannelDetail d;
    d.ir = { 0.1f, -1.0f, 0.2f };
    d.rawMagDb = { 1, 2 };
    d.polarityCertainty = 0.25f;
    d.sampleRate = 44100.0;
    auto m = SweepAnalysis::buildChannelMeasurement ("fl", "", 0xff112233, d);
    EXPECT_EQ (m.name, "fl");
    EXPECT_FALSE (m.polarityCertain);
    d.polarityCertainty = 0.26f;
    EXPECT_TRUE (SweepAnalysis::buildChannelMeasurement ("fl", "Front", 0, d).polarityCertain);

    m.sampleRate = std::nan ("");
    const auto back = SweepAnalysis::detailFromMeasurement (m);
    EXPECT_EQ (back.sampleRate, 48000.0);
    EXPECT_EQ (back.polarityCertainty, 0.0f);
    EXPECT_FLOAT_EQ (back.peakTimeMs, 1000.0f / 48000.0f);
}

// The displayed curves: without smoothing the arrival-removed view shows the stored curves;
// the as-measured view puts back 360 degrees per 1/peakTime kHz.
TEST (SweepAnalysis, DisplayedPhaseViews)
{
    SweepChannelDetail d;
    d.sampleRate = 48000.0;
    d.peakTimeMs = 5.0f;
    d.rawMagDb.assign (2049, -3.0f);
    d.rawPhaseDeg.assign (2049, 10.0f);

    SweepAnalysis::prepareDisplay (d, 0.0f, false);
    EXPECT_EQ (d.magDb, d.rawMagDb);
    EXPECT_EQ (d.phaseDeg, d.rawPhaseDeg);

    SweepAnalysis::prepareDisplay (d, 0.0f, true);
    const double binHz = 24000.0 / 2048.0;
    for (int k : { 1, 7, 300, 2048 })
    {
        double want = std::fmod (10.0 - 360.0 * k * binHz * 0.005 + 180.0, 360.0);
        if (want < 0.0)
            want += 360.0;
        EXPECT_NEAR (d.phaseDeg[(size_t) k], want - 180.0, 1e-2) << k;
    }
    EXPECT_EQ (d.magDb, d.rawMagDb);
}

// A driver that reports 50 ms too little latency: the arrival is still found (50 ms late
// in the result), and a loopback calibration finds the true round trip whatever is reported.
TEST (SweepAnalysis, ArrivalFoundWhenTheDriverMisreportsItsLatency)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.outputLatencySamples = 2400 + 96;
    auto run = SimulatedSweep::record (scenario, 2);
    run.input.latency.outputLatencySamples -= 2400;
    const auto result = SweepAnalysis::analyse (run.input);
    EXPECT_NEAR (result.detail.delayMs, expectedDelayMs (scenario, 2) + 50.0, 1000.0 / fs);

    auto looped = SimulatedSweep::record (scenario, 0, fs, 1000, true);
    looped.input.loopback = true;
    looped.input.latency = {};
    EXPECT_NEAR (SweepAnalysis::analyse (looped.input).rawDelayMs, looped.roundTrip * 1000.0 / fs, 0.01);
}

// Polarity certainty: every driver of the built-in car, wired either way, reads certain with
// the right sign (a tweeter's own lobe after its peak does not count against it); noise
// alone and two equal arrivals of opposite sign inside the look window read uncertain.
TEST (SweepAnalysis, PolarityCertaintyOfCleanArrivalsNoiseAndTwoArrivals)
{
    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
        for (const bool inverted : { false, true })
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            scenario.speakers[(size_t) output].inverted = inverted;
            SCOPED_TRACE (scenario.speakers[(size_t) output].name + (inverted ? " inverted" : ""));
            const auto d = SweepAnalysis::analyse (SimulatedSweep::record (scenario, output).input).detail;
            EXPECT_EQ (d.polarityPositive, expectedPositive (scenario, output));
            EXPECT_GT (d.polarityCertainty, 0.35f);
        }

    for (const int seed : { 11, 12, 13 })
    {
        auto scenario = SimulatedCarScenario::defaultCar();
        scenario.seed = seed;
        for (auto& speaker : scenario.speakers)
            speaker.connected = false;
        for (const int type : { 0, 4, 5 })
        {
            scenario.speakers[0].driverType = type;
            EXPECT_LT (SweepAnalysis::analyse (SimulatedSweep::record (scenario, 0).input).detail.polarityCertainty, 0.25f)
                << seed << " " << type;
        }
    }

    // The same speaker again, inverted, 0.5 or 1 ms later at the same level.
    for (const int type : { 0, 1, 3, 5 })
        for (const int lag : { 24, 48 })
        {
            auto scenario = onlyOutput (0);
            scenario.speakers[0].driverType = type;
            auto run = SimulatedSweep::record (scenario, 0);
            const auto direct = run.input.recording;
            for (size_t i = (size_t) lag; i < direct.size(); ++i)
                run.input.recording[i] -= direct[i - (size_t) lag];
            EXPECT_LT (SweepAnalysis::analyse (run.input).detail.polarityCertainty, 0.25f) << type << " " << lag;
        }
}

// Behind a steep crossover a driver rings to the other sign as far as its peak or further:
// the midrange behind 24 dB/oct at 300 Hz and 5 kHz, the tweeter behind 24 dB/oct at
// 2.5 kHz and the woofer between 70 Hz and 2.5 kHz, wired either way, read certain with the
// right sign once the crossover the panel holds is known.
TEST (SweepAnalysis, PolarityBehindASteepCrossover)
{
    struct Case { int output, type; double hp, lp; };
    for (const auto& c : { Case { 5, 1, 300.0, 5000.0 }, Case { 6, 0, 2500.0, 0.0 }, Case { 2, 3, 70.0, 2500.0 } })
    {
        ChannelTarget::Band crossover;
        crossover.hpHz = (float) c.hp;
        crossover.lpHz = (float) c.lp;
        auto scenario = SimulatedCarScenario::defaultCar();
        auto& speaker = scenario.speakers[(size_t) c.output];
        ASSERT_EQ (speaker.driverType, c.type);
        speaker.dsp.hpfHz = c.hp;
        speaker.dsp.lpfHz = c.lp;
        for (const bool inverted : { false, true })
        {
            speaker.inverted = inverted;
            SCOPED_TRACE (speaker.name + (inverted ? " inverted" : ""));
            auto run = SimulatedSweep::record (scenario, c.output);
            SweepAnalysis::setCrossover (run.input, crossover);
            const auto d = SweepAnalysis::analyse (run.input).detail;
            EXPECT_EQ (d.polarityPositive, ! inverted);
            EXPECT_GT (d.polarityCertainty, 0.35f);
        }
    }
}

// A midrange behind a 300 Hz / 5 kHz band-pass in the car's DSP alone (nothing typed), as the
// centre channel listed as a woofer or as a midrange: its filters ring the peak's other lobe
// as high as the peak itself, so the peak is a toss-up, as the magnitude's own minimum phase
// says it is. A rear woofer behind 80/474 Hz 48 dB/oct, Linkwitz-Riley or Butterworth: its
// filters turn the largest swing over (1.06 times as far back as it first rose), and so does
// its own minimum phase; read against the sign of its own largest swing, the model's share was
// 0.87-0.93, never above 1, and every such woofer was left undecided even clean. Clean, the
// sign is decided and right, either wiring; in noise right or undecided.
TEST (SweepAnalysis, PolarityWhereTheFiltersTieThePeaksLobes)
{
    struct Case { int output; double hpHz, lpHz; int slope, type, listedType; };
    for (const auto& c : { Case { 5, 300.0, 5000.0, 24, 0, 3 }, Case { 5, 300.0, 5000.0, 24, 0, 1 }, Case { 5, 300.0, 5000.0, 48, 0, 3 },
                           Case { 2, 80.0, 474.0, 48, 0, 3 }, Case { 2, 80.0, 474.0, 48, 1, 3 } })
        for (const bool inverted : { false, true })
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            auto& speaker = scenario.speakers[(size_t) c.output];
            ASSERT_EQ (speaker.driverType, c.output == 5 ? 1 : 3);
            speaker.dsp.hpfHz = c.hpHz;
            speaker.dsp.lpfHz = c.lpHz;
            speaker.dsp.hpfSlope = speaker.dsp.lpfSlope = c.slope;
            speaker.dsp.hpfType = speaker.dsp.lpfType = c.type;
            speaker.inverted = inverted;
            const auto noisy = NoisySweep::record (scenario, c.output);
            for (const double snr : { 0.0, 80.0, 60.0, 40.0 })
            {
                SCOPED_TRACE (speaker.name + " " + juce::String (c.slope) + " dB/oct " + (c.type == 0 ? "LR" : "BW") + ", listed as type "
                              + juce::String (c.listedType) + (inverted ? ", inverted" : "") + ", SNR " + juce::String (snr, 0));
                auto run = snr > 0.0 ? noisy.at (snr) : noisy.clean;
                run.input.band = SweepAnalysis::driverBandHz (c.listedType);
                const auto d = SweepAnalysis::analyse (run.input).detail;
                const bool decided = d.polarityCertainty > 0.25f;
                EXPECT_TRUE (decided || snr > 0.0) << d.polarityCertainty;
                EXPECT_TRUE (! decided || d.polarityPositive == ! inverted) << d.polarityCertainty;
            }
        }
}

// A tweeter behind a 12 kHz 24 dB/oct low-pass in the car's DSP alone rings its peak's
// other lobe as high as the peak, as its own minimum phase does: only where the peak fell
// between two samples did it read lower than the model's, which sits on one, and the sign was
// left undecided even clean. Wherever its arrival falls between samples, clean and at 80 dB,
// it is decided and right, either wiring.
TEST (SweepAnalysis, PolarityOfATieWhereverThePeakFallsBetweenSamples)
{
    for (const double shift : { 0.0, 0.25, 0.5, 0.75 })
        for (const bool inverted : { false, true })
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            auto& speaker = scenario.speakers[6];
            ASSERT_EQ (speaker.driverType, 0);
            speaker.dsp.lpfHz = 12000.0;
            speaker.dsp.lpfSlope = 24;
            speaker.inverted = inverted;
            speaker.distanceMetres += shift * scenario.speedOfSound / 48000.0;
            const auto noisy = NoisySweep::record (scenario, 6);
            for (const double snr : { 0.0, 80.0 })
            {
                SCOPED_TRACE (juce::String (shift, 2) + " of a sample" + (inverted ? ", inverted" : "") + ", SNR " + juce::String (snr, 0));
                const auto d = SweepAnalysis::analyse (snr > 0.0 ? noisy.at (snr).input : noisy.clean.input).detail;
                EXPECT_GT (d.polarityCertainty, 0.25f);
                EXPECT_EQ (d.polarityPositive, ! inverted);
            }
        }
}

// An installer's EQ touch at the top never turns a tweeter's verdict: the two tweeters behind
// the install's 2.6 kHz 12 dB/oct Butterworth high-pass in the car's DSP (nothing typed), one of
// them wired inverted, with and without a 1 dB band at 16 kHz. Clean, each is decided and right;
// in the car's noise, right or undecided, never turned.
TEST (SweepAnalysis, AnEqTouchAtTheTopNeverTurnsATweetersVerdict)
{
    for (const int output : { 6, 7 })
        for (const float gainDb : { 0.0f, 1.0f, -1.0f })
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            auto& speaker = scenario.speakers[(size_t) output];
            ASSERT_EQ (speaker.driverType, 0);
            speaker.inverted = output == 7;
            speaker.dsp.hpfHz = 2600.0;
            speaker.dsp.hpfSlope = 12;
            speaker.dsp.hpfType = 1;
            if (gainDb != 0.0f)
                speaker.dsp.eq = { PeqBand { 16000.0f, gainDb, 1.41f } };
            const auto noisy = NoisySweep::record (scenario, output);
            for (const double snr : { 0.0, 80.0, 60.0, 40.0 })
            {
                SCOPED_TRACE (speaker.name + " EQ " + juce::String (gainDb, 1) + " dB, SNR " + juce::String (snr, 0));
                const auto run = snr > 0.0 ? noisy.at (snr) : noisy.clean;
                const auto d = SweepAnalysis::analyse (run.input).detail;
                const bool decided = d.polarityCertainty > 0.25f;
                EXPECT_TRUE (decided || snr > 0.0) << d.polarityCertainty;
                EXPECT_TRUE (! decided || d.polarityPositive == ! speaker.inverted) << d.polarityCertainty;
            }
        }
}

// The crossover panel's filters count only where the response shows them. In the DSP, the
// subwoofer's 24 dB/oct low-pass at 80 Hz no longer moves its delay (about 5 ms at the
// peak): it reads its path and its driver's own delay, as without a crossover. Only in the
// panel, polarity and delay read as if there were none (the subwoofer's arrival, looked for
// in the panel's narrower band, within a sixth of a millisecond, 5 degrees at 80 Hz).
TEST (SweepAnalysis, CrossoverCountsOnlyWhereTheResponseShowsIt)
{
    ChannelTarget::Band crossover;
    crossover.lpHz = 80.0f;
    for (const int output : { 4, 6 })
    {
        auto scenario = onlyOutput (output, SimulatedCarScenario::defaultCar());
        const auto plain = SweepAnalysis::analyse (SimulatedSweep::record (scenario, output).input).detail;
        auto x = crossover;
        if (output == 6)
        {
            x.lpHz = 0.0f;
            x.hpHz = 2500.0f;
        }

        auto panelOnly = SimulatedSweep::record (scenario, output);
        SweepAnalysis::setCrossover (panelOnly.input, x);
        const auto notInTheDsp = SweepAnalysis::analyse (panelOnly.input).detail;
        EXPECT_FALSE (SweepAnalysis::crossoverInResponse (notInTheDsp, x)) << output;
        EXPECT_NEAR (notInTheDsp.delayMs, plain.delayMs, output == 4 ? 0.16f : 0.05f) << output;
        EXPECT_EQ (notInTheDsp.polarityPositive, plain.polarityPositive) << output;

        auto& speaker = scenario.speakers[(size_t) output];
        speaker.dsp.hpfHz = x.hpHz;
        speaker.dsp.lpfHz = x.lpHz;
        auto inTheDsp = SimulatedSweep::record (scenario, output);
        SweepAnalysis::setCrossover (inTheDsp.input, x);
        const auto filtered = SweepAnalysis::analyse (inTheDsp.input).detail;
        EXPECT_TRUE (SweepAnalysis::crossoverInResponse (filtered, x)) << output;
        EXPECT_NEAR (filtered.delayMs, expectedDelayMs (scenario, output), output == 4 ? 0.5 : 0.1) << output;
    }
}

// A speaker that plays nothing (disconnected in the car) leaves only the cabin's noise: no
// arrival, so no delay and no polarity. A real speaker at a low but sufficient 25 dB impulse
// SNR keeps its delay. Both across the sweep lengths and every driver band.
TEST (SweepAnalysis, NoSignalOnlyWhenNothingArrived)
{
    const auto car = SimulatedCarScenario::defaultCar();
    for (const int lengthMs : { 500, 1000, 4000 })
        for (const int output : { 0, 2, 4, 5, 6 })   // full range, woofer, subwoofer, midrange, tweeter
        {
            SCOPED_TRACE (car.speakers[(size_t) output].name + " " + juce::String (lengthMs).toStdString() + " ms");

            for (const int seed : { 21, 22 })
            {
                auto silent = car;
                silent.seed = seed;
                silent.speakers[(size_t) output].connected = false;
                const auto none = SweepAnalysis::analyse (SimulatedSweep::record (silent, output, fs, lengthMs).input);
                ASSERT_TRUE (none.analysed);
                EXPECT_TRUE (none.noSignal) << "clarity " << none.clarityDb;
                EXPECT_TRUE (none.detail.noSignal);
                EXPECT_EQ (none.detail.delayMs, 0.0f);
                EXPECT_EQ (none.detail.polarityCertainty, 0.0f);
                EXPECT_TRUE (SweepAnalysis::channelStatusText ("X", none).contains (juce::String::fromUTF8 ("케이블")));
            }

            const auto quiet = SweepAnalysis::analyse (SimulatedSweep::recordAtSnr (car, output, 25.0, fs, lengthMs).input);
            EXPECT_FALSE (quiet.noSignal) << "clarity " << quiet.clarityDb;
            const double tolerance = std::max (car.speakers[(size_t) output].driverType == 4 ? 0.5 : 1000.0 / fs,
                                               pathToleranceMs (car, output));
            EXPECT_NEAR (quiet.detail.delayMs, expectedDelayMs (car, output), tolerance);
        }
}

// The built-in car with its engine idling (the input 15 dB down, as its overload asks): the
// subwoofer's half-second sweep rises 11 to 16 dB clear of the noise in its band (four seeds),
// a silent output's noise 7 to 14, so no arrival may be claimed for either; but the noise in the band
// (-18 to -21 dBFS) could hide a speaker that played, so neither is sent to its cables before
// the car is quieter or the sweep longer. Parked (-63 to -67 dBFS in the band), a silent output
// is a silent output. A 4 s sweep, as the advice asks, lifts the subwoofer clear of the engine.
TEST (SweepAnalysis, ASpeakerTheNoiseBuriedIsToldFromASilentOutput)
{
    const auto buriedText = juce::String::fromUTF8 ("소음에 묻혀");
    for (const int seed : { 1, 2 })             // the subwoofer buried in both
        for (const int output : { 4, 2 })   // subwoofer, woofer
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + " output " + std::to_string (output));
            auto car = SimulatedCarScenario::defaultCar();
            car.seed = seed;
            auto engine = car;
            engine.background = SimulatedCarScenario::Background::engineIdling;
            engine.inputGainDb = -15.0;

            auto silentParked = car;
            silentParked.speakers[(size_t) output].connected = false;
            auto silentEngine = engine;
            silentEngine.speakers[(size_t) output].connected = false;

            const auto parked = SweepAnalysis::analyse (SimulatedSweep::record (silentParked, output, fs, 500).input);
            ASSERT_TRUE (parked.noSignal);
            EXPECT_FALSE (parked.noiseBuried) << parked.bandNoiseDbfs;
            EXPECT_FALSE (parked.detail.noiseBuried);
            EXPECT_NEAR (parked.noiseDbfs, car.noiseDbfs, 1.5);
            const auto parkedText = SweepAnalysis::channelStatusText ("X", parked);
            EXPECT_TRUE (parkedText.contains (juce::String::fromUTF8 ("케이블")) && ! parkedText.contains (buriedText)) << parkedText;

            const auto silent = SweepAnalysis::analyse (SimulatedSweep::record (silentEngine, output, fs, 500).input);
            ASSERT_TRUE (silent.noSignal);
            EXPECT_TRUE (silent.noiseBuried) << silent.bandNoiseDbfs;
            EXPECT_GT (silent.noiseDbfs, -25.0f);

            const auto played = SweepAnalysis::analyse (SimulatedSweep::record (engine, output, fs, 500).input);
            if (played.noSignal)
            {
                EXPECT_TRUE (played.noiseBuried && played.detail.noiseBuried);
                const auto m = SweepAnalysis::buildChannelMeasurement ("sub_c", "Sub", 0, played.detail);
                EXPECT_TRUE (m.noSignal && m.noiseBuried);
                EXPECT_EQ (m.noiseDbfs, played.noiseDbfs);
                const auto text = SweepAnalysis::channelStatusText ("X", played);
                EXPECT_TRUE (text.contains (buriedText) && text.contains (juce::String::fromUTF8 ("평균"))) << text;
            }

            const auto longer = SweepAnalysis::analyse (SimulatedSweep::record (engine, output, fs, 4000).input);
            EXPECT_FALSE (longer.noSignal) << "clarity " << longer.clarityDb;
            EXPECT_FALSE (longer.noiseBuried);
        }
}

// Subwoofers in random cabins (output, 0.3 to 3 m, polarity, level, distortion, decay and
// noise from a seed), read by the panel's analysis in the catalogue's 20-200 Hz band, wider
// than the driver plays: at 40 dB impulse SNR every arrival within 0.1 ms of the acoustic
// path plus the driver's own peak, and from 30 dB every polarity shown, and right. (A fit
// short against the subwoofer's lobe let the noise move it by up to 0.2 ms; its polarity,
// weighed against the noise of the whole band, read undecided at 30 dB.) The fifth at 30 dB
// may be undecided: the noise hides its low-pass above 163 Hz, and the edges that fit the
// level there as well turn the sign (and the arrival by 3.6 ms), each agreeing with the peak.
TEST (SweepAnalysis, SubwooferArrivalAndPolarityInNoise)
{
    juce::Random random (4004);
    for (int trial = 0; trial < 6; ++trial)
    {
        int output = 0;
        const auto scenario = randomPanelScenario (random, 4, output);
        const auto noisy = NoisySweep::record (scenario, output);
        for (const double snr : { 30.0, 40.0 })
        {
            SCOPED_TRACE ("trial " + std::to_string (trial) + " at " + std::to_string ((int) snr) + " dB, "
                          + std::to_string (scenario.speakers[(size_t) output].distanceMetres) + " m");
            const auto d = SweepAnalysis::analyse (noisy.at (snr).input).detail;
            ASSERT_FALSE (d.noSignal);
            if (snr >= 40.0)
            {
                EXPECT_NEAR (d.delayMs, expectedDelayMs (scenario, output), std::max (0.1, pathToleranceMs (scenario, output)));
            }
            if (trial != 4 || snr >= 40.0)
            {
                EXPECT_GT (d.polarityCertainty, 0.25f);
            }
            if (d.polarityCertainty > 0.25f)
            {
                EXPECT_EQ (d.polarityPositive, expectedPositive (scenario, output));
            }
        }
    }
}

// Every driver type in random cabins (the first six draws), and the thirteenth draw, a
// tweeter whose own lobe after the peak the noise pushed past its peak, that used to read
// certain and inverted at 20 dB: at 30 dB impulse SNR each polarity is shown and right; at
// 20 dB a polarity may read undecided, but none reads certain and wrong.
// Two at 30 dB are left undecided, as nothing in them tells the sign: the thirteenth, whose
// band stands clear of the noise only above 6.3 kHz, where a steep high-pass hidden below
// fits the level as well as none and turns the sign (its peak, right at 0.47, is no surer
// than the reversed peak of a tweeter behind a 2.6 kHz 48 dB/oct high-pass at 0.51-0.54),
// and the full-range sixth, read only above 4.2 kHz, where an edge hidden below gives a
// spike of the other sign within what the noise can move the two apart.
TEST (SweepAnalysis, PolarityInNoiseIsRightOrUndecided)
{
    juce::Random random (6161);
    for (int draw = 0; draw < 13; ++draw)
    {
        const int driver = draw % 6;
        int output = 0;
        const auto scenario = randomPanelScenario (random, driver, output);
        if (draw >= 6 && draw < 12)
            continue;
        const auto noisy = NoisySweep::record (scenario, output);
        for (const double snr : { 20.0, 30.0 })
        {
            SCOPED_TRACE ("draw " + std::to_string (draw) + " (driver " + std::to_string (driver) + ") at "
                          + std::to_string ((int) snr) + " dB");
            const auto d = SweepAnalysis::analyse (noisy.at (snr).input).detail;
            const bool shown = ! d.noSignal && d.polarityCertainty > 0.25f;
            if (snr >= 30.0 && draw != 5 && draw != 12)
            {
                EXPECT_TRUE (shown) << "certainty " << d.polarityCertainty;
            }
            if (shown)
            {
                EXPECT_EQ (d.polarityPositive, expectedPositive (scenario, output)) << "certainty " << d.polarityCertainty;
            }
        }
    }
}

// Random cabins (two subwoofers to one other driver), read at 20, 30 and 40 dB impulse SNR
// against the acoustic path plus the driver's own peak: an arrival shown with its doubt is
// within that doubt of the truth, one shown plain is within the doubt's threshold, and at
// 30 dB and up none within that threshold is shown doubtful. (Two subwoofers at 30 dB whose
// edges left the arrival open were read at their peaks 1.1 and 1.3 ms late and shown plain;
// they now carry what the filters at their band's edges hold a peak back as their doubt.)
TEST (SweepAnalysis, ArrivalUncertaintyCoversTheErrorAndStaysQuietWhereTheArrivalHolds)
{
    juce::Random random (6969);
    int flagged = 0;
    for (int draw = 0; draw < 12; ++draw)
    {
        const int driver = draw % 3 == 2 ? random.nextInt (4) : 4;
        int output = 0;
        const auto scenario = randomPanelScenario (random, driver, output);
        const auto noisy = NoisySweep::record (scenario, output);
        const double truth = expectedDelayMs (scenario, output);
        for (const double snr : { 20.0, 30.0, 40.0 })
        {
            const auto d = SweepAnalysis::analyse (noisy.at (snr).input).detail;
            if (d.noSignal)
                continue;
            const double error = std::abs (d.delayMs - truth);
            const bool doubtful = DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (driver, fs));
            std::printf ("ARRIVAL driver %d at %2.0f dB: error %.3f ms, uncertainty %.3f ms%s\n", driver, snr, error,
                         d.arrivalUncertaintyMs, doubtful ? " (shown doubtful)" : "");
            SCOPED_TRACE ("draw " + std::to_string (draw) + " at " + std::to_string ((int) snr) + " dB");
            EXPECT_LE (error, (doubtful ? (double) d.arrivalUncertaintyMs : DspChange::arrivalDoubtLimitMs (driver, fs))
                                  + pathToleranceMs (scenario, output));
            if (snr >= 30.0 && error <= DspChange::arrivalDoubtLimitMs (driver, fs))
            {
                EXPECT_FALSE (doubtful) << d.arrivalUncertaintyMs;
            }
            flagged += doubtful ? 1 : 0;
        }
    }
    EXPECT_GT (flagged, 0);   // 20 dB does leave some arrivals doubtful
}

// The doubt follows each driver's own scatter: tweeters and midwoofers in random cabins
// (the survey's first eight of each) at 20 and 25 dB impulse SNR are read within two samples
// of the acoustic path plus the driver's own peak, and none within a sample is shown with a
// doubt. The doubt was three times the RMS of the arrival's moves under the noise laid over
// it, which a stray peak winning in one stretch dominated: the fifth tweeter, read within a
// fifth of a sample at 20 dB, was given 2.4 ms.
TEST (SweepAnalysis, ArrivalDoubtFollowsEachDriversScatter)
{
    const double sampleMs = 1000.0 / fs;
    for (const int driver : { 0, 2 })
    {
        juce::Random random (6900 + driver);
        for (int cabin = 0; cabin < 8; ++cabin)
        {
            int output = 0;
            const auto scenario = randomPanelScenario (random, driver, output);
            const auto noisy = NoisySweep::record (scenario, output);
            // The doubt is the noise's: it is weighed against the same cabin read without noise
            // (a midwoofer's own band, taken out of the path, reads some 0.05 ms off it in a cabin).
            const double truth = SweepAnalysis::analyse (noisy.clean.input).detail.delayMs;
            EXPECT_NEAR (truth, expectedDelayMs (scenario, output), pathToleranceMs (scenario, output));
            for (const double snr : { 20.0, 25.0 })
            {
                const auto d = SweepAnalysis::analyse (noisy.at (snr).input).detail;
                if (d.noSignal)
                    continue;
                SCOPED_TRACE ("driver " + std::to_string (driver) + ", cabin " + std::to_string (cabin) + " at "
                              + std::to_string ((int) snr) + " dB, doubt " + std::to_string (d.arrivalUncertaintyMs) + " ms");
                const double error = std::abs (d.delayMs - truth);
                const bool doubtful = DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (driver, fs));
                // The filters' hold is read from the noisy magnitude too: up to the DSP values'
                // 0.05 ms more (not yet part of the doubt).
                EXPECT_LE (error, 2.0 * sampleMs + 0.05);
                if (error <= sampleMs)
                {
                    EXPECT_FALSE (doubtful);
                }
            }
        }
    }
}

// A survey, not run by default (--gtest_also_run_disabled_tests): random cabins
// (SORVEX_ARRIVAL_CABINS per driver type, 60 unless set; SORVEX_ARRIVAL_DRIVERS, a list of
// driver types, all five unless set) at 20, 25, 30 and 40 dB impulse SNR: the arrival's error
// against the acoustic path plus the driver's own peak and the doubt shown with it. A
// subwoofer counts as right within the doubt's threshold and wrong beyond it; every other
// driver as right within one sample and wrong beyond two. SORVEX_ARRIVAL_EACH lists every
// arrival.
TEST (SweepAnalysis, DISABLED_ArrivalUncertaintySurvey)
{
    const char* count = std::getenv ("SORVEX_ARRIVAL_CABINS");
    const int cabins = count != nullptr ? std::max (1, std::atoi (count)) : 60;
    const char* driverList = std::getenv ("SORVEX_ARRIVAL_DRIVERS");
    const juce::String drivers = driverList != nullptr ? juce::String (driverList) : juce::String ("01234");
    const std::vector<double> levels { 20.0, 25.0, 30.0, 40.0 };
    struct Row { double error, uncertainty; };
    const double sampleMs = 1000.0 / fs;

    const auto quantile = [] (std::vector<double> v, double q)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[(size_t) std::llround (q * (double) (v.size() - 1))];
    };
    for (int driver = 0; driver < 5; ++driver)
    {
        if (! drivers.containsChar ((juce::juce_wchar) ('0' + driver)))
            continue;
        std::vector<std::vector<Row>> rows (levels.size());
        juce::Random random (6900 + driver);
        for (int cabin = 0; cabin < cabins; ++cabin)
        {
            int output = 0;
            const auto scenario = randomPanelScenario (random, driver, output);
            const auto noisy = NoisySweep::record (scenario, output);
            const double truth = expectedDelayMs (scenario, output);
            for (size_t l = 0; l < levels.size(); ++l)
            {
                const auto d = SweepAnalysis::analyse (noisy.at (levels[l]).input).detail;
                if (! d.noSignal)
                    rows[l].push_back ({ std::abs (d.delayMs - truth), (double) d.arrivalUncertaintyMs });
                if (std::getenv ("SORVEX_ARRIVAL_EACH") != nullptr)
                    std::printf ("ARRIVAL driver %d cabin %d at %.0f dB: error %+.2f samples, doubt %.3f ms%s\n", driver, cabin,
                                 levels[l], (d.delayMs - truth) / sampleMs, d.arrivalUncertaintyMs, d.noSignal ? " no signal" : "");
            }
        }

        const double rightMs = driver == 4 ? DspChange::arrivalDoubtMs : sampleMs;
        const double wrongMs = driver == 4 ? DspChange::arrivalDoubtMs : 2.0 * sampleMs;
        for (size_t l = 0; l < levels.size(); ++l)
        {
            std::vector<double> errors, doubts;
            int flagged = 0, flaggedRight = 0, plainWrong = 0, flaggedUncovered = 0, wrong = 0;
            for (const auto& r : rows[l])
            {
                errors.push_back (r.error);
                doubts.push_back (r.uncertainty);
                const bool doubtful = DspChange::arrivalDoubtful (r.uncertainty, DspChange::arrivalDoubtLimitMs (driver, fs));
                flagged += doubtful ? 1 : 0;
                wrong += r.error > wrongMs ? 1 : 0;
                flaggedRight += doubtful && r.error <= rightMs ? 1 : 0;
                plainWrong += ! doubtful && r.error > wrongMs ? 1 : 0;
                flaggedUncovered += doubtful && r.error > r.uncertainty ? 1 : 0;
            }
            std::printf ("SURVEY driver %d at %2.0f dB (%zu arrivals, %d wrong): error %.3f / %.3f / %.3f ms, doubt %.3f / %.3f / %.3f ms, "
                         "flagged %d (right %d), plain and wrong %d, flagged beyond their doubt %d\n",
                         driver, levels[l], rows[l].size(), wrong, quantile (errors, 0.5), quantile (errors, 0.95), quantile (errors, 1.0),
                         quantile (doubts, 0.5), quantile (doubts, 0.95), quantile (doubts, 1.0), flagged, flaggedRight,
                         plainWrong, flaggedUncovered);
        }
    }
}
