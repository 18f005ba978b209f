/*
 * Drives a live EQ panel and then an oscilloscope panel by hand on one shared simulated-car
 * engine. Audio moves only when the device is pumped, and a direct timer callback then lets the
 * panel take in the result. Each panel is measured once and drawn at both sizes.
 */
#include "ui/WidgetTestSupport.h"

#include "panels/live/LiveEQPanel.h"
#include "panels/live/OscilloscopePanel.h"
#include "support/EngineOnCar.h"
#include "ui/Theme.h"

using LivePanelsGallery = WidgetTest;

// The two panels after a measurement on the simulated car, at the panel size of a
// 1440 x 900 window and of the smallest window, written to build/gallery for a look by eye.
TEST_F (LivePanelsGallery, PanelsAfterAMeasurement)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };

    {
        LiveEQPanel panel (car.engine);
        panel.stopTimer();
        panel.setVisible (true);
        panel.sourceBox.setSelectedId (2, juce::dontSendNotification);   // shows the play-position row
        panel.launchChooser = [] {};
        panel.sourceBox.setSelectedId (1, juce::dontSendNotification);
        panel.startPlayback();
        panel.eqDisplay->setBandGain (17, -3.5f);
        // Forty rounds of pump(2) and one tick give 80 pumped units, with the score checked only
        // after the last.
        for (int i = 0; i < 40; ++i)
        {
            car.device().pump (2);
            panel.timerCallback();
        }
        EXPECT_TRUE (panel.gauge->hasScore);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            const auto image = snapshot (panel);
            EXPECT_TRUE (writeGalleryImage (image, "liveeq-" + juce::String (w) + ".png"));
            EXPECT_GT (ink (image, panel.display->getBounds(), Theme::plotFill), 1000) << w;
        }
        // The engine outlives this panel, so its activity ends before the oscilloscope uses the
        // same engine.
        panel.stopActivity();
    }

    {
        OscilloscopePanel panel (car.engine);
        panel.generatorButton.triggerClick();
        panel.startButton.triggerClick();
        // JUCE's triggerClick posts its click as a message, so both clicks must be delivered
        // before audio is pumped.
        MessagePump::flush();
        panel.timeBaseBox.setSelectedId (3, juce::sendNotificationSync);
        car.device().pump (20);
        panel.timerCallback();
        EXPECT_FALSE (panel.infoLabel.getText().isEmpty());
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            EXPECT_TRUE (writeGalleryImage (snapshot (panel), "scope-" + juce::String (w) + ".png"));
        }
        panel.stopActivity();
    }
}
