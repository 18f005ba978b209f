#include "panels/level/PinkNoisePanel.h"

#include "engine/AudioEngine.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
    std::vector<float> frame (float v) { return std::vector<float> (16, v); }
}

using PinkNoisePanelTest = WidgetTest;

TEST_F (PinkNoisePanelTest, FrameAveragesFollowTheChoice)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    EXPECT_EQ (panel.averagingBox.getSelectedId(), 2);

    // Fewer frames than chosen right after a start; then the last three.
    panel.takeFrame (frame (-10.0f));
    EXPECT_EQ (panel.average, frame (-10.0f));
    panel.takeFrame (frame (-20.0f));
    EXPECT_EQ (panel.average, frame (-15.0f));
    panel.averagingBox.setSelectedId (4, juce::dontSendNotification);
    for (float v : { -30.0f, -40.0f, -50.0f })
        panel.takeFrame (frame (v));
    EXPECT_EQ (panel.average, frame (-30.0f));   // all five of them
    panel.averagingBox.setSelectedId (2, juce::dontSendNotification);
    panel.takeFrame (frame (-60.0f));
    EXPECT_EQ (panel.average, frame (-50.0f));   // shortened to the last three at once

    // "즉시" shows the frame and empties the store, so the average starts again.
    panel.averagingBox.setSelectedId (1, juce::dontSendNotification);
    panel.takeFrame (frame (-5.0f));
    EXPECT_EQ (panel.average, frame (-5.0f));
    EXPECT_EQ (panel.frames.size(), 0);
    panel.averagingBox.setSelectedId (3, juce::dontSendNotification);
    panel.takeFrame (frame (-7.0f));
    EXPECT_EQ (panel.average, frame (-7.0f));

    EXPECT_EQ (panel.frameCount, 8);
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("측정 중... (8 프레임)"));
    EXPECT_EQ (panel.display->curves[0].name, utf8 ("실시간").toStdString());
    EXPECT_EQ (panel.display->curves[1].name, utf8 ("평균").toStdString());
}

TEST_F (PinkNoisePanelTest, SnapshotsTakeTurnsInFourSlotsAndKeepTheirNumbers)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    panel.takeSnapshot();
    EXPECT_TRUE (panel.snapshots.empty()) << "nothing measured yet";

    for (int n = 1; n <= 6; ++n)
    {
        panel.takeFrame (frame ((float) -n));
        panel.takeSnapshot();
        const auto& curve = panel.display->curves[(size_t) PinkNoisePanel::snapshotSlot (n)];
        EXPECT_EQ (curve.name, (utf8 ("스냅 ") + juce::String (n)).toStdString());
        EXPECT_EQ (curve.colour, Theme::snapshotTraces[(n - 1) % 5].getARGB());
        EXPECT_EQ (curve.values, frame ((float) -n));
        EXPECT_EQ (panel.statusLabel.getText(), utf8 ("스냅샷 ") + juce::String (n) + utf8 (" 저장됨"));
    }
    EXPECT_EQ (panel.snapshots.size(), 6u);
    EXPECT_EQ (PinkNoisePanel::snapshotSlot (1), 2);
    EXPECT_EQ (PinkNoisePanel::snapshotSlot (4), 5);
    EXPECT_EQ (PinkNoisePanel::snapshotSlot (5), 2);   // the fifth replaces the first on the chart
}

TEST_F (PinkNoisePanelTest, VolumeStopAndTheNoiseOnEveryOutput)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    EXPECT_EQ (panel.volumeSlider.getValue(), 32.0);
    EXPECT_NEAR (panel.gain.load(), 0.1024f, 1e-6f);
    panel.volumeSlider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (panel.gain.load(), 0.0025f, 1e-7f);
    panel.volumeSlider.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.gain.load(), 1.0f);

    std::vector<float> a (256, 9.0f), b (256, 9.0f);
    float* outs[] { nullptr, a.data(), b.data() };
    panel.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 3, 256, {});
    EXPECT_EQ (a, b);
    EXPECT_NE (a[100], 9.0f);

    panel.start();
    for (int i = 0; i < 30; ++i)
        panel.takeFrame (frame (-20.0f));
    panel.stopActivity();
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("정지  (30 프레임)"));
    EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("시작"));
    panel.start();
    EXPECT_EQ (panel.frameCount, 0);
    EXPECT_TRUE (panel.average.empty());
    panel.stopActivity();
}
