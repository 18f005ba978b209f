/*
 * Takes three acoustics panels through a measurement on one simulated car and writes a picture of
 * each at two window sizes. Each panel lives in its own block, so it is destroyed before the next
 * one uses the same car. The order inside a block matters: measure, stop or wait for the end, then
 * resize and take the snapshot, so that both sizes show the same result.
 */
#include "ui/WidgetTestSupport.h"

#include "PanelOnCar.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/THDPanel.h"
#include "ui/Theme.h"


using AcousticsGallery = WidgetTest;

// The three panels after a measurement on the simulated car, at the panel size of a
// 1440 x 900 window and of the smallest window, written to build/gallery for a look by eye.
TEST_F (AcousticsGallery, PanelsAfterAMeasurement)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[0].a2 = 0.05;
    scenario.speakers[0].a3 = 0.04;
    scenario.speakers[0].rubBuzz = 0.3;
    scenario.t60Seconds = 0.25;
    scenario.reverbLevelDb = 6.0;
    CarForPanel car (scenario);
    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };

    {
        DistortionPanel panel (car.engine);
        panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
        panel.levelBox.setSelectedId (3, juce::sendNotificationSync);
        panel.startSweep();
        // The bound keeps a recording that never ends from hanging the test; the assertion below
        // then waits for the measurement to finish while messages are handled.
        for (int i = 0; i < 5000 && panel.recordingActive.load(); ++i)
            car.device().pump (4);
        ASSERT_TRUE (MessagePump::until ([&] { return ! panel.measuring; }));
        EXPECT_TRUE (panel.profile.valid);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            const auto image = snapshot (panel);
            EXPECT_TRUE (writeGalleryImage (image, "distortion-" + juce::String (w) + ".png"));
            // Catches a chart that was saved but left almost empty.
            EXPECT_GT (ink (image, panel.chart->getBounds(), Theme::plotFill), 1000) << w;
        }
    }

    {
        THDPanel panel (car.engine);
        panel.start();
        car.run (0.6);
        // Called by hand so that the display takes in the audio just run without waiting for the
        // timer to fire.
        panel.timerCallback();
        panel.stopActivity();
        EXPECT_EQ (panel.display.bars.size(), 9u);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            EXPECT_TRUE (writeGalleryImage (snapshot (panel), "thd-" + juce::String (w) + ".png"));
        }
    }

    {
        AcousticsPanel panel (car.engine);
        panel.start();
        car.analyseResults (panel, 2);
        panel.stopActivity();
        // The result has to outlive the stop, since the pictures are taken afterwards.
        EXPECT_TRUE (panel.getResult().present);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            EXPECT_TRUE (writeGalleryImage (snapshot (panel), "acoustics-" + juce::String (w) + ".png"));
        }
    }
}
