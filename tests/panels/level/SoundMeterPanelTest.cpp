#include "panels/level/SoundMeterPanel.h"

#include "support/EngineOnCar.h"
#include "ui/WidgetTestSupport.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** Plays the car until the meter's analyser publishes, then runs the panel's tick. */
    void measure (EngineOnCar& car, SoundMeterPanel& panel)
    {
        auto& tf = *panel.meter.transferFunction;
        const auto seen = tf.publishedSequence();
        for (int round = 0; round < 400 && tf.publishedSequence() == seen; ++round)
        {
            const auto before = tf.framesAnalysed.load();
            car.device().pump (16);
            for (int wait = 0; wait < 20000 && tf.framesAnalysed.load() == before && tf.publishedSequence() == seen; ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
        ASSERT_NE (tf.publishedSequence(), seen);
        panel.timerCallback();
    }

    size_t binOf (double hz, size_t bins) { return (size_t) std::lround (hz / 24000.0 * (double) (bins - 1)); }
}

using SoundMeterPanelTest = WidgetTest;

// The meter's pink noise through one speaker: the arrival is the round trip plus the
// acoustic path, the magnitude is the speaker's gain, and with the arrival taken out the
// phase is that of the speaker's polarity.
TEST_F (SoundMeterPanelTest, DualFftResponseOfOneSpeaker)
{
    struct Case { int acousticSamples; bool inverted; double gainDb; };
    for (const auto& c : { Case { 210, false, -6.0 }, Case { 95, true, 0.0 } })
    {
        EngineOnCar car (oneSpeaker (c.acousticSamples, c.inverted, c.gainDb));
        SoundMeterPanel panel (car.engine);
        ASSERT_TRUE (panel.running);
        panel.fftSizeBox.setSelectedId (2, juce::dontSendNotification);   // Power:13
        panel.timerCallback();   // the settings reach the analyser
        panel.generatorToggle.setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (panel.meter.generatorOn.load());

        measure (car, panel);
        const double expectedMs = (car.roundTrip() + c.acousticSamples) * 1000.0 / 48000.0;
        EXPECT_NEAR (panel.curves.delayMs, expectedMs, 1000.0 / 48000.0);
        EXPECT_EQ (panel.delayButton.getButtonText(), juce::String (panel.curves.delayMs, 2) + " ms");
        EXPECT_EQ (panel.curves.magnitudeDb.size(), 4097u);

        const auto& m = panel.curves.magnitudeDb;
        for (double hz = 200.0; hz <= 10000.0; hz *= 1.5)
        {
            const auto k = binOf (hz, m.size());
            ASSERT_NEAR (m[k], c.gainDb, 0.3) << hz;
            ASSERT_NEAR (std::cos (juce::degreesToRadians (panel.curves.phaseDeg[k])), c.inverted ? -1.0 : 1.0, 0.05) << hz;
        }

        // The panes show it: impulse, phase and magnitude, the impulse time-aligned.
        ASSERT_TRUE (panel.panes[0]->hasLive);
        EXPECT_TRUE (panel.panes[0]->live.timeAligned);
        EXPECT_EQ (panel.panes[2]->live.values, panel.curves.magnitudeDb);
        EXPECT_EQ (panel.panes[1]->live.values, panel.curves.phaseDeg);

        // The delay reference: the arrival itself reads +0.00ms, a reference 0.25 ms
        // earlier makes it late (amber), pressing again clears it everywhere.
        panel.delayButton.triggerClick();
        MessagePump::flush();
        EXPECT_EQ (panel.delayCheckLabel.getText(), "+0.00 ms");
        EXPECT_FLOAT_EQ (panel.panes[0]->referenceDelayMs, panel.curves.delayMs);
        EXPECT_EQ (panel.panes[1]->referenceDelayMs, -1.0f);
        panel.referenceDelayMs = panel.curves.delayMs - 0.25f;
        measure (car, panel);
        EXPECT_EQ (panel.delayCheckLabel.getText(), "+0.25 ms");
        EXPECT_EQ (panel.delayCheckLabel.findColour (juce::Label::textColourId), juce::Colour (0xfffbbf24));
        panel.delayButton.triggerClick();
        MessagePump::flush();
        EXPECT_EQ (panel.delayCheckLabel.getText(), "---");
        EXPECT_EQ (panel.panes[0]->referenceDelayMs, -1.0f);

        panel.stopMeasurement();
        EXPECT_FALSE (panel.running);
        EXPECT_TRUE (panel.generatorToggle.getToggleState());   // left on for the next start
        EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("시작"));
    }
}

TEST_F (SoundMeterPanelTest, OffsetRowsAndInputChoices)
{
    EngineOnCar car (oneSpeaker (100));
    SoundMeterPanel panel (car.engine);
    EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("중지"));
    EXPECT_EQ (panel.meter.weighting.load(), 1);

    for (int i = 0; i < 100; ++i)
        panel.magnitudeDown.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "-50.00dB");
    panel.magnitudeOffsetLabel.setText ("-50", juce::sendNotificationSync);
    EXPECT_EQ (panel.magnitudeOffsetLabel.getText(), "-40.00dB");
    panel.referenceGainLabel.setText ("3,5", juce::sendNotificationSync);
    EXPECT_EQ (panel.referenceGainLabel.getText(), "3.50dB");
    EXPECT_NEAR (panel.meter.referenceScale.load(), 1.496f, 0.001f);
    panel.referenceGainLabel.setText ("abc", juce::sendNotificationSync);
    EXPECT_EQ (panel.referenceGainLabel.getText(), "0.00dB");

    // The simulated car has two inputs: both listed and enabled; a stored channel beyond
    // them is clamped to the last.
    car.engine.micInputChannel = 5;
    panel.refreshInputChoices();
    EXPECT_EQ (panel.micInputBox.getNumItems(), 2);
    EXPECT_EQ (panel.referenceInputBox.getItemText (1), "R:2");
    EXPECT_TRUE (panel.micInputBox.isEnabled());
    EXPECT_EQ (car.engine.micInputChannel.load(), 1);
    EXPECT_EQ (panel.micInputBox.getSelectedId(), 2);

    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (panel.meter.outputChannel.load(), 2);
    panel.weightingBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.meter.weighting.load(), 2);
    panel.referenceButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.meter.referenceEnabled.load());
    EXPECT_EQ (panel.referenceButton.getButtonText(), utf8 ("기준: 켬"));
}

TEST_F (SoundMeterPanelTest, LayoutOfPanesAndSideColumn)
{
    AudioEngine engine;
    SoundMeterPanel panel (engine);
    panel.setSize (1200, 800);
    MessagePump::flush();
    // Chart area: 1030 × 744 left of the side column and above the strip.
    EXPECT_EQ (panel.panes[0]->getBounds(), juce::Rectangle<int> (0, 0, 1030, 248));
    EXPECT_EQ (panel.panes[2]->getBounds(), juce::Rectangle<int> (0, 496, 1030, 248));
    EXPECT_EQ (panel.listView.getX(), 1034);
    EXPECT_EQ (panel.saveButton.getRight(), 1200 - 4 - 1);

    panel.paneCountBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.panes[0]->getBounds(), juce::Rectangle<int> (0, 0, 1030, 744));
    EXPECT_FALSE (panel.panes[1]->isVisible());
    panel.paneCountBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.panes[1]->getBounds(), juce::Rectangle<int> (0, 372, 1030, 372));

    panel.setSize (150, 400);   // narrower than the side column: no room for panes
    EXPECT_EQ (panel.panes[0]->getWidth(), 0);
    EXPECT_EQ (panel.paneCountBox.getX(), 5);
}

namespace
{
    /** A panel holding a result of known curves, as the timer leaves it. */
    void giveResult (SoundMeterPanel& panel, float delayMs)
    {
        TransferFunctionAnalyser::Snapshot r;
        r.valid = true;
        r.impulse = { 0.0f, 1.0f, 0.0f };
        r.magnitudeDb.assign (33, -3.0f);
        r.phaseDeg.assign (33, 0.0f);
        r.coherence.assign (33, 1.0f);
        r.groupDelayMs.assign (33, 0.0f);
        r.delayMs = delayMs;
        r.peakIndex = 1;
        panel.takeResult (r);
    }

    juce::String rowText (SoundMeterPanel& panel, size_t row, int child)
    {
        return dynamic_cast<juce::Label&> (*panel.sourceRows[row]->getChildComponent (child)).getText();
    }
}

TEST_F (SoundMeterPanelTest, SavedTraces)
{
    AudioEngine engine;
    SoundMeterPanel panel (engine);
    panel.setSize (1200, 800);
    panel.saveTrace();   // no result yet: nothing
    EXPECT_TRUE (panel.savedTraces.empty());
    ASSERT_EQ (panel.sourceRows.size(), 1u);
    EXPECT_EQ (rowText (panel, 0, 2), utf8 ("측정"));
    EXPECT_EQ (rowText (panel, 0, 3), "");

    giveResult (panel, 4.5f);
    for (int i = 0; i < 7; ++i)
        panel.saveTrace();
    const juce::uint32 expected[] { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa, 0xfffd8c73, 0xfffbbf24 };
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (panel.savedTraces[i].name, utf8 ("저장 ") + juce::String ((int) i + 1));
        EXPECT_EQ (panel.savedTraces[i].colour, expected[i]);
    }
    ASSERT_EQ (panel.sourceRows.size(), 8u);
    EXPECT_EQ (rowText (panel, 1, 2), utf8 ("저장 1"));
    EXPECT_EQ (rowText (panel, 1, 3), "4.50 ms");
    EXPECT_EQ (panel.sourceRows[2]->getY(), 84);
    EXPECT_EQ (panel.listContent.getHeight(), std::max (48 + 40 * 7, panel.listView.getHeight()));
    // Each pane holds the curve of its type: impulse, phase and magnitude.
    EXPECT_EQ (panel.panes[0]->saved[utf8 ("저장 1")].values, panel.curves.impulse);
    EXPECT_TRUE (panel.panes[0]->saved[utf8 ("저장 1")].timeAligned);
    EXPECT_EQ (panel.panes[2]->saved[utf8 ("저장 1")].values, panel.curves.magnitudeDb);

    // Colour cycle: the last of the palette wraps to the first; the row keeps its place.
    panel.savedTraces[0].colour = 0xffccff00;
    panel.cycleColour (0);
    EXPECT_EQ (panel.savedTraces[0].colour, 0xfffbbf24u);
    panel.cycleColour (5);   // 0xfffd8c73 → 0xff2dd4bf
    EXPECT_EQ (panel.savedTraces[5].colour, 0xff2dd4bfu);
    EXPECT_EQ (panel.panes[1]->saved[utf8 ("저장 6")].colour, 0xff2dd4bfu);
    panel.cycleColour (99);   // a stale row: nothing

    // Rename: blanks keep the name; a new name moves the curves in every pane; a name
    // a pane already holds leaves that pane's curves as they were.
    panel.renameTrace (0, "   ");
    EXPECT_EQ (panel.savedTraces[0].name, utf8 ("저장 1"));
    EXPECT_EQ (rowText (panel, 1, 2), utf8 ("저장 1"));
    panel.renameTrace (0, "  front left ");
    EXPECT_EQ (panel.savedTraces[0].name, "front left");
    EXPECT_EQ (rowText (panel, 1, 2), "front left");
    EXPECT_EQ (panel.panes[2]->saved.count ("front left"), 1u);
    panel.renameTrace (1, "front left");
    EXPECT_EQ (panel.savedTraces[1].name, "front left");
    EXPECT_EQ (panel.panes[2]->saved.count (utf8 ("저장 2")), 1u);

    // Hide a trace, hide the live curve, delete a trace.
    panel.setTraceVisible (2, false);
    EXPECT_FALSE (panel.panes[0]->saved[utf8 ("저장 3")].visible);
    panel.setLiveVisible (false);
    for (auto& pane : panel.panes)
        EXPECT_FALSE (pane->liveShown);
    juce::Component::SafePointer<juce::Component> oldToggle (panel.sourceRows[0]->getChildComponent (1));
    panel.rebuildSourceRows();
    EXPECT_EQ (oldToggle.getComponent(), nullptr);   // a rebuild deletes the old rows' widgets
    EXPECT_FALSE (dynamic_cast<juce::Button&> (*panel.sourceRows[0]->getChildComponent (1)).getToggleState());
    panel.deleteTrace (2);
    EXPECT_EQ (panel.savedTraces.size(), 6u);
    EXPECT_EQ (panel.panes[0]->saved.count (utf8 ("저장 3")), 0u);
    EXPECT_EQ (panel.savedTraces[2].name, utf8 ("저장 4"));
    panel.saveTrace();   // the counter goes on through the palette
    EXPECT_EQ (panel.savedTraces.back().colour, 0xff34d399u);

    // A click on a row's delete button runs after the click, on the message loop.
    auto& remove = dynamic_cast<juce::Button&> (*panel.sourceRows[1]->getChildComponent (4));
    remove.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (panel.savedTraces.size(), 6u);
    EXPECT_EQ (panel.savedTraces[0].name, "front left");   // the second "front left" is first now
}

// Every tick feeds the visible panes from the last result: a spectrogram pane gets a row
// of the input spectrum, generator or not; a pane of a type without data keeps nothing.
TEST_F (SoundMeterPanelTest, TicksFeedTheVisiblePanes)
{
    AudioEngine engine;
    SoundMeterPanel panel (engine);
    panel.setSize (1200, 800);
    panel.panes[1]->setType (SMChartType::spectrogram);
    panel.panes[2]->setType (SMChartType::coherence);
    panel.processResponse();
    EXPECT_TRUE (panel.panes[1]->history.empty());

    panel.meter.displaySpectrum.assign (1025, -50.0f);
    panel.processResponse();
    panel.processResponse();
    EXPECT_EQ (panel.panes[1]->history.size(), 2u);
    EXPECT_FALSE (panel.panes[2]->hasLive);

    panel.paneCountBox.setSelectedId (1, juce::sendNotificationSync);   // hidden panes get nothing
    panel.processResponse();
    EXPECT_EQ (panel.panes[1]->history.size(), 2u);

    giveResult (panel, 3.0f);
    panel.processResponse();
    EXPECT_TRUE (panel.panes[0]->hasLive);
    EXPECT_FALSE (panel.panes[2]->hasLive);
}

// In the window the meter measures from the start, shown or not: its level is live for the
// AUTO context and the assistant even before the panel is first shown (the shell pauses its
// timer meanwhile). Only its response analyser, which feeds the charts, sleeps while hidden.
// Stopped, it takes nothing even when shown and keeps its last reading.
TEST_F (SoundMeterPanelTest, HiddenInTheWindowItKeepsItsLevelLive)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    juce::Component window;
    SoundMeterPanel panel (car.engine);
    window.addChildComponent (panel);
    ASSERT_TRUE (panel.running);

    const auto written = [&] { const int before = panel.meter.ringWritePos.load(); car.device().pump (4); return panel.meter.ringWritePos.load() != before; };
    EXPECT_TRUE (written());
    EXPECT_FALSE (panel.meter.transferFunction->enabled.load());
    const float hidden = panel.levelNowDb();
    EXPECT_LT (hidden, -40.0f) << "the scenario's background noise, weighted";
    EXPECT_GT (hidden, -120.0f) << "heard, not digital silence";
    EXPECT_EQ (panel.meter.currentLevelDb, hidden);

    panel.setVisible (true);
    EXPECT_TRUE (written());
    EXPECT_TRUE (panel.meter.transferFunction->enabled.load());

    panel.setVisible (false);
    EXPECT_TRUE (written());
    EXPECT_FALSE (panel.meter.transferFunction->enabled.load());

    panel.setVisible (true);
    panel.startButton.triggerClick();
    ASSERT_TRUE (MessagePump::until ([&] { return ! panel.running; }));
    EXPECT_FALSE (written());
    EXPECT_FALSE (panel.meter.transferFunction->enabled.load());
    EXPECT_EQ (panel.levelNowDb(), panel.meter.currentLevelDb);
    EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("시작"));
}

// Without a calibration the level is full-scale relative and the panel says so beside it;
// calibrated, the note goes and the level reads in dB SPL.
TEST_F (SoundMeterPanelTest, UncalibratedNoteOnlyWithoutACalibration)
{
    AudioEngine engine;
    SoundMeterPanel panel (engine);
    panel.setSize (1200, 800);
    const auto shows = [&panel]
    {
        panel.timerCallback();
        return panel.calibrationLabel.isVisible() && panel.calibrationLabel.getText().contains (utf8 ("보정 전"));
    };
    panel.setCalibration (0.0f, false);
    EXPECT_TRUE (shows());
    panel.setCalibration (94.0f, true);
    EXPECT_FALSE (shows()) << panel.calibrationLabel.getText();
    panel.setCalibration (0.0f, false);
    EXPECT_TRUE (shows());
}
