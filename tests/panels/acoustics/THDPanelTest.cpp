#include "ui/WidgetTestSupport.h"

#include "PanelOnCar.h"
#include "panels/acoustics/THDPanel.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    constexpr double fs = 48000.0;
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** Half a second of a tone with the given harmonic amplitudes (harmonic → amplitude re 1). */
    std::vector<float> tone (double f, std::initializer_list<std::pair<int, double>> harmonics, double amplitude = 0.25)
    {
        std::vector<float> x (24000);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / fs;
            double v = std::sin (2.0 * juce::MathConstants<double>::pi * f * t);
            for (const auto& [k, a] : harmonics)
                v += a * std::sin (2.0 * juce::MathConstants<double>::pi * k * f * t + 0.3 * k);
            x[i] = (float) (amplitude * v);
        }
        return x;
    }
}

// Known harmonics of a synthetic tone, read bar by bar and as the total.
TEST (ThdMeasurement, ReadsKnownHarmonicsOfATone)
{
    const auto a = ThdMeasurement::analyseThd (tone (1000.0, { { 2, 0.01 }, { 3, 0.003 }, { 7, 0.002 } }), 1000.0, fs);
    ASSERT_TRUE (a.measured());
    ASSERT_EQ (a.bars.size(), 9u);
    for (int k = 2; k <= 10; ++k)
    {
        const auto& bar = a.bars[(size_t) k - 2];
        EXPECT_EQ (bar.order, k);
        EXPECT_FLOAT_EQ (bar.freqHz, 1000.0f * (float) k);
        const double expected = k == 2 ? 1.0 : k == 3 ? 0.3 : k == 7 ? 0.2 : 0.0;
        EXPECT_NEAR (bar.percent, expected, 0.01) << "H" << k;
    }
    EXPECT_NEAR (a.totalPct, std::sqrt (1.0 + 0.09 + 0.04), 0.1 * 0.1);
    EXPECT_NEAR (a.bars[0].levelDb, -40.0f, 0.1f);
    EXPECT_EQ (ThdMeasurement::resultText (a, false),
               "THD = " + juce::String (a.totalPct, 3) + "%  |  " + juce::String (20.0 * std::log10 (a.totalPct / 100.0), 1) + " dB");
}

// How many harmonics stay below the Nyquist frequency; none left is "cannot be measured".
TEST (ThdMeasurement, HarmonicsEndAtNyquist)
{
    const struct { double f; size_t bars; } cases[] { { 1000.0, 9 }, { 5000.0, 3 }, { 12000.0, 1 }, { 12001.0, 0 } };
    for (const auto& c : cases)
    {
        const auto a = ThdMeasurement::analyseThd (tone (c.f, {}), c.f, fs);
        EXPECT_EQ (a.bars.size(), c.bars) << c.f;
        EXPECT_EQ (a.measured(), c.bars > 0) << c.f;
    }
    const auto above = ThdMeasurement::analyseThd (tone (12001.0, {}), 12001.0, fs);
    EXPECT_EQ (above.status, ThdMeasurement::Status::noComponent);
    EXPECT_TRUE (ThdMeasurement::resultText (above, false).startsWith (korean ("THD 측정 불가")));
}

// A silent or noise-only microphone is not "0.000 %": it cannot be measured.
TEST (ThdMeasurement, NoSignalCannotBeMeasured)
{
    juce::Random random (3);
    std::vector<float> noise (24000);
    for (auto& v : noise)
        v = 0.01f * (random.nextFloat() - 0.5f);

    for (const auto& samples : { std::vector<float> (24000, 0.0f), noise })
    {
        const auto thd = ThdMeasurement::analyseThd (samples, 1000.0, fs);
        const auto imd = ThdMeasurement::analyseImd (samples, 1000.0, 60.0, fs);
        EXPECT_EQ (thd.status, ThdMeasurement::Status::toneBelowNoise);
        EXPECT_EQ (imd.status, ThdMeasurement::Status::toneBelowNoise);
        EXPECT_TRUE (thd.bars.empty());
        EXPECT_FALSE (ThdMeasurement::resultText (thd, false).contains ("0.000%"));
        EXPECT_TRUE (ThdMeasurement::resultText (imd, true).startsWith (korean ("IMD 측정 불가")));
    }
}

// SMPTE sidebands: both sides combined while the lower one lies above 20 Hz, always four
// bars labelled with the upper sideband.
TEST (ThdMeasurement, ImdSidebands)
{
    const double fh = 1000.0, fl = 300.0;
    std::vector<float> x (24000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / fs, w = 2.0 * juce::MathConstants<double>::pi;
        x[i] = (float) (0.05 * std::sin (w * fh * t) + 0.2 * std::sin (w * fl * t)
                        + 0.001 * (std::sin (w * (fh - fl) * t) + std::sin (w * (fh + fl) * t))   // order 1: 2 % each side
                        + 0.0005 * std::sin (w * (fh + 4 * fl) * t) + 0.0005 * std::sin (w * 50.0 * t));
    }
    const auto a = ThdMeasurement::analyseImd (x, fh, fl, fs);
    ASSERT_TRUE (a.measured());
    ASSERT_EQ (a.bars.size(), 4u);
    const float upper[] { 1300.0f, 1600.0f, 1900.0f, 2200.0f };
    const double expected[] { 2.0 * std::sqrt (2.0), 0.0, 0.0, 1.0 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (a.bars[(size_t) k].order, k + 1);
        EXPECT_FLOAT_EQ (a.bars[(size_t) k].freqHz, upper[k]);
        EXPECT_NEAR (a.bars[(size_t) k].percent, expected[k], 0.02) << "IM" << k + 1;
    }
    EXPECT_NEAR (a.totalPct, std::sqrt (8.0 + 1.0), 0.03);
    EXPECT_TRUE (ThdMeasurement::resultText (a, true).startsWith ("IMD(SMPTE) = "));
}

TEST (ThdMeasurement, LevelsAndGenerator)
{
    const struct { int id; float level; } levels[] { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.25f }, { 3, 0.125f }, { 4, 0.063f }, { 9, 0.063f } };
    for (const auto& l : levels)
        EXPECT_FLOAT_EQ (ThdMeasurement::levelForId (l.id), l.level) << l.id;

    float peak = 0.0f;
    for (int i = 0; i < 2000; ++i)
        peak = std::max (peak, std::abs (ThdMeasurement::generatorSample (true, 0.0031f * (float) i, 0.0017f * (float) i * 7.0f, 0.5f)));
    EXPECT_LE (peak, 0.5f);
    EXPECT_GT (peak, 0.45f);
}

// The whole panel on the simulated car: a driver y = x + a2·x² + a3·x³ at amplitude A has
// H2 = a2·A²/2 and H3 = a3·A³/4 against a fundamental of A + 3/4·a3·A³; with two tones
// (A_L = 4·A_H) the order-1 sidebands are a2·A_H·A_L each and order 2 are 3/4·a3·A_H·A_L²,
// against a carrier of A_H·(1 + 3/4·a3·A_H² + 3/2·a3·A_L²).
TEST (THDPanel, MeasuresTheSimulatedDriversDistortion)
{
    constexpr double a2 = 0.08, a3 = 0.16;
    CarForPanel car (nonlinearSpeaker (a2, a3));
    THDPanel panel (car.engine);

    panel.startButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.running);
    EXPECT_TRUE (panel.startButton.getToggleState());
    EXPECT_EQ (panel.startButton.getButtonText(), korean ("중지"));

    panel.timerCallback();                        // nothing captured yet: the display keeps its state
    EXPECT_TRUE (panel.display.bars.empty());

    car.run (0.6);
    panel.timerCallback();
    const double A = 0.25, fundamental = A + 0.75 * a3 * A * A * A;
    const double h2 = 100.0 * a2 * A * A / 2.0 / fundamental, h3 = 100.0 * a3 * A * A * A / 4.0 / fundamental;
    ASSERT_EQ (panel.display.bars.size(), 9u);
    EXPECT_NEAR (panel.display.bars[0].percent, h2, 0.1);
    EXPECT_NEAR (panel.display.bars[1].percent, h3, 0.1);
    EXPECT_NEAR (panel.display.totalPct, std::hypot (h2, h3), 0.1);
    EXPECT_TRUE (panel.resultLabel.getText().startsWith ("THD = "));

    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (panel.display.bars.empty());
    panel.lowToneSlider.setValue (300.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.lowToneLabel.getText(), "300 Hz");
    car.run (0.6);
    panel.timerCallback();
    const double aH = 0.05, aL = 0.2, carrier = aH * (1.0 + 0.75 * a3 * aH * aH + 1.5 * a3 * aL * aL);
    ASSERT_EQ (panel.display.bars.size(), 4u);
    EXPECT_EQ (panel.display.prefix, "IM");
    EXPECT_NEAR (panel.display.bars[0].percent, 100.0 * std::sqrt (2.0) * a2 * aH * aL / carrier, 0.1);
    EXPECT_NEAR (panel.display.bars[1].percent, 100.0 * std::sqrt (2.0) * 0.75 * a3 * aH * aL * aL / carrier, 0.1);
    EXPECT_LT (panel.display.bars[2].percent, 0.05f);

    panel.startButton.triggerClick();
    MessagePump::flush();
    EXPECT_FALSE (panel.running);
    EXPECT_EQ (panel.startButton.getButtonText(), korean ("시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
    EXPECT_EQ (panel.display.bars.size(), 4u);    // the last result stays
}

// With no microphone the run ends 2 s after the capture should have filled, with a message.
TEST (THDPanel, NoInputEndsTheRun)
{
    CarForPanel car (nonlinearSpeaker (0.0, 0.0));
    car.withoutInputs();
    THDPanel panel (car.engine);
    // A busy machine may take a while over the run: that time must not count as the silence.
    const double beforeStart = juce::Time::getMillisecondCounterHiRes();
    panel.start();
    car.run (1.0);
    panel.checkForStall (beforeStart + 2000.0);
    EXPECT_TRUE (panel.running);
    panel.checkForStall (juce::Time::getMillisecondCounterHiRes() + 3000.0);
    EXPECT_FALSE (panel.running);
    EXPECT_EQ (panel.resultLabel.getText(), korean ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요."));
}

using THDBarDisplayTest = WidgetTest;

TEST_F (THDBarDisplayTest, BarHeightsAndEmptyText)
{
    EXPECT_FLOAT_EQ (THDBarDisplay::barHeight (0.0f, 100.0f), 85.0f);
    EXPECT_FLOAT_EQ (THDBarDisplay::barHeight (12.0f, 100.0f), 85.0f);
    EXPECT_FLOAT_EQ (THDBarDisplay::barHeight (-40.0f, 100.0f), 42.5f);
    EXPECT_FLOAT_EQ (THDBarDisplay::barHeight (-100.0f, 100.0f), 2.0f);

    THDBarDisplay display;
    display.setSize (400, 200);
    const auto empty = snapshot (display);
    std::vector<THDBarDisplay::Bar> bars;
    for (int k = 2; k <= 10; ++k)
        bars.push_back ({ k, 1000.0f * (float) k, 0.01f, -40.0f, 1.0f });
    display.setResult (bars, 3.0f, "THD", "H");
    const auto drawn = snapshot (display);
    // Each of the nine bars in its own colour, at the foot of its slot.
    for (int m = 0; m < 9; ++m)
    {
        const int x = (int) (8.0f + 384.0f * (float) (m + 1) / 10.0f);
        EXPECT_EQ (drawn.getPixelAt (x, 200 - 8 - 16 - 3).getARGB(), Theme::componentBars[m].getARGB()) << m;
        EXPECT_EQ (empty.getPixelAt (x, 200 - 8 - 16 - 3).getARGB(), Theme::plotFill.getARGB()) << m;
    }
}
