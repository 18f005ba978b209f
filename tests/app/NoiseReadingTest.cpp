#include "app/MainComponent.h"
#include "engine/SimulatedCarDevice.h"
#include "guide/assist/AssistReplies.h"
#include "guide/assist/AssistantDrawer.h"
#include "model/ReferenceLevels.h"
#include "panels/level/SoundMeterPanel.h"
#include "support/EngineOnCar.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>

using NoiseReadingTest = WidgetTest;

// The assistant, opened before the sound meter was ever shown, judges the background the
// meter hears: the meter measures from the start, hidden or not. With a microphone offset
// that puts the simulated car's background far above 60 dB SPL it says "배경 소음이 커요".
TEST_F (NoiseReadingTest, AssistantSeesTheBackgroundBeforeTheMeterWasShown)
{
    auto& levels = ReferenceLevels::instance();
    const bool wasCalibrated = levels.micCalibrated.load();
    const float oldOffset = levels.micCalOffset.load();

    {
        const auto car = SimulatedCarScenario::defaultCar();
        MainComponent main (PanelRegistry::create, [&] (AudioEngine& engine)
        {
            engine.deviceManager.addAudioDeviceType (
                std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, car));
            engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        });
        ASSERT_TRUE (openEveryChannel (main.getEngine(), 48000.0).isEmpty());
        main.setSize (1440, 900);

        auto* meter = main.panelAs<SoundMeterPanel> ("soundmeter");
        ASSERT_NE (meter, nullptr);
        ASSERT_FALSE (meter->isVisible());
        // A stored calibration, as the shell hands it to the meter at start.
        levels.micCalibrated = true;
        levels.micCalOffset = 160.0f;
        meter->setCalibration (160.0f, true);
        auto& device = *dynamic_cast<SimulatedCarDevice*> (main.getEngine().deviceManager.getCurrentAudioDevice());
        device.pump (100);

        main.getTopBar().onAssistant();
        auto& drawer = main.getAssistantDrawer();
        ASSERT_TRUE (drawer.isOpen());
        ASSERT_FALSE (drawer.getThread().messages.empty());
        const auto& items = drawer.getThread().messages.at (0).reply.items;
        const auto noise = std::find_if (items.begin(), items.end(), [] (const Assist::Item& i) { return i.id == "noise_high"; });
        ASSERT_NE (noise, items.end()) << "the background was read while the meter was hidden";
        EXPECT_EQ (noise->title, juce::String::fromUTF8 ("배경 소음이 커요"));

        const float reading = main.buildAutoContext().noiseDbSpl;
        EXPECT_GT (reading, 60.0f);
        EXPECT_LT (reading, 160.0f - 40.0f) << "the car's background, not full scale";
        EXPECT_FALSE (meter->isVisible()) << "never shown";
        EXPECT_TRUE (main.getEngine().heardLevels.reading().known) << "the engine keeps what the microphone heard";
    }

    levels.micCalibrated = wasCalibrated;
    levels.micCalOffset = oldOffset;
}
