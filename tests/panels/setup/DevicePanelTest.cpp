#include "SetupTestSupport.h"
#include "support/MessagePump.h"

#include "support/EngineOnCar.h"

#include "engine/PinkNoise.h"
#include "engine/SimulatedCarDevice.h"
#include "model/ReferenceLevels.h"
#include "panels/setup/DevicePanel.h"

#include <cmath>

using DevicePanelTest = SetupPanelTest;

namespace
{
    const auto manualClock = SimulatedCarDevice::Clock::manual;

    /** A device type whose one device never opens. */
    struct BrokenDeviceType final : public juce::AudioIODeviceType
    {
        BrokenDeviceType() : juce::AudioIODeviceType ("Broken") {}
        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { juce::String::fromUTF8 ("고장 난 장치") }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
    };

    /** The level the monitor shows, read back from its text. */
    float shownLevel (DevicePanel& panel)
    {
        panel.timerCallback();
        const auto text = panel.loopbackLevelLabel.getText();
        EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 ("루프백: ")) && text.endsWith (" dBFS")) << text;
        return text.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).getFloatValue();
    }

    void chooseLoopbackDevice (DevicePanel& panel, const juce::String& name)
    {
        auto& box = panel.loopbackDeviceBox;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                return box.setSelectedId (box.getItemId (i), juce::dontSendNotification);
        box.addItem (name, 100);
        box.setSelectedId (100, juce::dontSendNotification);
    }

    void enableLoopback (DevicePanel& panel)
    {
        panel.loopbackToggle.setToggleState (true, juce::dontSendNotification);
        panel.loopbackToggle.onClick();
    }

    void clickMonitor (DevicePanel& panel)
    {
        panel.monitorButton.triggerClick();
        MessagePump::flush();
    }

    const juce::String monitorText = juce::String::fromUTF8 ("루프백 모니터");
    const juce::String stopText = juce::String::fromUTF8 ("모니터 중지");
}

// JACK reports only its ports' latency, so a patched loop reads the connection's path off
// by whole periods until the loopback calibration: its users are told to run it first.
TEST (DevicePanelTexts, LatencyNoteOnlyForJack)
{
    struct Case { const char* type; bool note; };
    for (const auto& c : { Case { "JACK", true }, Case { "ALSA", false }, Case { "Simulated Car", false }, Case { "", false } })
    {
        const auto note = DevicePanel::latencyNote (c.type);
        EXPECT_EQ (note.contains (juce::String::fromUTF8 ("'루프백 보정'을 먼저 실행")), c.note) << c.type;
        EXPECT_EQ (note.isEmpty(), ! c.note) << c.type;
    }
}

TEST (DevicePanelTexts, MicrophoneEntriesAndLevelText)
{
    juce::BigInteger firstAndThird;
    firstAndThird.setBit (0);
    firstAndThird.setBit (2);
    EXPECT_EQ (DevicePanel::micInputEntries ({ "Input channel 1", "Input channel 2", "Input channel 3" }, firstAndThird),
               juce::StringArray (juce::String::fromUTF8 ("1: 입력 1"), juce::String::fromUTF8 ("3: 입력 3")));
    EXPECT_EQ (DevicePanel::micInputEntries ({ "Mic", "Line In" }, juce::BigInteger (3)),
               juce::StringArray ("1: Mic", "2: Line In"));
    EXPECT_TRUE (DevicePanel::micInputEntries ({ "Mic" }, juce::BigInteger (0)).isEmpty());

    struct Case { float db; const char* text; };
    for (const auto& c : { Case { -120.0f, "-120.0" }, Case { -200.0f, "-200.0" }, Case { -23.44f, "-23.4" },
                           Case { -0.04f, "0.0" }, Case { 3.25f, "3.3" } })
        EXPECT_EQ (DevicePanel::levelText (c.db), juce::String::fromUTF8 ("루프백: ") + c.text + " dBFS") << c.db;
}

// The list follows the active inputs of the engine's device; a choice is stored and
// saved at once, a clamp after a device change is published but not saved.
TEST_F (DevicePanelTest, MicrophoneInputFollowsTheDevice)
{
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = 1;
    EngineOnCar car (SimulatedCarScenario::anechoic());
    DevicePanel panel (car.engine);

    auto& box = panel.micInputBox;
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), juce::String::fromUTF8 ("1: 마이크"));
    EXPECT_TRUE (box.isEnabled());
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (car.engine.micInputChannel.load(), 1);

    const auto readStored = [] { return ReferenceLevels (DataFolder::settingsFile (ReferenceLevels::settingsName)).micInputChannel.load(); };
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (levels.micInputChannel.load(), 0);
    EXPECT_EQ (car.engine.micInputChannel.load(), 0);
    EXPECT_EQ (readStored(), 0);
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (readStored(), 1);

    // Only the first input stays active: the stored 1 is clamped to 0, not saved.
    auto setup = car.engine.deviceManager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels = juce::BigInteger (1);
    ASSERT_TRUE (car.engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return box.getNumItems() == 1; }));
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (levels.micInputChannel.load(), 0);
    EXPECT_EQ (car.engine.micInputChannel.load(), 0);
    EXPECT_EQ (readStored(), 1);
    levels.micInputChannel = 0;
}

TEST_F (DevicePanelTest, WithoutADeviceNothingIsListed)
{
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = 1;
    AudioEngine engine;   // never opened
    DevicePanel panel (engine);

    EXPECT_EQ (panel.micInputBox.getNumItems(), 1);
    EXPECT_EQ (panel.micInputBox.getText(), juce::String::fromUTF8 ("(입력 없음)"));
    EXPECT_FALSE (panel.micInputBox.isEnabled());
    EXPECT_EQ (levels.micInputChannel.load(), 1);
    EXPECT_EQ (panel.loopbackDeviceBox.getNumItems(), 1);
    levels.micInputChannel = 0;
}

// With no loopback device chosen the monitor reads an input of the engine's device: the
// simulated car's second input returns output 1, where the engine plays its pink noise.
TEST_F (DevicePanelTest, MonitorsTheEngineDevicesLoopbackInput)
{
    EngineOnCar car (SimulatedCarScenario::anechoic());
    DevicePanel panel (car.engine);
    EXPECT_FALSE (panel.monitorButton.isEnabled());

    enableLoopback (panel);
    EXPECT_TRUE (panel.loopbackDeviceBox.isEnabled() && panel.loopbackChannelBox.isEnabled() && panel.monitorButton.isEnabled());
    EXPECT_EQ (panel.loopbackDeviceBox.getItemText (1), SimulatedCarDeviceType::deviceName());

    // Channel 8 of a two-input device is its last input.
    panel.loopbackChannelBox.setSelectedId (8, juce::sendNotificationSync);
    car.engine.outputGain = 0.5f;
    car.engine.setNoiseSeed (1);  // the same noise every run: a short stretch of pink noise strays by ±0.7 dB
    ASSERT_TRUE (car.engine.startOutput (1));

    clickMonitor (panel);
    ASSERT_TRUE (panel.isMonitoring());
    EXPECT_FALSE (panel.isUsingOwnDevice());
    EXPECT_EQ (panel.monitorButton.getButtonText(), stopText);
    EXPECT_TRUE (panel.monitorButton.getToggleState());
    EXPECT_EQ (shownLevel (panel), -120.0f);

    // A whole meter window of noise: its RMS lies close to the generator's long-term level.
    car.device().pump (1000);
    EXPECT_NEAR (shownLevel (panel), pinkNoiseReferenceRmsDb() + 20.0f * std::log10 (0.5f), 0.5f);

    // Turning the toggle off leaves the monitor running.
    panel.loopbackToggle.setToggleState (false, juce::dontSendNotification);
    panel.loopbackToggle.onClick();
    EXPECT_FALSE (panel.monitorButton.isEnabled());
    EXPECT_TRUE (panel.isMonitoring());

    car.engine.stopOutput();
    car.device().pump (200);
    EXPECT_EQ (shownLevel (panel), -200.0f);   // digital silence

    panel.stopActivity();
    EXPECT_FALSE (panel.isMonitoring());
    EXPECT_EQ (panel.monitorButton.getButtonText(), monitorText);
    EXPECT_FALSE (panel.monitorButton.getToggleState());
    EXPECT_TRUE (panel.loopbackLevelLabel.getText().contains ("-200.0"));   // the last reading stays
}

// A chosen device opens through the panel's own device manager, with the simulated car
// there too: its microphone carries the scenario's background noise, its loopback of a
// silent output nothing. Leaving the panel closes that device.
TEST_F (DevicePanelTest, MonitorsAnInputDeviceOfItsOwn)
{
    EngineOnCar car (SimulatedCarScenario::anechoic());
    DevicePanel panel (car.engine);
    auto quiet = SimulatedCarScenario::anechoic();
    quiet.noiseDbfs = -40.0;
    panel.addLoopbackDeviceTypes = [quiet] (juce::AudioDeviceManager& m)
    { m.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (manualClock, quiet)); };

    enableLoopback (panel);
    chooseLoopbackDevice (panel, SimulatedCarDeviceType::deviceName());
    clickMonitor (panel);
    ASSERT_TRUE (panel.isMonitoring());
    ASSERT_TRUE (panel.isUsingOwnDevice());
    auto* own = dynamic_cast<SimulatedCarDevice*> (panel.loopbackManager.getCurrentAudioDevice());
    ASSERT_NE (own, nullptr);
    EXPECT_NE (own, &car.device());
    EXPECT_EQ (own->getActiveOutputChannels().countNumberOfSetBits(), 0);

    own->pump (200);
    EXPECT_NEAR (shownLevel (panel), -40.0f, 1.0f);

    // Another channel without a restart.
    panel.loopbackChannelBox.setSelectedId (2, juce::sendNotificationSync);
    own->pump (200);
    EXPECT_EQ (shownLevel (panel), -200.0f);
    EXPECT_EQ (panel.loopbackManager.getCurrentAudioDevice(), own);

    // Back to the engine's device while running: the own device closes.
    panel.loopbackDeviceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (panel.isMonitoring());
    EXPECT_FALSE (panel.isUsingOwnDevice());
    EXPECT_EQ (panel.loopbackManager.getCurrentAudioDevice(), nullptr);

    chooseLoopbackDevice (panel, SimulatedCarDeviceType::deviceName());
    panel.loopbackDeviceChanged();
    ASSERT_TRUE (panel.isUsingOwnDevice());
    panel.stopActivity();
    EXPECT_FALSE (panel.isMonitoring());
    EXPECT_EQ (panel.loopbackManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.monitorButton.getButtonText(), monitorText);
}

// A device that does not open, or that opens as another device than the one named,
// leaves nothing open, says so, and the button off however the click left it.
TEST_F (DevicePanelTest, ADeviceThatCannotBeOpenedLeavesTheMonitorOff)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioDeviceManager&)> types;
        juce::String device;
        juce::String reason;
    };
    const Case cases[] = {
        { "missing device, the manager falls back to another",
          [] (juce::AudioDeviceManager& m) { m.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (manualClock)); },
          juce::String::fromUTF8 ("없는 장치"), juce::String::fromUTF8 ("다른 장치가 열렸습니다: 가상 차량") },
        { "device that fails to open",
          [] (juce::AudioDeviceManager& m) { m.addAudioDeviceType (std::make_unique<BrokenDeviceType>()); },
          juce::String::fromUTF8 ("고장 난 장치"), juce::String::fromUTF8 ("장치를 열지 못했습니다") },
    };

    EngineOnCar car (SimulatedCarScenario::anechoic());
    for (const auto& c : cases)
    {
        DevicePanel panel (car.engine);
        panel.addLoopbackDeviceTypes = c.types;
        enableLoopback (panel);
        chooseLoopbackDevice (panel, c.device);

        clickMonitor (panel);
        EXPECT_FALSE (panel.isMonitoring()) << c.name;
        EXPECT_FALSE (panel.monitorButton.getToggleState()) << c.name;
        EXPECT_EQ (panel.monitorButton.getButtonText(), monitorText) << c.name;
        EXPECT_EQ (panel.loopbackManager.getCurrentAudioDevice(), nullptr) << c.name;
        EXPECT_EQ (panel.loopbackLevelLabel.getText(),
                   juce::String::fromUTF8 ("루프백: 열 수 없음 ") + c.device + " (" + c.reason + ")") << c.name;
        EXPECT_FALSE (panel.isTimerRunning()) << c.name;
    }
}

TEST_F (DevicePanelTest, LayoutAndPictures)
{
    EngineOnCar car (SimulatedCarScenario::anechoic());
    DevicePanel panel (car.engine);
    panel.setSize (1230, 760);
    EXPECT_EQ (panel.micCardBounds, juce::Rectangle<int> (6, 760 - 6 - 195 - 106 + 5, 1218, 96));
    EXPECT_EQ (panel.selectorView.getBounds(), juce::Rectangle<int> (6, 6, 1218, 760 - 12 - 195 - 106));
    EXPECT_EQ (panel.selector->getWidth(), 1218);
    EXPECT_EQ (panel.micInputBox.getBounds(), juce::Rectangle<int> (16 + 120, 458 + 8 + 18 + 1, 260, 28));
    EXPECT_EQ (panel.monitorButton.getBounds(), juce::Rectangle<int> (6 + 380 + 4, 559 + 66 + 2, 122, 30));

    enableLoopback (panel);
    panel.loopbackChannelBox.setSelectedId (2, juce::sendNotificationSync);
    car.engine.outputGain = 0.5f;
    car.engine.startOutput (1);
    panel.startMonitor();
    car.device().pump (100);
    panel.timerCallback();
    savePicture (panel, "setup-device");

    // The content area of the smallest main window: the selector scrolls above the card.
    panel.setSize (956, 482);
    EXPECT_LE (panel.selectorView.getBottom(), panel.micCardBounds.getY());
    EXPECT_GT (panel.selector->getHeight(), panel.selectorView.getHeight());
    savePicture (panel, "setup-device-small");
    panel.stopActivity();

    panel.setSize (0, 0);
    EXPECT_TRUE (panel.micCardBounds.isEmpty());
}

// The own device runs on a thread of its own: leaving the panel, or deleting it, while
// that thread feeds the meter closes the device first.
TEST_F (DevicePanelTest, OwnDeviceOnItsOwnThreadClosesFirst)
{
    EngineOnCar car (SimulatedCarScenario::anechoic());
    for (const bool deleteWhileRunning : { false, true })
    {
        auto panel = std::make_unique<DevicePanel> (car.engine);   // the simulated car in real time
        enableLoopback (*panel);
        chooseLoopbackDevice (*panel, SimulatedCarDeviceType::deviceName());
        clickMonitor (*panel);
        ASSERT_TRUE (panel->isUsingOwnDevice());
        ASSERT_TRUE (pumpUntil ([&] { return panel->meter.levelDb.load() != -120.0f; }));

        if (deleteWhileRunning)
        {
            panel.reset();
            continue;
        }
        panel->stopActivity();
        EXPECT_EQ (panel->loopbackManager.getCurrentAudioDevice(), nullptr);
        const float level = panel->meter.levelDb.load();
        juce::Thread::sleep (30);
        EXPECT_EQ (panel->meter.levelDb.load(), level);   // nothing feeds it any more
    }
}
