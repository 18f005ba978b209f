/*
 * Drives each stereo-image panel into a state worth looking at and writes one picture per window
 * size. The imaging and centre panels are measured first by the same loop, which pumps the
 * simulated device while a pass records and otherwise calls the timer by hand; the dash panel only
 * needs a selected point. Validity is asserted before drawing, so a failed measurement stops the
 * test instead of leaving pictures of empty panels.
 */
#include "ui/WidgetTestSupport.h"

#include "ImageOnCar.h"
#include "panels/image/ChannelCenterPanel.h"
#include "panels/image/DashPositionPanel.h"
#include "panels/image/ImagingPanel.h"
#include "ui/Theme.h"

using ImagePanelsGallery = WidgetTest;

// The three stereo-image panels after measurements on the simulated car, at the panel size
// of a 1440 x 900 window and of the smallest window, written to build/gallery for a look by
// eye (imaging-*.png, channelcenter-*.png, dashpos-*.png).
TEST_F (ImagePanelsGallery, PanelsAfterAMeasurement)
{
    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };
    auto scenario = ImageOnCar::pair (0.2, -2.0, 2);
    scenario.speakers[4].connected = true;
    scenario.speakers[4].driverType = 4;
    ImageOnCar car (scenario);

    {
        ImagingPanel panel (car.engine);
        panel.durationBox.setSelectedId (2, juce::dontSendNotification);
        panel.startMeasurement();
        // The cast to void gives both branches of the conditional the same type; the round limit
        // ends a measurement that never returns to Idle.
        for (int round = 0; round < 100000 && panel.phase != ImagingPanel::Idle; ++round)
            panel.recording.load() ? (void) car.device().pump (8) : panel.timerCallback();
        ASSERT_TRUE (panel.left.valid && panel.right.valid);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            // The graph's place depends on the panel size, so it is read again after each setSize,
            // before the pointer is put at its centre.
            const auto graph = panel.computeLayout().graph;
            panel.hover = true;
            panel.mousePosition = graph.toFloat().getCentre();
            const auto image = snapshot (panel);
            EXPECT_TRUE (writeGalleryImage (image, "imaging-" + juce::String (w) + ".png"));
            EXPECT_GT (ink (image, graph, Theme::plotFill), 1000) << w;
        }
    }

    {
        auto pair = ImageOnCar::pair (0.1, -1.0);
        pair.speakers[4].connected = true;
        pair.speakers[4].distanceMetres = 1.3;
        ImageOnCar centreCar (pair);
        ChannelCenterPanel panel (centreCar.engine);
        const auto run = [&]
        {
            for (int round = 0; round < 100000 && panel.phase != 0; ++round)
                panel.recording.load() ? (void) centreCar.device().pump (8) : panel.timerCallback();
        };
        // The rows come before the blend, which does not start without a measured row to build on.
        panel.startRow (2);
        run();
        panel.startRow (0);
        run();
        panel.subList.toggle (4)->setToggleState (true, juce::dontSendNotification);
        panel.startSubBlend();
        run();
        // Set by hand, so that the picture also shows a row in the middle of its measurement.
        panel.rowStatus[1] = juce::String::fromUTF8 ("전환 중...");
        ASSERT_TRUE (panel.blendResult.valid);
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            // The holder is drawn at its full content height instead of the panel, so the picture
            // is not cut to the window's height.
            panel.holder.setSize (panel.holder.getWidth(), ChannelCenterPanel::contentHeight);
            EXPECT_TRUE (writeGalleryImage (snapshot (panel.holder), "channelcenter-" + juce::String (w) + ".png"));
        }
    }

    {
        DashPositionPanel panel (car.engine);
        panel.selectedPoint = 1;
        for (const auto& [w, h] : sizes)
        {
            panel.setSize (w, h);
            EXPECT_TRUE (writeGalleryImage (snapshot (panel), "dashpos-" + juce::String (w) + ".png"));
        }
    }
}
