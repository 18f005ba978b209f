#include "panels/timealign/SweepPanel.h"
#include "support/SimulatedSweep.h"
#include "SweepPanelOnCar.h"
#include "ViewShot.h"

#include "engine/SimulatedCarDevice.h"
#include "support/AllocationCounter.h"
#include "model/ChannelCatalogue.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    SimulatedCarScenario withInversions()
    {
        auto scenario = SimulatedCarScenario::defaultCar();
        scenario.speakers[2].inverted = true;
        scenario.speakers[5].inverted = true;
        return scenario;
    }
}

// Every channel of the built-in car through the whole run (device, callback, analysis,
// latency the driver reports): each arrival within one sample, each polarity right, and the
// DSP advice names the furthest speaker.
TEST (SweepPanel, MeasuresEveryChannelOfTheCar)
{
    PanelOnCar car (withInversions());
    std::vector<float> irSeen;
    car.panel->onSweepMeasured = [&] (const std::vector<float>& ir, double fs, const std::vector<float>& mag, const std::vector<float>&)
    {
        irSeen = ir;
        EXPECT_EQ (fs, 48000.0);
        EXPECT_EQ (mag.size(), 131073u);
    };

    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
    {
        SCOPED_TRACE (output);
        car.measure (output);
        ASSERT_EQ (car.panel->details.count (PanelOnCar::key (output)), 1u);
        const auto& d = car.panel->details[PanelOnCar::key (output)];
        EXPECT_NEAR (d.delayMs, expectedDelayMs (car.scenario, output), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, output)));
        EXPECT_EQ (d.polarityPositive, expectedPositive (car.scenario, output));
        EXPECT_EQ (irSeen, d.ir);
    }

    EXPECT_EQ (car.panel->recordLength, 86400);
    EXPECT_EQ (car.panel->preRollSamples, 14400);
    EXPECT_TRUE (car.panel->dspTextLabel.getText().endsWith (juce::String::fromUTF8 (": 가장 늦게 도착 — 기준, 지연 유지)")));
    EXPECT_EQ (car.panel->tableModel.rows.size(), 8u);

    // The views follow: every card done or flagged, the subwoofer last with +0.00 ms.
    ASSERT_EQ (car.panel->cards.cards.size(), 8u);
    for (const auto& card : car.panel->cards.cards)
        EXPECT_GE (card.state, 2);
    EXPECT_EQ (car.panel->cards.cards[4].state, 2);  // the built-in car measures clean at 0.7 of full scale
    EXPECT_EQ (car.panel->dspCard.rows.size(), 8u);
    EXPECT_EQ (car.panel->irLanes.lanes.size(), 8u);

    // Pictures of the views after the measurement, for a look by eye.
    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    animationsEnabled = false;
    auto& p = *car.panel;
    p.cards.setSize (p.cards.minimumWidth (900), 110);
    p.carPlan.setSize (560, 520);
    p.irLanes.setSize (1000, 420);
    p.irLanes.setAligned (true);
    p.dspCard.setSize (380, p.dspCard.preferredHeight());
    p.dspCard.setRevealed (true);
    writeViewShot (p.cards, "timealign-measured-cards");
    writeViewShot (p.carPlan, "timealign-measured-carplan");
    writeViewShot (p.irLanes, "timealign-measured-lanes");
    writeViewShot (p.dspCard, "timealign-measured-dspcard");
    animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Averaging 2 and 4 sweeps: the status counts the sweeps, the arrival stays exact, and the SNR
// rises as uncorrelated noise averages out (3 dB per doubling).
TEST (SweepPanel, AveragingSweepsLowersTheNoise)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.noiseDbfs = -40.0;
    PanelOnCar car (scenario);

    std::vector<juce::String> statuses;
    float single = 0.0f;
    for (int id : { 1, 2, 3 })
    {
        car.panel->averagingChoice.setSelectedId (id, juce::dontSendNotification);
        car.panel->measureChannel (PanelOnCar::key (0));
        for (int round = 0; round < 20000; ++round)
        {
            const auto text = car.panel->statusLabel.getText();
            if (statuses.empty() || statuses.back() != text)
                statuses.push_back (text);
            if (car.panel->recording.load())
                car.device().pump (4);
            else if (car.panel->isBusy() || car.panel->averageCount > 0)
                PanelOnCar::dispatch (5);
            else
                break;
        }

        const auto& d = car.panel->details[PanelOnCar::key (0)];
        EXPECT_NEAR (d.delayMs, expectedDelayMs (scenario, 0), std::max (1000.0 / 48000.0, pathToleranceMs (scenario, 0)));
        if (id == 1)
            single = d.snrDb;
        else
            EXPECT_NEAR (d.snrDb - single, id == 2 ? 3.0 : 6.0, 1.5) << id;
    }

    const auto has = [&] (const char* text) { return std::find (statuses.begin(), statuses.end(), korean (text)) != statuses.end(); };
    EXPECT_TRUE (has ("평균 측정 2 / 2"));
    EXPECT_TRUE (has ("평균 측정 2 / 4"));
    EXPECT_TRUE (has ("평균 측정 3 / 4"));
    EXPECT_TRUE (has ("평균 측정 4 / 4"));
}

// The loopback calibration measures the interface's round trip on the loopback input and
// then replaces the driver's figures; one made with the loopback output unconnected is
// refused and the previous calibration stays.
TEST (SweepPanel, LoopbackCalibrationAndItsRefusal)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;

    panel.outputChoice.setSelectedId (2);  // output 1, looped back to input 2
    car.engine.micInputChannel = 1;
    panel.startLoopbackCalibration();
    car.run();
    ASSERT_TRUE (panel.loopbackCalibrated);
    EXPECT_NEAR (panel.loopbackLatencyMs, car.roundTripMs(), 0.002);
    EXPECT_TRUE (panel.loopbackLabel.getText().startsWith (korean ("루프백 보정됨 · ")));
    EXPECT_TRUE (panel.details.empty());

    car.engine.micInputChannel = 0;
    car.measure (3);
    EXPECT_NEAR (panel.details[PanelOnCar::key (3)].delayMs, expectedDelayMs (car.scenario, 3), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, 3)));

    const float kept = panel.loopbackLatencyMs;
    panel.outputChoice.setSelectedId (4);  // output 3: nothing comes back on the loopback input
    car.engine.micInputChannel = 1;
    panel.startLoopbackCalibration();
    car.run();
    EXPECT_EQ (panel.loopbackLatencyMs, kept);
    EXPECT_TRUE (panel.statusLabel.getText().contains (korean ("이전 보정을 유지합니다")));
}

// An overloaded channel is kept and flagged, but never becomes the baseline; a later clean
// result does.
TEST (SweepPanel, ClippedResultsStayOutOfTheBaseline)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[0].gainDb = 12.0;
    PanelOnCar car (scenario);
    auto& panel = *car.panel;

    car.measure (0);
    ASSERT_TRUE (panel.details[PanelOnCar::key (0)].clipped);
    EXPECT_EQ (panel.baseline.count (PanelOnCar::key (0)), 0u);
    EXPECT_TRUE (panel.statusLabel.getText().endsWith (korean ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요")));
    EXPECT_EQ (SweepTable::cellText (panel.tableModel.rows[0], SweepTable::snrColumn), korean ("과부하"));

    panel.outputAssignments[PanelOnCar::key (0)] = 1;  // the same key, now on a clean speaker
    car.measure (0);
    EXPECT_FALSE (panel.details[PanelOnCar::key (0)].clipped);
    ASSERT_EQ (panel.baseline.count (PanelOnCar::key (0)), 1u);
    EXPECT_FALSE (panel.baseline[PanelOnCar::key (0)].clipped);
}

// A start while the finished recording waits for its analysis is refused; a stop or a deleted
// panel turns the pending post into nothing.
TEST (SweepPanel, PendingAnalysisOwnsTheBuffers)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;

    panel.measureChannel (PanelOnCar::key (0));
    car.recordOnly();
    ASSERT_TRUE (panel.isBusy());
    panel.measureChannel (PanelOnCar::key (1));
    EXPECT_EQ (panel.currentChannelKey, PanelOnCar::key (0));
    EXPECT_FALSE (panel.recording.load());
    car.run();
    EXPECT_EQ (panel.details.count (PanelOnCar::key (0)), 1u);
    EXPECT_EQ (panel.details.count (PanelOnCar::key (1)), 0u);

    panel.measureChannel (PanelOnCar::key (1));
    car.recordOnly();
    panel.stopMeasurement();
    EXPECT_TRUE (MessagePump::until ([&] { return ! panel.isBusy(); }));
    EXPECT_EQ (panel.details.count (PanelOnCar::key (1)), 0u);

    panel.measureChannel (PanelOnCar::key (1));
    car.recordOnly();
    car.panel.reset();
    MessagePump::flush();  // the post finds no panel
}

// The panel's callback allocates nothing in any block of a sweep, the first and the one that
// ends the recording (with or without a microphone) included: the end reaches the message
// thread without a posted message, and the analysis still runs.
TEST (SweepPanel, CallbackAllocatesNothingThroughAWholeSweep)
{
    for (const bool withInputs : { true, false })
    {
        PanelOnCar car (SimulatedCarScenario::defaultCar(), 48000.0, withInputs);
        auto& panel = *car.panel;
        panel.measureChannel (PanelOnCar::key (0));

        // The counter stands in for the panel on the device from the first block on.
        CountingCallback counter (panel, 0);
        car.engine.deviceManager.removeAudioCallback (&panel);
        car.engine.deviceManager.addAudioCallback (&counter);
        car.run();
        car.engine.deviceManager.removeAudioCallback (&counter);

        EXPECT_GT (counter.blocks, 100) << withInputs;
        EXPECT_EQ (counter.allocations, 0) << withInputs;
        EXPECT_FALSE (panel.isBusy());
        EXPECT_EQ (panel.details.count (PanelOnCar::key (0)), withInputs ? 1u : 0u);
    }
}

// The sweep is built for the rate the device runs at when the measurement starts; a device
// restarted at another rate mid-sweep restarts the measurement at that rate.
TEST (SweepPanel, SweepFollowsTheDevicesRate)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;

    car.openDevice (44100.0);
    car.measure (0);
    EXPECT_EQ (panel.sweep.size(), 44100u);
    EXPECT_NEAR (panel.details[PanelOnCar::key (0)].delayMs, expectedDelayMs (car.scenario, 0, 44100.0), std::max (1000.0 / 44100.0, pathToleranceMs (car.scenario, 0)));
    EXPECT_EQ (panel.details[PanelOnCar::key (0)].sampleRate, 44100.0);

    panel.measureChannel (PanelOnCar::key (1));
    car.device().pump (10);
    car.openDevice (48000.0);
    car.run();
    EXPECT_EQ (panel.sweep.size(), 48000u);
    EXPECT_NEAR (panel.details[PanelOnCar::key (1)].delayMs, expectedDelayMs (car.scenario, 1), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, 1)));
    EXPECT_EQ (panel.details[PanelOnCar::key (1)].sampleRate, 48000.0);
}

// Without an input the measurement ends after the recording plus 2 s of device time, or of
// clock time when no block arrives at all, with a message instead of a result.
TEST (SweepPanel, NoInputEndsTheMeasurement)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar(), 48000.0, false);
    auto& panel = *car.panel;
    int failures = 0;
    panel.onRecordingFailed = [&] { ++failures; };

    panel.measureChannel (PanelOnCar::key (0));
    int blocks = 0;
    for (; blocks < 1000 && panel.recording.load(); ++blocks)
        car.device().pump (1);
    const int blockSize = car.device().getCurrentBufferSizeSamples();
    EXPECT_EQ (blocks, (86400 + 96000 + blockSize - 1) / blockSize);
    car.run();
    EXPECT_EQ (panel.statusLabel.getText(), korean ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요."));
    EXPECT_TRUE (panel.details.empty());
    EXPECT_EQ (failures, 1);

    panel.measureChannel (PanelOnCar::key (0));
    const double start = juce::Time::getMillisecondCounterHiRes();
    panel.checkForStall (start + 3700.0);
    EXPECT_TRUE (panel.recording.load());
    panel.checkForStall (start + 3900.0);
    EXPECT_FALSE (panel.isBusy());
    EXPECT_EQ (failures, 2);
}

// The recording must reach pre-roll plus sweep; "초기화" takes the results and the advice.
TEST (SweepPanel, IncompleteRecordingAndReset)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;

    panel.measureChannel (PanelOnCar::key (0));
    car.recordOnly();
    panel.recordPosition = panel.preRollSamples + (int) panel.sweep.size() - 1;
    car.run();
    EXPECT_TRUE (panel.details.empty());

    car.measure (0);
    car.measure (4);
    EXPECT_FALSE (panel.dspTextLabel.getText().isEmpty());
    panel.resetResults();
    EXPECT_TRUE (panel.details.empty());
    EXPECT_TRUE (panel.baseline.empty());
    EXPECT_TRUE (panel.dspTextLabel.getText().isEmpty());
    EXPECT_EQ (panel.referenceChoice.getNumItems(), 1);
}

// The callback itself: 0.3 s of silence, then the sweep at 0.7 on every output or on the
// chosen one only; the microphone channel limited to the inputs present; playback ending
// with the sweep while the recording goes on.
TEST (SweepPanel, CallbackPlaysTheSweepAndRecordsTheMicrophone)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar(), 44100.0);
    auto& panel = *car.panel;
    panel.lengthChoice.setSelectedId (1);
    panel.measureChannel ("not assigned");
    ASSERT_EQ (panel.outputIndex.load(), -1);
    EXPECT_EQ (panel.preRollSamples, 13230);
    EXPECT_EQ (panel.sweep.size(), 22050u);
    EXPECT_EQ (panel.recordLength, 57330);

    constexpr int outputs = 8;
    std::vector<std::vector<float>> out (outputs, std::vector<float> (30000, 9.0f));
    std::vector<float*> outPtrs;
    for (auto& o : out)
        outPtrs.push_back (o.data());
    std::vector<float> mic (30000, -0.25f);
    const float* inPtrs[] = { mic.data() };
    const juce::AudioIODeviceCallbackContext context {};
    const auto block = [&] (int n) { panel.audioDeviceIOCallbackWithContext (inPtrs, 1, outPtrs.data(), outputs, n, context); };

    car.engine.micInputChannel = 1;  // beyond the one input: input 0
    block (13230 + 10);
    for (int c = 0; c < outputs; ++c)
    {
        EXPECT_EQ (out[(size_t) c][13229], 0.0f);
        EXPECT_EQ (out[(size_t) c][13230 + 5], 0.7f * panel.sweep[5]);
    }
    EXPECT_EQ (panel.recordPeak.load(), 0.25f);
    EXPECT_EQ (panel.recordBuffer[100], -0.25f);

    panel.outputIndex = 2;
    car.engine.micInputChannel = -3;
    block (100);
    for (int c = 0; c < outputs; ++c)
        EXPECT_EQ (out[(size_t) c][50], c == 2 ? 0.7f * panel.sweep[60] : 0.0f) << c;
    EXPECT_EQ (panel.recordPosition.load(), 13340);

    block (22050 - 110);
    EXPECT_FALSE (panel.playing.load());
    EXPECT_TRUE (panel.recording.load());
    block (100);
    EXPECT_EQ (out[2][0], 0.0f);
    panel.stopMeasurement();
    EXPECT_EQ (panel.statusLabel.getText(), korean ("중지됨"));
    panel.statusLabel.setText ("x", juce::dontSendNotification);
    panel.stopMeasurement();
    EXPECT_EQ (panel.statusLabel.getText(), "x");  // stopping an idle panel says nothing
    EXPECT_TRUE (panel.cards.measuringKey.isEmpty());
    EXPECT_TRUE (panel.carPlan.measuringKey.isEmpty());
}

// A stop between the sweeps of an averaging run discards the sum; the pending sweep does not start.
TEST (SweepPanel, StopDuringAveragingDiscardsTheSum)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    panel.averagingChoice.setSelectedId (3);
    panel.measureChannel (PanelOnCar::key (0));
    car.recordOnly();
    ASSERT_TRUE (MessagePump::until ([&] { return panel.averageCount == 1; }));
    EXPECT_EQ (panel.statusLabel.getText(), korean ("평균 측정 2 / 4"));

    panel.stopMeasurement();
    PanelOnCar::dispatch (450);
    EXPECT_FALSE (panel.recording.load());
    EXPECT_EQ (panel.averageCount, 0);
    EXPECT_TRUE (panel.details.empty());

    // The loopback calibration is one sweep, whatever the averaging.
    panel.outputChoice.setSelectedId (2);
    car.engine.micInputChannel = 1;
    panel.startLoopbackCalibration();
    car.recordOnly();
    EXPECT_TRUE (MessagePump::until ([&] { return ! panel.isBusy(); }));
    EXPECT_TRUE (panel.loopbackCalibrated);
}

// Names and colours of what leaves the panel: the user's colour, the list's, else white.
TEST (SweepPanel, ChannelNamesAndColours)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    panel.customColours[PanelOnCar::key (1)] = 0xff123456;
    EXPECT_EQ (panel.channelColour (PanelOnCar::key (0)), 0xff00ff00u);
    EXPECT_EQ (panel.channelColour (PanelOnCar::key (1)), 0xff123456u);
    EXPECT_EQ (panel.channelColour ("elsewhere"), 0xffffffffu);
    const auto m = panel.buildChannelMeasurement ("elsewhere", {});
    EXPECT_EQ (m.name, "elsewhere");
    EXPECT_EQ (m.colour, 0xffffffffu);
}

// The arrival search takes the channel's driver band from the catalogue: a catalogue
// subwoofer 52 dB down in loud noise is still found near its arrival, where a search of the
// whole band would take a noise peak. (Ten dB further down its arrival no longer stands
// clear of the noise and reads as no signal.)
TEST (SweepPanel, CatalogueDriverBandGuidesTheSearch)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    for (auto& speaker : scenario.speakers)
        speaker.gainDb -= 52.0;
    scenario.noiseDbfs = -60.0;
    PanelOnCar car (scenario);
    auto& panel = *car.panel;
    ASSERT_NE (ChannelCatalogue::instance().find ("sub_c"), nullptr);
    panel.outputAssignments["sub_c"] = 4;
    panel.measureChannel ("sub_c");
    car.run();
    const auto& d = panel.details["sub_c"];
    EXPECT_FALSE (d.noSignal);
    EXPECT_NEAR (d.delayMs, expectedDelayMs (scenario, 4), std::max (0.5, pathToleranceMs (scenario, 4)));
    EXPECT_EQ (d.polarityPositive, expectedPositive (scenario, 4));
}

// The panel in the smallest window: every control of the top row can be reached, and the
// view buttons lead into the table view and back out of it, with the stop button shown too.
TEST (SweepPanel, TopRowWorksInTheSmallestWindow)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    car.measure (0);
    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    animationsEnabled = false;
    auto& p = *car.panel;
    p.sendLookAndFeelChange();
    p.setVisible (true);
    p.setSize (956, 482);  // the content area of a 1100 × 700 window

    for (const bool stop : { false, true })
    {
        p.stopButton.setVisible (stop);
        p.resized();
        std::vector<juce::Component*> row { &p.sequenceButton, &p.loopbackButton, &p.lengthChoice, &p.averagingChoice,
                                            &p.outputChoice, &p.smoothingChoice, &p.resetButton };
        if (stop)
            row.push_back (&p.stopButton);
        for (auto& b : p.viewButtons)
            row.push_back (&b);
        for (auto* c : row)
        {
            EXPECT_GE (c->getWidth(), 50) << c->getName();
            auto* hit = p.getComponentAt (c->getBounds().getCentre());  // nothing covers it
            EXPECT_TRUE (hit == c || c->isParentOf (hit)) << stop;
        }

        for (const int view : { 4, 1, 3, 2, 4, 1 })
        {
            auto& button = p.viewButtons[view - 1];
            ASSERT_TRUE (button.onClick != nullptr);
            button.onClick();
            EXPECT_EQ (p.currentView, view);
            EXPECT_TRUE (button.getToggleState());
        }
        if (! stop)
        {
            p.selectView (4);
            writeViewShot (p, "timealign-smallest-window");
        }
    }
    p.stopButton.setVisible (false);
    animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
