#include "panels/level/PinkNoisePanel.h"

#include "engine/AudioEngine.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
    std::vector<float> frame (float v) { return std::vector<float> (16, v); }
}

using PinkNoisePanelTest = WidgetTest;

// The average is the mean power of the held frames: a frame's band levels are its level
// plus the same band widths, so the average stands above the newest frame by the power mean
// of the frame levels less the newest one.
TEST_F (PinkNoisePanelTest, FrameAveragesFollowTheChoice)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    EXPECT_EQ (panel.averagingBox.getSelectedId(), 2);

    const auto aboveNewest = [&] { return panel.average[10] - panel.lastLive[10]; };
    const auto expected = [] (std::initializer_list<float> held, float newest)
    {
        double power = 0.0;
        for (float v : held)
            power += std::pow (10.0, v / 10.0) / (double) held.size();
        return (float) (10.0 * std::log10 (power)) - newest;
    };

    // Fewer frames than chosen right after a start; then the last three.
    panel.takeFrame (frame (-10.0f));
    EXPECT_NEAR (aboveNewest(), 0.0f, 1e-4f);
    panel.takeFrame (frame (-20.0f));
    EXPECT_NEAR (aboveNewest(), expected ({ -10.0f, -20.0f }, -20.0f), 1e-3f);
    panel.averagingBox.setSelectedId (4, juce::dontSendNotification);
    for (float v : { -30.0f, -40.0f, -50.0f })
        panel.takeFrame (frame (v));
    EXPECT_NEAR (aboveNewest(), expected ({ -10.0f, -20.0f, -30.0f, -40.0f, -50.0f }, -50.0f), 1e-3f);   // all five
    panel.averagingBox.setSelectedId (2, juce::dontSendNotification);
    panel.takeFrame (frame (-60.0f));
    EXPECT_NEAR (aboveNewest(), expected ({ -40.0f, -50.0f, -60.0f }, -60.0f), 1e-3f);   // the last three at once

    // "즉시" shows the frame and empties the store, so the average starts again.
    panel.averagingBox.setSelectedId (1, juce::dontSendNotification);
    panel.takeFrame (frame (-5.0f));
    EXPECT_EQ (panel.average, panel.lastLive);
    EXPECT_EQ (panel.frames.size(), 0);
    panel.averagingBox.setSelectedId (3, juce::dontSendNotification);
    panel.takeFrame (frame (-7.0f));
    EXPECT_NEAR (aboveNewest(), 0.0f, 1e-4f);

    EXPECT_EQ (panel.frameCount, 8);
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("측정 중... (8 프레임)"));
    EXPECT_EQ (panel.display->curves[0].name, utf8 ("실시간").toStdString());
    EXPECT_EQ (panel.display->curves[1].name, utf8 ("평균").toStdString());
}

// The noise this panel plays, falling 3 dB per octave bin by bin, is shown as third-octave
// band power: flat within 0.2 dB from 31.5 Hz to 16 kHz.
TEST_F (PinkNoisePanelTest, PinkSpectrumIsShownFlat)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    const double binHz = 48000.0 / 16384.0;
    std::vector<float> pink (8193, 0.0f);
    for (size_t k = 1; k < pink.size(); ++k)
        pink[k] = (float) (-50.0 - 10.0 * std::log10 ((double) k * binHz / 1000.0));
    panel.takeFrame (pink);

    const auto at = [&] (double hz) { return panel.lastLive[(size_t) std::lround (hz / binHz)]; };
    for (int i = -15; i <= 12; ++i)
        EXPECT_NEAR (at (1000.0 * std::pow (10.0, i / 10.0)), at (1000.0), 0.2) << i;
    EXPECT_EQ (panel.display->curves[0].values, panel.lastLive);
    EXPECT_TRUE (panel.display->showLegend);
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
        EXPECT_EQ (curve.values, panel.lastLive);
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
