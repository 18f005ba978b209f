/*
 * Drives the level panels one after another on a single simulated car and saves pictures of each
 * at two window sizes. Every block shows a panel, starts its signal, alternates device audio with
 * hand-called timer ticks until there is something to draw, then hands the panel to shoot(). The
 * engine is shared, so each block ends with stopActivity() before the next panel uses it.
 */
#include "ui/WidgetTestSupport.h"

#include "panels/level/PinkNoisePanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/level/SpectrogramPanel.h"
#include "support/EngineOnCar.h"
#include "ui/Theme.h"

using LevelPanelsGallery = WidgetTest;

// The three panels after a measurement on the simulated car, at the panel size of a
// 1440 x 900 window and of the smallest window, written to build/gallery for a look by eye.
TEST_F (LevelPanelsGallery, PanelsAfterAMeasurement)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };
    // The chart area comes from a function because it has to be read after setSize() has laid the
    // panel out again. The lambdas passed in must not capture, or they would not convert to a
    // function pointer.
    auto shoot = [&] (juce::Component& panel, const juce::String& name, juce::Rectangle<int> (*chart) (juce::Component&))
    {
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            const auto image = snapshot (panel);
            EXPECT_TRUE (writeGalleryImage (image, name + "-" + juce::String (w) + ".png"));
            // The ink count makes an empty chart fail here instead of waiting for someone to look
            // at the picture.
            EXPECT_GT (ink (image, chart (panel), Theme::plotFill), 1000) << name << " " << w;
        }
    };

    {
        SPLPanel panel (car.engine);
        panel.setVisible (true);
        panel.setCalibration (101.3f, true);
        panel.setTargetCurve ({ 20.0f, 200.0f, 2000.0f, 20000.0f }, { 6.0f, 3.0f, 0.0f, -4.0f });
        panel.volumeSlider.setValue (60.0, juce::sendNotificationSync);
        panel.start();
        // With the panel's own timer off, ticks come from the loop alone, each after the same
        // amount of audio.
        panel.stopTimer();
        for (int i = 0; i < 20; ++i)
        {
            car.device().pump (19);
            panel.timerCallback();
        }
        EXPECT_TRUE (panel.gauge->hasScore);
        shoot (panel, "spl", [] (juce::Component& c) { return static_cast<SPLPanel&> (c).display->getBounds(); });
        panel.stopActivity();
    }
    {
        PinkNoisePanel panel (car.engine);
        panel.setVisible (true);
        panel.start();
        panel.stopTimer();
        for (int i = 0; i < 30; ++i)
        {
            car.device().pump (3);
            panel.timerCallback();
            if (i == 10 || i == 20)
                panel.takeSnapshot();
        }
        shoot (panel, "pinknoise", [] (juce::Component& c) { return static_cast<PinkNoisePanel&> (c).display->getBounds(); });
        panel.stopActivity();
    }
    {
        SoundMeterPanel panel (car.engine);
        panel.setVisible (true);
        panel.stopTimer();
        panel.panes[1]->setType (SMChartType::spectrogram);
        panel.generatorToggle.setToggleState (true, juce::sendNotificationSync);
        auto& tf = *panel.meter.transferFunction;
        // Ends with the first saved trace, at the earliest in round 61, or gives up after 400
        // rounds.
        for (int i = 0; i < 400 && panel.savedTraces.size() < 1; ++i)
        {
            // The counter is read before pumping; read afterwards, it could already include the
            // new frame and the wait would run to its limit.
            const auto before = tf.framesAnalysed.load();
            car.device().pump (6);
            for (int wait = 0; wait < 4000 && tf.framesAnalysed.load() == before; ++wait)
                juce::Thread::sleep (1);
            panel.timerCallback();
            if (! panel.curves.magnitudeDb.empty() && i > 60)
                panel.saveTrace();
        }
        // The live curves move on after the save, so they can differ from the stored trace.
        for (int i = 0; i < 60; ++i)
        {
            car.device().pump (6);
            panel.timerCallback();
        }
        EXPECT_FALSE (panel.curves.impulse.empty());
        // Comes after the check that an impulse exists.
        panel.toggleDelayReference();
        shoot (panel, "soundmeter", [] (juce::Component& c) { return static_cast<SoundMeterPanel&> (c).panes[0]->getBounds(); });
        panel.stopActivity();
    }
    {
        SpectrogramPanel panel (car.engine);
        panel.setVisible (true);
        panel.togglePinkNoise();
        for (int i = 0; i < 300; ++i)
        {
            car.device().pump (5);
            if (i == 150)
                car.engine.stopOutput();   // the noise stops halfway: the image shows the change
            panel.timerCallback();
        }
        shoot (panel, "spectrogram", [] (juce::Component& c)
               { return SpectrogramPanel::imageArea (c.getLocalBounds()); });
        panel.stopActivity();
    }
}
