#include "engine/VirtualCarDsp.h"

#include "engine/SimulatedCarDevice.h"
#include "model/AtomicFile.h"
#include "model/DamagedFile.h"
#include "model/DataFolder.h"
#include "model/JsonWriter.h"
#include "model/SafeJson.h"

namespace VirtualCarDsp
{
juce::File settingsFile()
{
    return DataFolder::file ("virtual_car_dsp.json");
}

Settings load (juce::String& problem, bool keepDamaged)
{
    problem.clear();
    Settings settings;
    const auto file = settingsFile();
    if (file == juce::File() || ! file.existsAsFile())
        return settings;

    juce::var root;
    juce::String error;
    const bool parsed = SafeJson::parseFile (file, root, error, 1024 * 1024, 6);
    const auto speakers = root.getProperty ("speakers", juce::var());
    if (! parsed || speakers.getDynamicObject() == nullptr)
    {
        if (keepDamaged)
        {
            bool kept = false;
            problem = DamagedFile::keepAside (file, kept);
        }
        return settings;
    }

    for (const auto& member : speakers.getDynamicObject()->getProperties())
    {
        SimulatedCarScenario::OutputDsp dsp;
        juce::String ignored;
        if (SimulatedCarScenario::dspFromJson (member.value, dsp, ignored))
            settings[member.name.toString()] = dsp;
    }
    return settings;
}

bool save (const Settings& settings, juce::String& error)
{
    const auto file = settingsFile();
    if (file == juce::File())
    {
        error = juce::String::fromUTF8 ("데이터 폴더를 쓸 수 없어 가상 DSP 설정을 저장하지 못했습니다.");
        return false;
    }

    auto* speakers = new juce::DynamicObject();
    for (const auto& [key, dsp] : settings)
        speakers->setProperty (key, SimulatedCarScenario::dspToJson (dsp));
    auto* root = new juce::DynamicObject();
    root->setProperty ("speakers", juce::var (speakers));

    JsonWriter::Options options;
    options.maxDecimalPlaces = 6;
    return AtomicFile::writeText (file, JsonWriter::toText (juce::var (root), options), false, error);
}

bool reset()
{
    const auto file = settingsFile();
    return file == juce::File() || ! file.existsAsFile() || file.deleteFile();
}

SimulatedCarScenario withSavedSettings (SimulatedCarScenario scenario)
{
    if (! scenario.virtualDsp)
        return scenario;

    juce::String problem;
    const auto saved = load (problem, false);
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        auto& speaker = scenario.speakers[(size_t) i];
        if (const auto it = saved.find (speaker.settingsKey (i)); it != saved.end())
            speaker.dsp = it->second;
    }
    return scenario;
}

bool isCurrentDevice (juce::AudioDeviceManager& manager)
{
    auto* device = dynamic_cast<SimulatedCarDevice*> (manager.getCurrentAudioDevice());
    return device != nullptr && device->hasVirtualDsp();
}

juce::StringArray currentCarChannels (juce::AudioDeviceManager& manager)
{
    juce::StringArray ids;
    auto* device = dynamic_cast<SimulatedCarDevice*> (manager.getCurrentAudioDevice());
    if (device == nullptr || ! device->hasVirtualDsp())
        return ids;
    for (const auto& speaker : device->getScenario().speakers)
        if (speaker.connected && speaker.channel.isNotEmpty())
            ids.addIfNotAlreadyThere (speaker.channel);
    return ids;
}
}
