#include "engine/AudioDeviceTypes.h"

namespace AudioDeviceTypes
{
    void registerAll (juce::AudioDeviceManager& manager, SimulatedCarDevice::Clock clock)
    {
        // Creates JUCE's default types first: adding ours to an empty list would stop the
        // manager from ever creating them.
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == SimulatedCarDeviceType::typeName)
                return;

        manager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (clock));
    }
}
