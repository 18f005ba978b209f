#include "engine/AudioEngine.h"
#include "support/PluggableDevice.h"

#include <gtest/gtest.h>

namespace
{
    struct EngineOnPluggable
    {
        EngineOnPluggable()
        {
            auto owned = std::make_unique<PluggableDeviceType>();
            type = owned.get();
            engine.deviceManager.addAudioDeviceType (std::move (owned));
            engine.deviceManager.setCurrentAudioDeviceType (PluggableDeviceType::typeName, true);
            EXPECT_EQ (engine.initialise(), juce::String());
            engine.deviceWatch.stop();   // the test drives the watch's clock itself
            engine.deviceWatch.onChange = [this] { ++changes; };
        }

        PluggableDeviceType::Device* device()
        {
            return dynamic_cast<PluggableDeviceType::Device*> (engine.deviceManager.getCurrentAudioDevice());
        }

        AudioEngine engine;
        PluggableDeviceType* type = nullptr;
        int changes = 0;
    };
}

// An interface that leaves its type's list while open (ALSA reports no list change) is
// closed and named as lost; it reopens with its setup once it is listed again, and the
// engine's callback runs on it again.
TEST (DeviceWatch, LostDeviceIsClosedAndReopenedWhenItReturns)
{
    EngineOnPluggable on;
    auto& watch = on.engine.deviceWatch;
    ASSERT_NE (on.device(), nullptr);

    watch.check (0.0);
    on.device()->pump (4);
    watch.check (1000.0);

    // Stalled but still listed (a busy machine, a manual clock): left alone.
    watch.check (4000.0);
    EXPECT_NE (on.device(), nullptr);
    EXPECT_TRUE (watch.getLostDeviceName().isEmpty());
    EXPECT_EQ (on.changes, 0);

    // Unplugged: callbacks stop and the name leaves the list.
    on.type->plugged = false;
    watch.check (4500.0);   // within a second of the last scan: not yet looked at
    EXPECT_NE (on.device(), nullptr);
    watch.check (5200.0);
    EXPECT_EQ (on.device(), nullptr);
    EXPECT_EQ (watch.getLostDeviceName(), PluggableDeviceType::deviceName);
    EXPECT_EQ (on.changes, 1);

    watch.check (6400.0);   // still gone
    EXPECT_EQ (on.engine.deviceManager.getCurrentAudioDevice(), nullptr);

    // Plugged in again: reopened with the same device and the engine's callback.
    on.type->plugged = true;
    watch.check (7600.0);
    ASSERT_NE (on.device(), nullptr);
    EXPECT_EQ (on.engine.deviceManager.getAudioDeviceSetup().outputDeviceName, PluggableDeviceType::deviceName);
    EXPECT_TRUE (watch.getLostDeviceName().isEmpty());
    EXPECT_EQ (on.changes, 2);
    const auto before = on.engine.callbackCount.load();
    on.device()->pump (3);
    EXPECT_EQ (on.engine.callbackCount.load(), before + 3);

    // A device the user closes on purpose is not awaited.
    on.engine.deviceManager.closeAudioDevice();
    watch.check (20000.0);
    watch.check (30000.0);
    EXPECT_EQ (on.engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (on.changes, 2);
}
