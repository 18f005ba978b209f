#include "app/StatusBar.h"
#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"
#include "support/MessagePump.h"
#include "support/PluggableDevice.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <limits>

namespace
{
    class StatusBarTest : public WidgetTest
    {
    protected:
        StatusBarTest() { bar.setSize (1440, 64); }

        void tickWithPeak (float peak)
        {
            engine.inputPeak = peak;
            bar.timerCallback();
        }

        int cy() const { return (int) ((float) (64 - 8 - 4) * 0.5f + 4.0f); }

        AudioEngine engine;   // never initialised: no device
        StatusBar bar { engine };
    };
}

TEST_F (StatusBarTest, DeviceLineTexts)
{
    EXPECT_EQ (StatusBar::describeDevice (44100.0, 512, "Scarlett 2i2 (USB Audio)", "Scarlett 2i2 (USB Audio)"),
               juce::String::fromUTF8 ("44 kHz · 512 샘플   출력 Scarlett 2i2 · 입력 Scarlett 2i2"));
    EXPECT_EQ (StatusBar::describeDevice (96000.0, 128, "  Out  ", juce::String::fromUTF8 ("가상 차량")),
               juce::String::fromUTF8 ("96 kHz · 128 샘플   출력 Out · 입력 가상 차량"));
    EXPECT_EQ (StatusBar::shortDeviceName ("(hw:0)"), "");

    // No device: the line says so while the meter keeps falling.
    tickWithPeak (0.5f);
    EXPECT_EQ (bar.getDeviceLine(), juce::String::fromUTF8 ("오디오 장치 없음"));
    EXPECT_EQ (StatusBar::versionText(), "Sorvex 2.0.8");
}

TEST_F (StatusBarTest, OpenDeviceAt44kHzIsDescribed)
{
    engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
    engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
    engine.initialise();
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    setup.bufferSize = 256;
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());

    bar.timerCallback();
    EXPECT_EQ (bar.getDeviceLine(), juce::String::fromUTF8 ("44 kHz · 256 샘플   출력 가상 차량 · 입력 가상 차량"));

    // The line is kept between ticks, and follows the device when its settings change.
    setup.sampleRate = 96000.0;
    setup.bufferSize = 128;
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    bar.timerCallback();
    EXPECT_EQ (bar.getDeviceLine(), juce::String::fromUTF8 ("96 kHz · 128 샘플   출력 가상 차량 · 입력 가상 차량"));
    engine.shutdown();
}

TEST_F (StatusBarTest, HoldDecaysToTheEmptyReadout)
{
    tickWithPeak (1.0f);
    EXPECT_FLOAT_EQ (bar.getHeldLevelDb(), 0.0f);
    EXPECT_EQ (StatusBar::readoutText (bar.getHeldLevelDb()), "0 dBFS");
    EXPECT_FLOAT_EQ (engine.inputPeak.load(), 0.0f);   // taken and reset in one step

    for (int tick = 1; tick <= 75; ++tick)
    {
        bar.timerCallback();
        EXPECT_EQ (StatusBar::readoutText (bar.getHeldLevelDb()) == "-- dBFS", tick >= 75) << tick;
    }
    EXPECT_NEAR (bar.getHeldLevelDb(), -90.0f, 1e-3);

    // The hold never falls below the current level, and a new maximum is taken at once.
    tickWithPeak (0.1f);
    EXPECT_NEAR (bar.getHeldLevelDb(), -20.0f, 1e-4);
    tickWithPeak (0.05f);
    EXPECT_NEAR (bar.getHeldLevelDb(), -21.2f, 1e-4);
    tickWithPeak (1.0e-6f);
    EXPECT_FLOAT_EQ (bar.getLevelHistory().back(), -90.0f);
    EXPECT_EQ (bar.getLevelHistory().size(), 130u);

    tickWithPeak (2.0f);
    EXPECT_EQ (StatusBar::readoutText (bar.getHeldLevelDb()), "6 dBFS");
}

// Blocks that arrive in bursts several ticks apart keep their level on the ticks between,
// and every burst is read; a device that stops delivering lets the meter fall.
TEST_F (StatusBarTest, ALevelStandsBetweenBurstsOfBlocks)
{
    const auto burst = [this] (float peak)
    {
        engine.inputPeak = peak;
        engine.callbackCount += 4;
        bar.timerCallback();
    };
    burst (0.1f);
    EXPECT_NEAR (bar.getLevelHistory().back(), -20.0f, 1e-4);
    bar.timerCallback();
    bar.timerCallback();
    const auto& history = bar.getLevelHistory();
    EXPECT_NEAR (history[history.size() - 1], -20.0f, 1e-4);
    EXPECT_NEAR (history[history.size() - 2], -20.0f, 1e-4);
    EXPECT_NEAR (bar.getHeldLevelDb(), -20.0f, 1e-4);

    burst (0.01f);
    EXPECT_NEAR (bar.getLevelHistory().back(), -40.0f, 1e-4);

    // No block for longer than any burst takes: the device stopped, and the level falls.
    const double stoppedAt = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (MessagePump::until ([&]
    {
        bar.timerCallback();
        return bar.getLevelHistory().back() <= -89.9f;
    }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - stoppedAt, 200.0);
}

TEST_F (StatusBarTest, MeterFillAndReadoutColour)
{
    const juce::Colour track (0xff1a2c3e);
    tickWithPeak (1.0f);
    auto image = snapshot (bar);
    EXPECT_FALSE (colourNear (image, 296.0f, (float) cy(), track, 0, 8));   // full
    EXPECT_FALSE (colourNear (image, 114.0f, (float) cy(), track, 0, 8));
    EXPECT_GT (count (image, { 314, 4, 80, 52 }, juce::Colour (0xffff5d6c), 40), 5);   // warning read-out

    for (int i = 0; i < 75; ++i)
        bar.timerCallback();
    image = snapshot (bar);
    EXPECT_TRUE (colourNear (image, 200.0f, (float) cy(), track, 0, 8));    // empty
    EXPECT_EQ (count (image, { 314, 4, 80, 52 }, juce::Colour (0xffff5d6c), 40), 0);
    EXPECT_GT (ink (image, { 730, 4, 400, 52 }, juce::Colour (0xff0d1925)), 20);   // device line drawn
}

// In a window on screen the ticks ride the display's refresh instead of a timer of their
// own; a level that arrives still shows at once and the hold falls tick by tick. Taken out
// of the window, the bar ticks on its timer again.
TEST_F (StatusBarTest, OnScreenTheDisplayPacesTheTicks)
{
    juce::Component window;
    window.setBounds (50, 50, 1440, 64);
    window.addAndMakeVisible (bar);
    EXPECT_FALSE (bar.isPacedByDisplay());

    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return bar.isShowing(); }));
    EXPECT_TRUE (bar.isPacedByDisplay());

    // The tick that takes the peak shows it; the hold falls 1.2 dB at each tick after, so
    // the level is looked for where that tick put it, the history, rather than in the hold
    // at the moment a loaded machine's message loop happens to look (it can miss the one
    // tick in which -6 dB is above -7).
    const auto loudest = [this]
    {
        const auto& history = bar.getLevelHistory();
        return *std::max_element (history.begin(), history.end());
    };
    engine.inputPeak = 0.5f;
    ASSERT_TRUE (MessagePump::until ([&] { return engine.inputPeak.load() == 0.0f; }));
    EXPECT_NEAR (loudest(), -6.02f, 0.01f);
    ASSERT_TRUE (MessagePump::until ([&] { return bar.getHeldLevelDb() < -20.0f; }));
    EXPECT_NEAR (bar.getLevelHistory().back(), -90.0f, 1e-3);

    window.removeChildComponent (&bar);
    EXPECT_FALSE (bar.isPacedByDisplay());
    engine.inputPeak = 1.0f;
    ASSERT_TRUE (MessagePump::until ([&] { return engine.inputPeak.load() == 0.0f; }));
    EXPECT_NEAR (loudest(), 0.0f, 1e-3);
}

namespace
{
    // Counts how often the part of the window beneath it is drawn.
    struct PaintCounter final : public juce::Component
    {
        PaintCounter() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    // The bar in a window on screen, with a counter over its history band and another one
    // elsewhere in the window.
    struct BarOnScreen
    {
        explicit BarOnScreen (StatusBar& bar)
        {
            window.setBounds (50, 50, 1440, 120);
            bar.setBounds (0, 0, 1440, 64);
            window.addAndMakeVisible (bar);
            window.addAndMakeVisible (history);
            history.setBounds (StatusBar::historyArea (64));
            window.addAndMakeVisible (elsewhere);
            elsewhere.setBounds (0, 80, 100, 30);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        bool shown() { return MessagePump::until ([&] { return history.paints > 0 && elsewhere.paints > 0; }); }

        // Every repaint asked for so far is drawn once the one asked for here is.
        bool settle()
        {
            const int before = elsewhere.paints;
            elsewhere.repaint();
            return MessagePump::until ([&] { return elsewhere.paints > before; });
        }

        juce::Component window;
        PaintCounter history, elsewhere;
    };
}

// A quiet microphone's noise (here -72 to -68.6 dBFS, as in a parked car) moves the history
// band by less than a pixel: the ticks draw nothing new there. A real level is drawn.
TEST_F (StatusBarTest, QuietNoiseCostsNoHistoryDrawing)
{
    BarOnScreen screen (bar);
    ASSERT_TRUE (screen.shown());
    auto& history = screen.history;

    juce::Random random (7);
    const auto quietTick = [&]
    {
        tickWithPeak (juce::Decibels::decibelsToGain (-72.0f + 3.4f * random.nextFloat()));
    };
    for (int i = 0; i < StatusBar::historySize; ++i)
        quietTick();
    ASSERT_TRUE (screen.settle());

    // The X server may still expose the new window and have it all drawn again: of a few
    // rounds, the quietest counts.
    int fewest = std::numeric_limits<int>::max();
    for (int round = 0; round < 3 && fewest > 0; ++round)
    {
        history.paints = 0;
        for (int i = 0; i < 60; ++i)
            quietTick();
        ASSERT_TRUE (screen.settle());
        fewest = std::min (fewest, history.paints);
    }
    EXPECT_EQ (fewest, 0);

    tickWithPeak (juce::Decibels::decibelsToGain (-20.0f));
    ASSERT_TRUE (screen.settle());
    EXPECT_GT (history.paints, 0);
}

// Noise a little louder (-72 to -65 dBFS) flickers the band by a pixel: the bar draws that at
// most every third tick. A real level is drawn on its own tick.
TEST_F (StatusBarTest, NoiseFloorIsDrawnAtMostEveryThirdTick)
{
    BarOnScreen screen (bar);
    ASSERT_TRUE (screen.shown());
    auto& history = screen.history;

    juce::Random random (11);
    const auto noiseTick = [&] { tickWithPeak (juce::Decibels::decibelsToGain (-72.0f + 7.0f * random.nextFloat())); };
    for (int i = 0; i < StatusBar::historySize; ++i)
        noiseTick();
    ASSERT_TRUE (screen.settle());

    // Each tick is followed by a drawn frame, as on screen.
    history.paints = 0;
    const double start = juce::Time::getMillisecondCounterHiRes();
    constexpr int ticks = 24;
    for (int i = 0; i < ticks; ++i)
    {
        noiseTick();
        ASSERT_TRUE (screen.settle());
    }
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LE (history.paints, 2 + (int) (elapsed / 95.0));

    const int before = history.paints;
    tickWithPeak (juce::Decibels::decibelsToGain (-20.0f));
    ASSERT_TRUE (screen.settle());
    EXPECT_GT (history.paints, before);
}

// A tick repaints parts of the bar on their own; each looks exactly as in a whole paint.
TEST_F (StatusBarTest, PartsDrawnAloneMatchTheWholeBar)
{
    for (float peak : { 0.5f, 0.01f, 0.002f, 0.3f })
        tickWithPeak (peak);
    const auto whole = snapshot (bar);
    const auto inside = bar.interiorArea();
    for (auto area : { StatusBar::fillArea (64), StatusBar::readoutArea (64), StatusBar::historyArea (64), bar.deviceArea() })
    {
        auto part = whole.createCopy();
        {
            juce::Graphics g (part);
            g.reduceClipRegion (area.getIntersection (inside));
            g.setColour (juce::Colours::magenta);
            g.fillAll();
            bar.paint (g);
        }
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += part.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << area.toString();
    }
}

// An interface unplugged while open: the line names it and says it will reopen, in the
// caution colour; plugged in again, the line describes the device as before.
TEST_F (StatusBarTest, LostDeviceIsNamedUntilItReturns)
{
    AudioEngine pluggedEngine;
    auto type = std::make_unique<PluggableDeviceType>();
    auto& pluggable = *type;
    pluggedEngine.deviceManager.addAudioDeviceType (std::move (type));
    pluggedEngine.deviceManager.setCurrentAudioDeviceType (PluggableDeviceType::typeName, true);
    ASSERT_EQ (pluggedEngine.initialise(), juce::String());
    pluggedEngine.deviceWatch.stop();
    StatusBar line (pluggedEngine);
    line.setSize (1440, 64);

    auto& watch = pluggedEngine.deviceWatch;
    watch.check (0.0);
    pluggable.plugged = false;
    watch.check (5000.0);
    line.timerCallback();
    EXPECT_EQ (line.getDeviceLine(), juce::String::fromUTF8 ("오디오 장치 연결 끊김: USB Interface — 다시 연결하면 자동으로 다시 엽니다"));
    const auto image = line.createComponentSnapshot (line.getLocalBounds());
    int caution = 0;
    for (int x = 730; x < 1300; ++x)
        for (int y = 10; y < 50; ++y)
            caution += image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getBlue() < 120 ? 1 : 0;
    EXPECT_GT (caution, 50);

    pluggable.plugged = true;
    watch.check (6500.0);
    line.timerCallback();
    EXPECT_TRUE (line.getDeviceLine().startsWith ("48 kHz"));
    pluggedEngine.shutdown();
}
