/*
 * Checks how the tuning panels are wired together through the whole application shell, then draws
 * the same panels on their own for pictures. In the first test a change on one panel is read back
 * from the fields of another, so the steps build on each other's state and their order matters.
 * Slider and box changes are sent synchronously, while a button click is only posted and takes
 * effect once the message queue is flushed.
 */
#include "ui/WidgetTestSupport.h"

#include "app/MainComponent.h"
#include "model/ChannelCatalogue.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/tuning/DelayCalcPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "support/EngineOnCar.h"
#include "ui/Theme.h"

using TuningPanels = WidgetTest;

// The shell holds the three panels under their keys: an applied target and every crossover
// prediction reach the live EQ; the switched-on set and catalogue edits reach the crossover
// and delay lists.
TEST_F (TuningPanels, ShellWiresThemToTheLiveEqAndTheCatalogue)
{
    ChannelCatalogue::instance().load();
    MainComponent main;
    auto* xover = main.panelAs<XoverPanel> ("xover");
    auto* target = main.panelAs<TargetPanel> ("target");
    auto* delay = main.panelAs<DelayCalcPanel> ("delay_calc");
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    ASSERT_NE (xover, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_NE (delay, nullptr);
    ASSERT_NE (liveEq, nullptr);

    // The synchronous notification lets the panel take up the new curve before the click, so the
    // click applies this curve and not the one the panel starts with.
    target->curveBox.setSelectedId (7, juce::sendNotificationSync);  // X curve
    target->applyButton.triggerClick();
    MessagePump::flush();
    std::vector<float> f, db;
    target->getTarget (f, db);
    EXPECT_EQ (liveEq->target.freqs, f);
    EXPECT_EQ (liveEq->target.db, db);

    xover->hpfSlider.setValue (800.0, juce::sendNotificationSync);
    // Moving the slider is enough, with no apply step. The curve has 16384 / 2 + 1 = 8193 points
    // from 0 Hz to half the sample rate.
    ASSERT_EQ (liveEq->crossoverDb.size(), 8193u);
    EXPECT_EQ (liveEq->crossoverDb, xover->display->curves[0].values);
    EXPECT_FLOAT_EQ (liveEq->crossoverFreqs.back(), (float) (main.getEngine().sampleRate / 2));

    auto* channels = main.panelAs<ChannelsPanel> ("channels");
    ASSERT_NE (channels, nullptr);
    channels->setEnabledChannels ({ "fl_tw", "fr_mr" });
    EXPECT_EQ (xover->enabledChannels, (std::set<juce::String> { "fl_tw", "fr_mr" }));
    EXPECT_EQ (xover->selectedChannel, "fl_tw");
    ASSERT_EQ (delay->rows.size(), 2u);
    EXPECT_EQ (delay->rows[1].key, "fr_mr");

    // A new catalogue channel is switched on by the channels panel before the lists rebuild.
    auto& catalogue = ChannelCatalogue::instance();
    // The crossover panel keeps a button for every catalogue channel and hides those switched off,
    // while the delay list has rows only for those switched on. One new channel takes the buttons
    // from n to n + 1 and the rows from 2 to 3.
    const auto buttons = xover->channelButtons.size();
    const auto id = catalogue.add ("Wiring Door", "Custom", 5, 3);
    EXPECT_EQ (xover->channelButtons.size(), buttons + 1);
    EXPECT_TRUE (xover->channelButton (buttons)->isVisible());
    ASSERT_EQ (delay->rows.size(), 3u);
    EXPECT_EQ (delay->rows.back().key, id);
    // The catalogue instance is shared and outlives this test, so the added channel must be taken
    // out again.
    catalogue.remove (id);
    EXPECT_EQ (xover->channelButtons.size(), buttons);
    EXPECT_EQ (delay->rows.size(), 2u);
}

// The three panels at the panel size of a 1440 x 900 and of the smallest window, with
// filters, bands and a user curve, written to build/gallery for a look by eye.
TEST_F (TuningPanels, Gallery)
{
    ChannelCatalogue::instance().load();
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };

    XoverPanel xover (car.engine);
    XoverPanel::ChannelSettings mid;
    mid.channel = "fl_mr";
    mid.hpfHz = 300.0f;
    mid.hpfSlope = 24;
    mid.lpfHz = 4500.0f;
    mid.lpfSlope = 18;
    mid.lpfType = 1;
    mid.peqs = { PeqBand { 800.0f, -4.0f, 2.0f }, PeqBand { 2200.0f, 3.0f, 1.4f } };
    xover.setSettings ({ mid });
    xover.selectChannel ("fl_mr");
    xover.linkButton.triggerClick();
    xover.previewButton.triggerClick();
    MessagePump::flush();

    TargetPanel target (car.engine);
    target.curveBox.setSelectedId (11, juce::sendNotificationSync);
    target.userEditor->setBandGain (5, 4.0f);
    target.userEditor->setBandGain (24, -3.0f);
    // Nothing receives the curve here. The click only brings up the confirmation text for the
    // picture, and it runs at the flush after the delay panel is built.
    target.applyButton.triggerClick();

    DelayCalcPanel delay (car.engine);
    delay.setEnabledChannels ({ "fl_tw", "fl_mr", "fl_mw", "fr_tw", "fr_mr", "fr_mw", "sub_c" });
    MessagePump::flush();
    delay.rows[3].slider->setValue (420.0, juce::sendNotificationSync);

    for (const auto& [w, h] : sizes)
    {
        for (auto* panel : std::initializer_list<juce::Component*> { &xover, &target, &delay })
            panel->setSize (w, h);
        MessagePump::flush();
        const auto size = juce::String (w);
        const auto x = snapshot (xover);
        EXPECT_TRUE (writeGalleryImage (x, "xover-" + size + ".png"));
        EXPECT_GT (ink (x, xover.display->getBounds(), Theme::plotFill), 500) << w;
        EXPECT_TRUE (writeGalleryImage (snapshot (target), "target-" + size + ".png"));
        EXPECT_TRUE (writeGalleryImage (snapshot (delay), "delay_calc-" + size + ".png"));
    }
    // The preview click left noise playing on the car's engine, so it is stopped while both panel
    // and engine still exist.
    xover.stopActivity();
}
