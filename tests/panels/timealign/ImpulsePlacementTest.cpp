// The impulse chart and the impulse lanes draw an impulse where it was measured, and mark
// the path arrival apart: a subwoofer's filters hold its peak many milliseconds after it.
#include "panels/timealign/IRLanes.h"
#include "panels/timealign/SweepOffThread.h"
#include "panels/timealign/SweepViewRecords.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

namespace
{
    size_t largestAt (const std::vector<float>& v)
    {
        return (size_t) std::distance (v.begin(), std::max_element (v.begin(), v.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    }
}

// A subwoofer 2.35 m from the microphone, 1.5 ms in its DSP, behind the DSP's 25 Hz subsonic
// and 80 Hz low-pass (Linkwitz-Riley 24 dB/oct). Truths: its path (the distance at the
// cabin's speed of sound plus the DSP's delay) and where its recorded impulse peaks (the
// deconvolution's own largest sample, the interface's round trip taken out), read apart from
// the analysis. The chart's curve and the lane peak there; the arrival is marked at the
// analysis' arrival, near the path and a filters' hold before the peak.
TEST (ImpulsePlacement, ChartAndLanesDrawTheImpulseWhereItWasMeasured)
{
    auto scenario = SimulatedCarScenario::anechoic();
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        scenario.speakers[(size_t) i].connected = i == 0;
    auto& sub = scenario.speakers[0];
    sub.driverType = 4;
    sub.distanceMetres = 2.35;
    sub.dsp.delayMs = 1.5;
    sub.dsp.hpfHz = 25.0;
    sub.dsp.lpfHz = 80.0;

    const double fs = 48000.0;
    const auto run = SimulatedSweep::record (scenario, 0, fs);
    const auto result = SweepAnalysis::analyse (run.input);
    ASSERT_TRUE (result.analysed);
    const auto& d = result.detail;
    ASSERT_FALSE (d.noSignal);

    const double pathMs = sub.distanceMetres / scenario.speedOfSound * 1000.0 + sub.dsp.delayMs;
    const auto deconvolved = SweepDsp::deconvolve (run.input.recording, *run.sweep);
    const int zeroDelay = (int) run.sweep->sweep.size() - 1 + run.input.preRollSamples;
    const double peakMs = ((double) deconvolved.peakFine - zeroDelay - run.roundTrip) * 1000.0 / fs;
    ASSERT_GT (peakMs - pathMs, 8.0) << "the filters hold the peak back";

    const auto arrival = MeasuredTimes::pathArrival (d);
    ASSERT_TRUE (arrival.has_value());
    EXPECT_NEAR (arrival->ms(), pathMs, 1.0);   // how close is the reading's own matter

    // The chart, with the panel's offset taken off every time alike.
    const float offset = 2.0f;
    const auto curves = SweepOffThread::chartCurves (d, offset);
    const auto& trace = curves.impulse.trace;
    ASSERT_FALSE (trace.x.empty());
    EXPECT_NEAR (trace.x[largestAt (trace.y)], peakMs - offset, 0.1);
    EXPECT_NEAR (curves.peakMs, peakMs - offset, 0.1);
    ASSERT_TRUE (curves.arrivalMs.has_value());
    EXPECT_NEAR (*curves.arrivalMs, arrival->ms() - offset, 1.0e-4);

    // The lanes: the drawn impulse peaks at the lane's peak sample, at the measured time;
    // the arrival tick at the arrival; the axis shows both.
    const std::map<juce::String, SweepChannelDetail> details { { "sub_c", d } };
    SweepViewRecords::Input in;
    in.channels = { { "sub_c", "SUB" } };
    in.enabled = { "sub_c" };
    in.details = &details;
    in.offsetMs = offset;
    const auto lanes = SweepViewRecords::build (in).lanes;
    ASSERT_EQ (lanes.size(), 1u);
    const auto& lane = lanes[0];
    EXPECT_NEAR (lane.peak.ms(), peakMs - offset, 0.1);
    ASSERT_TRUE (lane.arrival.has_value());
    EXPECT_NEAR (lane.arrival->ms(), arrival->ms() - offset, 1.0e-4);
    ASSERT_LT ((size_t) lane.peakIndex, lane.impulse.size());
    EXPECT_EQ ((size_t) lane.peakIndex, largestAt (lane.impulse));
    const auto axis = IRLanes::axisFor (lanes);
    EXPECT_LE (axis.tMin, lane.arrival->ms());
    EXPECT_GE (axis.tMax, lane.peak.ms());
}

// A session saved before the arrival was read apart holds the peak alone: the chart and the
// lane draw the impulse at it and mark no arrival, and the card gives no distance (a peak
// holds the filters' time too).
TEST (ImpulsePlacement, AnOlderSessionsPeakDelayIsDrawnAsAPeak)
{
    SweepChannelDetail d;
    d.delayMs = 21.5f;
    d.delayKind = DelayKind::impulsePeak;
    d.ir = { 0.0f, 0.3f, 1.0f, -0.4f, 0.1f };
    d.peakTimeMs = (float) (2 * 1000.0 / 48000.0);
    d.snrDb = 50.0f;
    d.polarityCertainty = 1.0f;

    const auto curves = SweepOffThread::chartCurves (d, 0.0f);
    EXPECT_FALSE (curves.arrivalMs.has_value());
    EXPECT_NEAR (curves.impulse.trace.x[2], 21.5, 1.0e-4);

    const std::map<juce::String, SweepChannelDetail> details { { "sub_c", d } };
    SweepViewRecords::Input in;
    in.channels = { { "sub_c", "SUB" } };
    in.enabled = { "sub_c" };
    in.details = &details;
    in.loopbackCalibrated = true;
    in.loopbackSampleRate = in.sampleRate;
    d.delayKind = DelayKind::pathArrival;
    d.delayMs = 5.0f;
    const std::map<juce::String, SweepChannelDetail> measuredNow { { "sub_c", d } };
    const auto old = SweepViewRecords::build (in);
    EXPECT_FALSE (old.lanes[0].arrival.has_value());
    EXPECT_NEAR (old.lanes[0].peak.ms(), 21.5, 1.0e-4);
    EXPECT_TRUE (old.cards[0].distanceText.isEmpty());
    EXPECT_TRUE (old.rows[0].delayText.isNotEmpty());

    in.details = &measuredNow;
    EXPECT_EQ (SweepViewRecords::build (in).cards[0].distanceText, juce::String::fromUTF8 ("≈1.72 m"));
}
