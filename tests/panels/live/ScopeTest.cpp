#include "ui/WidgetTestSupport.h"

#include "support/EngineOnCar.h"
#include "panels/live/OscilloscopePanel.h"
#include "panels/live/ScopeGenerator.h"
#include "panels/live/ScopeTrigger.h"

#include <cmath>

namespace
{
    constexpr double fs = 48000.0;

    std::vector<float> render (ScopeGenerator& g, int n)
    {
        std::vector<float> out ((size_t) n);
        g.render (out.data(), n, fs);
        return out;
    }

    /** Times (in samples, linearly interpolated) at which x rises through 0. */
    std::vector<double> risingZeros (const std::vector<float>& x)
    {
        std::vector<double> t;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                t.push_back ((double) i - 1.0 + x[i - 1] / (x[i - 1] - x[i]));
        return t;
    }

    /** Runs the panel's callback as a device would, with no input channels. */
    void runCallback (OscilloscopePanel& panel, int blocks, int blockSize, int outputs = 2)
    {
        std::vector<std::vector<float>> out ((size_t) outputs, std::vector<float> ((size_t) blockSize, 1.0f));
        std::vector<float*> pointers;
        for (auto& o : out)
            pointers.push_back (o.data());
        for (int b = 0; b < blocks; ++b)
            panel.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), outputs, blockSize, {});
    }
}

TEST (ScopeTrigger, FindsTheNewestRisingCrossingThatLeavesAFullWindow)
{
    const struct { std::vector<float> ch1; int window; float level; int start; } cases[] {
        { { -1, 1, -1, 1, -1, 1, -1, -1 }, 4, 0.0f, 3 },   // newest crossing with a full window after it
        { { -1, 1, -1, 1, -1, 1, -1, -1 }, 2, 0.0f, 5 },
        { { -1, 0, 0, 0, 0, 0, 0 }, 3, 0.0f, 1 },          // equal to the level counts as crossed
        { { 1, -1, -1, -1, -1, -1, -1 }, 3, 0.0f, 4 },     // no crossing: the newest window
        { { 0.5f, 0.2f, 0.9f, 0.1f, 0.3f }, 2, 0.8f, 2 },
        { { 2, 2, 2, 2, 2 }, 2, 5.0f, 3 },                 // level outside the signal
        { { -1, 1, 1, 1 }, 3, 0.0f, 0 },                   // at most one sample to spare
        { { 1, 1 }, 5, 0.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScopeTrigger::findTrigger (c.ch1, c.window, c.level), c.start) << c.window << " " << c.level;

    // A crossing whose previous sample lies before the copy is not found.
    EXPECT_EQ (ScopeTrigger::findTrigger ({ 1, -1, -1, -1, -1 }, 2, 0.0f), 3);

    EXPECT_EQ (ScopeTrigger::windowLength (10.0f, fs), 4800);
    EXPECT_EQ (ScopeTrigger::windowLength (0.1f, fs), 48);
    EXPECT_EQ (ScopeTrigger::readout ({ 0.5f, -0.5f }, 10.0f), "CH1: Vpp=1.000  RMS=0.500  10.0ms/div");
}

TEST (ScopeGenerator, WaveformsStartAndRepeatAsDrawn)
{
    // 1 kHz at 48 kHz: 48 samples a period, the output at half the drawn value.
    const struct { int waveform; float first; float atHalfPeriod; } starts[] {
        { ScopeGenerator::sine, 0.0f, 0.0f },
        { ScopeGenerator::square, 0.5f, NAN },   // its edge falls within a sample of 24: below
        { ScopeGenerator::triangle, 0.5f, -0.5f },
        { ScopeGenerator::rampDown, 0.5f, 0.0f },
        { ScopeGenerator::rampUp, -0.5f, 0.0f },
    };
    for (const auto& s : starts)
    {
        ScopeGenerator g;
        g.waveform = s.waveform;
        const auto x = render (g, 4800);
        EXPECT_NEAR (x[0], s.first, 1e-6f) << s.waveform;
        if (! std::isnan (s.atHalfPeriod))
        {
            EXPECT_NEAR (x[24], s.atHalfPeriod, 0.03f) << s.waveform;
        }
        for (size_t i = 0; i + 48 < x.size(); i += 97)
            EXPECT_NEAR (x[i], x[i + 48], 0.03f) << s.waveform << " " << i;
    }

    ScopeGenerator sine;
    const auto x = render (sine, 4800);
    for (int k = 0; k < 48; ++k)
        EXPECT_NEAR (x[(size_t) k], 0.5 * std::sin (2.0 * M_PI * k / 48.0), 1e-5) << k;
    EXPECT_EQ (risingZeros (x).size(), 99u);   // crossings at 48, 96, ... 4752

    // The square holds each half period for about 24 samples.
    ScopeGenerator square;
    square.waveform = ScopeGenerator::square;
    const auto sq = render (square, 4800);
    int run = 1;
    for (size_t i = 1; i < sq.size(); ++i)
    {
        if (sq[i] != sq[i - 1])
        {
            EXPECT_NEAR (run, 24, 1) << i;
            run = 0;
        }
        ++run;
    }

    // The synthetic shapes stay within their drawn ranges (half of them at the output).
    const struct { int waveform; float lo, hi; } ranges[] {
        { ScopeGenerator::mountain, -0.75f, 0.75f }, { ScopeGenerator::sea, -1.0f, 1.25f },
        { ScopeGenerator::volcano, -1.11f, 0.43f }, { ScopeGenerator::whiteNoise, -1.0f, 1.0f },
    };
    for (const auto& r : ranges)
    {
        ScopeGenerator g;
        g.waveform = r.waveform;
        const auto y = render (g, 9600);
        const auto [lo, hi] = std::minmax_element (y.begin(), y.end());
        EXPECT_GE (*lo, 0.5f * r.lo - 0.01f) << r.waveform;
        EXPECT_LE (*hi, 0.5f * r.hi + 0.01f) << r.waveform;
        EXPECT_GT (*hi - *lo, 0.25f * (r.hi - r.lo)) << r.waveform;
    }
    EXPECT_EQ (ScopeGenerator::shape (42, 1.0f), 0.0f);
}

TEST (ScopeGenerator, VibratoSwingsHalfAPercentFiveTimesASecond)
{
    ScopeGenerator g;
    g.vibrato = true;
    const auto zeros = risingZeros (render (g, 48000));
    float lo = 1e9f, hi = 0.0f;
    int swings = 0;
    bool high = false;
    for (size_t i = 1; i < zeros.size(); ++i)
    {
        const float f = (float) (fs / (zeros[i] - zeros[i - 1]));
        lo = std::min (lo, f);
        hi = std::max (hi, f);
        if (! high && f > 1003.0f)
        {
            high = true;
            ++swings;
        }
        else if (high && f < 997.0f)
        {
            high = false;
        }
    }
    EXPECT_NEAR (lo, 995.0f, 0.5f);
    EXPECT_NEAR (hi, 1005.0f, 0.5f);
    EXPECT_NEAR (swings, 5, 1);
}

class OscilloscopePanelTest : public WidgetTest
{
protected:
    EngineOnCar car { SimulatedCarScenario::anechoic() };
    OscilloscopePanel panel { car.engine };
};

TEST_F (OscilloscopePanelTest, GeneratedSineReadsOneVoltPeakToPeak)
{
    // No input channels: both scope channels record the generator, so CH1 - CH2 is 0.
    panel.prepareCapture (fs, 64);
    panel.generatorButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.generatorOn.load());
    EXPECT_EQ (panel.generatorButton.getButtonText(), juce::String::fromUTF8 ("발생기: 켬"));
    panel.mathButton.triggerClick();
    MessagePump::flush();
    panel.timeBaseBox.setSelectedId (3, juce::sendNotificationSync);   // 1 ms/div: ten periods

    // Device blocks longer than the generator block are rendered in pieces.
    runCallback (panel, 4, 3000);
    std::vector<float> recorded;
    panel.ch1Ring.copyTo (recorded);
    ASSERT_EQ (recorded.size(), 12000u);
    EXPECT_EQ (risingZeros (recorded).size(), 249u);

    panel.timerCallback();
    ASSERT_EQ (panel.lastCh1.size(), 480u);
    EXPECT_NEAR (panel.lastCh1[0], 0.0f, 0.07f);   // starts on the rising crossing
    EXPECT_GT (panel.lastCh1[1], panel.lastCh1[0]);
    EXPECT_EQ (panel.infoLabel.getText(), "CH1: Vpp=1.000  RMS=0.354  1.0ms/div");
    ASSERT_EQ (panel.display->mathHistory.size(), 1u);
    for (float v : panel.display->mathHistory.back())
        ASSERT_EQ (v, 0.0f);
}

TEST_F (OscilloscopePanelTest, SingleFreezesUntilReArmed)
{
    panel.prepareCapture (fs, 64);
    panel.generatorOn = true;
    panel.triggerModeBox.setSelectedId (3, juce::sendNotificationSync);
    runCallback (panel, 100, 64);
    panel.timerCallback();
    const auto frozen = panel.lastCh1;
    ASSERT_FALSE (frozen.empty());
    runCallback (panel, 10, 64);
    panel.timerCallback();
    EXPECT_EQ (panel.display->ch1History.size(), 1u);
    panel.triggerModeBox.setSelectedId (1, juce::sendNotificationSync);
    panel.triggerModeBox.setSelectedId (3, juce::sendNotificationSync);
    panel.timerCallback();
    EXPECT_EQ (panel.display->ch1History.size(), 2u);
}

TEST_F (OscilloscopePanelTest, StartAndStopOnTheCar)
{
    // Leaving an idle panel touches nothing.
    panel.stopActivity();
    EXPECT_FALSE (panel.callbackRegistered);

    panel.generatorButton.triggerClick();
    panel.startButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.callbackRegistered);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.startButton.getButtonText(), juce::String::fromUTF8 ("중지"));

    // Input 2 of the car is the loopback of output 1: the generator's sine.
    car.device().pump (20);
    panel.timerCallback();
    ASSERT_FALSE (panel.lastCh2.empty());
    const auto [lo, hi] = std::minmax_element (panel.lastCh2.begin(), panel.lastCh2.end());
    EXPECT_NEAR (*hi - *lo, 1.0f, 0.01f);

    // Stop also switches the generator off and empties the display, not the last windows.
    panel.startButton.triggerClick();
    MessagePump::flush();
    EXPECT_FALSE (panel.generatorOn.load());
    EXPECT_FALSE (panel.callbackRegistered);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_FALSE (panel.generatorButton.getToggleState());
    EXPECT_EQ (panel.generatorButton.getButtonText(), juce::String::fromUTF8 ("발생기: 끔"));
    EXPECT_EQ (panel.startButton.getButtonText(), juce::String::fromUTF8 ("시작"));
    EXPECT_TRUE (panel.display->ch1History.empty());
    EXPECT_FALSE (panel.lastCh1.empty());

    // Snapshots: the last window, colours from a palette of four, cleared from the start.
    panel.takeSnapshot();
    for (int i = 0; i < 4; ++i)
        panel.takeSnapshot();
    ASSERT_EQ (panel.display->snapshots.size(), 5u);
    EXPECT_EQ (panel.display->snapshots[0].colour, 0xfff59e0bu);
    EXPECT_EQ (panel.display->snapshots[4].colour, 0xfff59e0bu);
    EXPECT_EQ (panel.display->snapshots[0].trace, panel.lastCh1);
    panel.clearSnapshots();
    EXPECT_TRUE (panel.display->snapshots.empty());
    panel.takeSnapshot();
    EXPECT_EQ (panel.snapshots[0].colour, 0xfff59e0bu);
}

TEST_F (OscilloscopePanelTest, TimeBaseAndScaleSteps)
{
    panel.timeBaseBox.setSelectedId (1, juce::sendNotificationSync);
    panel.fasterButton.triggerClick();
    panel.display->onZoomX (0.8f);
    MessagePump::flush();
    EXPECT_EQ (panel.timeBaseIndex, 0);
    EXPECT_EQ (panel.timeBaseBox.getItemText (0), "100 us/div");
    panel.slowerButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (panel.timeBaseIndex, 1);
    EXPECT_FLOAT_EQ (panel.timePerDivMs, 0.5f);

    panel.timeBaseBox.setSelectedId (10, juce::sendNotificationSync);
    panel.slowerButton.triggerClick();
    panel.display->onZoomX (1.25f);
    MessagePump::flush();
    EXPECT_EQ (panel.timeBaseIndex, 9);
    EXPECT_EQ (panel.timeBaseBox.getText(), "200 ms/div");

    // Y+ with CH1 at the finest scale: CH1 stays, CH2 moves from 0.5 to 0.2, math follows CH1.
    panel.ch1ScaleBox.setSelectedId (1, juce::sendNotificationSync);
    panel.display->onZoomY (0.8f);
    EXPECT_FLOAT_EQ (panel.display->ch1VoltsPerDiv, 0.05f);
    EXPECT_FLOAT_EQ (panel.display->ch2VoltsPerDiv, 0.2f);
    EXPECT_FLOAT_EQ (panel.display->mathVoltsPerDiv, 0.05f);
    EXPECT_EQ (panel.ch1ScaleBox.getItemText (0), "0.05 V");

    panel.triggerSlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (panel.triggerLabel.getText(), "T:0.25");
    EXPECT_FLOAT_EQ (panel.display->triggerLevel, 0.25f);

    // The frequency label follows the slider once its first change has arrived.
    MessagePump::flush();
    EXPECT_EQ (panel.frequencyLabel.getText(), "1.0 kHz");
    panel.frequencySlider.setValue (440.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.frequencyLabel.getText(), "440 Hz");
    EXPECT_FLOAT_EQ (panel.generator.frequency.load(), 440.0f);
}

TEST_F (OscilloscopePanelTest, DisplayHistoryPersistenceAndCursors)
{
    auto& d = *panel.display;
    d.setSize (480, 336);
    d.showMath = true;
    for (int i = 0; i < 6; ++i)
        d.pushTraces (std::vector<float> (10, 0.1f * (float) i), std::vector<float> (10, 0.0f));
    EXPECT_EQ (d.ch1History.size(), 4u);
    EXPECT_EQ (d.mathHistory.size(), 4u);
    EXPECT_EQ (d.ch1History.front()[0], 0.2f);
    d.pushTraces ({ 1.0f }, {});                 // one channel empty: no math
    EXPECT_EQ (d.mathHistory.size(), 4u);
    d.mathMode = 2;
    d.pushTraces ({ 0.5f, 2.0f }, { 4.0f, -1.0f });
    EXPECT_EQ (d.mathHistory.back(), (std::vector<float> { 2.0f, -2.0f }));

    // Persistence fades the older traces; with it off every trace is opaque.
    d.clearHistory();
    d.showMath = false;
    d.showCh2 = false;
    d.setPersistence (true);
    for (float level : { -1.5f, -0.5f, 0.5f, 1.5f })
        d.pushTraces (std::vector<float> (400, level), {});
    const auto image = snapshot (d);
    const auto brightness = [&] (float level)
    {
        const int y = juce::roundToInt (d.valueToY (level, 0.5f, 0.0f));
        int best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            best = std::max (best, (int) image.getPixelAt (200, y + dy).getGreen());
        return best;
    };
    EXPECT_LT (brightness (-1.5f), brightness (-0.5f));
    EXPECT_LT (brightness (-0.5f), brightness (0.5f));
    EXPECT_LT (brightness (0.5f), brightness (1.5f));
    d.setPersistence (false);
    EXPECT_TRUE (d.ch1History.empty());

    // A trace far outside the plot is drawn 2 px beyond its edge.
    const auto path = ScopeDisplay::buildTracePath ({ 100.0f, -100.0f }, { 40.0f, 8.0f, 400.0f, 300.0f }, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ (path.getBounds().getY(), 6.0f);
    EXPECT_FLOAT_EQ (path.getBounds().getBottom(), 310.0f);

    // Cursors: a press midway picks B; a drag keeps the fraction within 0..1.
    d.showCursors = true;
    d.mouseDown (mouseAt (d, { 40.0f + 0.5f * 400.0f, 100.0f }));
    EXPECT_EQ (d.activeCursor, 1);
    d.mouseDrag (mouseAt (d, { 900.0f, 100.0f }));
    EXPECT_FLOAT_EQ (d.cursorB, 1.0f);
    d.setSize (80, 200);
    d.mouseDrag (mouseAt (d, { 30.0f, 100.0f }));
    EXPECT_FLOAT_EQ (d.cursorB, 1.0f);

    d.mouseWheelMove (mouseAt (d, { 100.0f, 100.0f }), wheel (1.0f));
    EXPECT_FLOAT_EQ (d.triggerLevel, 0.05f);
    EXPECT_FLOAT_EQ (panel.triggerLevel, 0.0f);
}
