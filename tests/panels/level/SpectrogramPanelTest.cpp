#include "panels/level/SpectrogramPanel.h"

#include "engine/AudioEngine.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
    constexpr double binHz = 48000.0 / 16384.0;
    constexpr int newest = SpectrogramPanel::imageWidth - 1;
}

using SpectrogramPanelTest = WidgetTest;

TEST_F (SpectrogramPanelTest, HeatColoursAtTheirStops)
{
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (SpectrogramPanel::heatColour (k / 4.0f), Theme::heatStops[k]) << k;
    EXPECT_EQ (SpectrogramPanel::heatColour (-0.3f), Theme::heatStops[0]);
    EXPECT_EQ (SpectrogramPanel::heatColour (std::nanf ("")), Theme::heatStops[0]);
    EXPECT_EQ (SpectrogramPanel::heatColour (7.0f), Theme::heatStops[4]);
    EXPECT_EQ (SpectrogramPanel::heatColour (0.125f), Theme::heatStops[0].interpolatedWith (Theme::heatStops[1], 0.5f));

    EXPECT_NEAR (SpectrogramPanel::rowFrequency (0), 20000.0, 1e-6);
    EXPECT_NEAR (SpectrogramPanel::rowFrequency (199), 20.0, 1e-9);
}

// One column per step, scrolling left; the ceiling jumps up to a louder maximum and
// sinks 0.05 dB a step, never below -120 dB.
TEST_F (SpectrogramPanelTest, ColumnsAndTheAutomaticCeiling)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);
    EXPECT_EQ (panel.ceilingDb, -60.0f);
    EXPECT_EQ (panel.image.getPixelAt (newest, 0), Theme::spectrogramEmpty);

    // A loud bin near 1 kHz: the ceiling jumps to it and its row is drawn in the top colour.
    std::vector<float> spectrum (8193, -100.0f);
    const int row1k = 66;   // 20 · 1000^(133/199) = 1012 Hz
    const int bin1k = (int) std::lround (SpectrogramPanel::rowFrequency (row1k) / binHz);
    spectrum[(size_t) bin1k] = -10.0f;
    panel.addColumn (spectrum, binHz);
    EXPECT_EQ (panel.ceilingDb, -10.0f);
    EXPECT_EQ (panel.image.getPixelAt (newest, row1k), Theme::heatStops[4]);
    EXPECT_EQ (panel.image.getPixelAt (newest, 0), Theme::heatStops[0]) << "90 dB under the ceiling";

    // Quieter steps: the ceiling sinks 1 dB a second and the column moves left.
    std::fill (spectrum.begin(), spectrum.end(), -100.0f);
    for (int i = 0; i < 20; ++i)
        panel.addColumn (spectrum, binHz);
    EXPECT_NEAR (panel.ceilingDb, -11.0f, 1e-4f);
    EXPECT_EQ (panel.image.getPixelAt (newest - 20, row1k), Theme::heatStops[4]);
    EXPECT_EQ (panel.image.getPixelAt (newest - 21, row1k), Theme::spectrogramEmpty);

    // Everything under -120 dB: the ceiling still sinks, but stops at -120.
    panel.ceilingDb = -119.98f;
    std::fill (spectrum.begin(), spectrum.end(), -150.0f);
    panel.addColumn (spectrum, binHz);
    EXPECT_EQ (panel.ceilingDb, -120.0f);

    panel.clearImage();
    EXPECT_EQ (panel.ceilingDb, -60.0f);
    EXPECT_EQ (panel.image.getPixelAt (newest - 20, row1k), Theme::spectrogramEmpty);
}

TEST_F (SpectrogramPanelTest, StartStopAndThePinkNoise)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("'시작'을 누르면 마이크 소리를 그립니다"));
    EXPECT_FALSE (panel.stopButton.isEnabled());

    panel.start();
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("실행 중"));
    EXPECT_FALSE (panel.startButton.isEnabled());

    // Without a device nothing moves, and nothing fails.
    panel.timerCallback();
    EXPECT_EQ (panel.image.getPixelAt (newest, 0), Theme::spectrogramEmpty);

    panel.togglePinkNoise();
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_EQ (panel.pinkButton.getButtonText(), utf8 ("핑크노이즈 정지"));

    // Leaving the panel stops both.
    panel.stopActivity();
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_FALSE (panel.pinkNoiseOn);
    EXPECT_EQ (panel.pinkButton.getButtonText(), utf8 ("핑크노이즈 재생"));
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("정지됨"));
}
