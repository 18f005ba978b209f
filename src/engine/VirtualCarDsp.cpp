/*
 * Moves the virtual DSP's values between a JSON file and the simulated car that is open. On the
 * way in, withSavedSettings loads the file and lays its values over a scenario; on the way out,
 * saveCurrent reads the values back from the device and save writes the whole file. Two pieces of
 * shared state sit beside that path: a load problem waiting to be shown, and a map of held
 * switches that saveCurrent writes in place of the car's own. Functions that need the open car get
 * it from currentCar and return an empty or false result without one.
 */
#include "engine/VirtualCarDsp.h"

#include "engine/SimulatedCarDevice.h"
#include "model/AtomicFile.h"
#include "model/DamagedFile.h"
#include "model/DataFolder.h"
#include "model/JsonWriter.h"
#include "model/SafeJson.h"

#include <cmath>
#include <utility>

namespace VirtualCarDsp
{
// An empty juce::File means there is no place to store settings: load then returns defaults, save
// fails with a message, and reset counts as done.
juce::File settingsFile()
{
    return DataFolder::file ("virtual_car_dsp.json");
}

namespace
{
    // Guards pendingProblem alone; heldSwitches has no lock and depends on staying on its one
    // thread.
    juce::CriticalSection problemLock;
    juce::String pendingProblem;   // of the last load at a device's opening, until taken

    // Message thread only (the sequence and the DSP window): the switches a sequence
    // stands in for while its speakers play one at a time.
    std::map<juce::String, bool> heldSwitches;
}

void holdSpeakersOn (const std::map<juce::String, bool>& states)
{
    // Replaces an earlier hold whole instead of merging with it. The file changes only at the next
    // saveCurrent.
    heldSwitches = states;
}

void releaseSpeakersOn()
{
    heldSwitches.clear();
}

// Returns a copy, so the result can be passed to restoreSpeakersOn, which clears the held map
// before it reads its argument.
std::map<juce::String, bool> heldSpeakersOn()
{
    return heldSwitches;
}

Settings load (juce::String& problem, bool keepDamaged)
{
    problem.clear();
    Settings settings;
    const auto file = settingsFile();
    // A missing file is the normal first start, so problem stays empty.
    if (file == juce::File() || ! file.existsAsFile())
        return settings;

    juce::var root;
    juce::String error;
    const bool parsed = SafeJson::parseFile (file, root, error, 1024 * 1024, 6);
    const auto speakers = root.getProperty ("speakers", juce::var());
    // Valid JSON without a "speakers" object counts as damaged too, and nothing else in such a
    // file is used.
    if (! parsed || speakers.getDynamicObject() == nullptr)
    {
        bool kept = false;
        problem = keepDamaged ? DamagedFile::keepAside (file, kept)
                              : "\"" + file.getFileName() + juce::String::fromUTF8 ("\" 파일이 손상되어 기본값을 씁니다.");
        return settings;
    }

    // Entries that fail their range checks are named, and the rest is used.
    juce::StringArray refused;
    for (const auto& member : speakers.getDynamicObject()->getProperties())
    {
        SimulatedCarScenario::OutputDsp dsp;
        juce::String why;
        if (SimulatedCarScenario::dspFromJson (member.value, dsp, why))
            settings.speakers[member.name.toString()] = dsp;
        else
            refused.add (member.name.toString() + " (" + why + ")");
    }

    const auto gain = root.getProperty ("inputGainDb", juce::var());
    if (! gain.isVoid())
    {
        // Only real numbers pass. A juce::var holding text such as "6" would convert to 6.0, so
        // other types become NaN, which the isfinite test below refuses.
        const double db = gain.isInt() || gain.isInt64() || gain.isDouble() ? (double) gain : std::nan ("");
        if (std::isfinite (db) && db >= SimulatedCarScenario::minInputGainDb && db <= SimulatedCarScenario::maxInputGainDb)
            settings.inputGainDb = db;
        else
            refused.add ("inputGainDb (" + juce::String::fromUTF8 ("범위를 벗어난 값: ") + gain.toString() + ")");
    }

    const auto background = root.getProperty ("background", juce::var());
    if (! background.isVoid())
    {
        SimulatedCarScenario::Background b;
        if (background.isString() && SimulatedCarScenario::backgroundFromName (background.toString(), b))
            settings.background = b;
        else
            refused.add ("background (" + juce::String::fromUTF8 ("알 수 없는 값: ") + background.toString() + ")");
    }

    if (refused.isEmpty())
        return settings;

    problem = "\"" + file.getFileName() + juce::String::fromUTF8 ("\"에서 쓸 수 없는 값을 버리고 차량의 원래 값을 씁니다: ")
            + refused.joinIntoString (", ") + ".";
    if (keepDamaged)
    {
        // The original stays beside the file, which is written again with what was usable,
        // so the next start has nothing to report.
        const auto aside = file.getSiblingFile (file.getFileName() + DamagedFile::suffix);
        juce::String writeError;
        // The copy must come first: save runs only if it succeeded, so the original is not
        // overwritten before it has been kept.
        if (file.copyFileTo (aside) && save (settings, writeError))
            problem << juce::String::fromUTF8 (" 원래 파일은 \"") << aside.getFileName() << juce::String::fromUTF8 ("\"(으)로 보관했습니다.");
        else
            problem << juce::String::fromUTF8 (" 원래 파일을 보관하지 못했습니다.");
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
    for (const auto& [key, dsp] : settings.speakers)
        speakers->setProperty (key, SimulatedCarScenario::dspToJson (dsp));
    auto* root = new juce::DynamicObject();
    // A value that is not set leaves its key out, and load reads a missing key as not set, so the
    // difference survives a round trip.
    if (settings.inputGainDb.has_value())
        root->setProperty ("inputGainDb", *settings.inputGainDb);
    if (settings.background.has_value())
        root->setProperty ("background", SimulatedCarScenario::backgroundName (*settings.background));
    // Written even with no speakers in it, because load rejects a file that lacks this object.
    root->setProperty ("speakers", juce::var (speakers));

    JsonWriter::Options options;
    options.maxDecimalPlaces = 6;
    return AtomicFile::writeText (file, JsonWriter::toText (juce::var (root), options), false, error);
}

juce::String takeLoadProblem()
{
    const juce::ScopedLock sl (problemLock);
    // Reading and emptying happen under one lock, so a message is handed out once and one stored
    // meanwhile is not lost.
    return std::exchange (pendingProblem, {});
}

namespace
{
    SimulatedCarDevice* currentCar (juce::AudioDeviceManager& manager)
    {
        // dynamic_cast gives null for a null pointer as well as for another device type, so both
        // cases end in nullptr.
        auto* device = dynamic_cast<SimulatedCarDevice*> (manager.getCurrentAudioDevice());
        return device != nullptr && device->hasVirtualDsp() ? device : nullptr;
    }
}

bool saveCurrent (juce::AudioDeviceManager& manager, juce::String& error)
{
    auto* device = currentCar (manager);
    if (device == nullptr)
    {
        error = juce::String::fromUTF8 ("가상 차량이 오디오 장치로 선택되어 있지 않습니다.");
        return false;
    }

    // Starts empty, not from the saved file, so entries for speakers that are not connected now
    // are not carried over.
    Settings settings;
    const auto& scenario = device->getScenario();
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        if (scenario.speakers[(size_t) i].connected)
        {
            const auto key = scenario.speakers[(size_t) i].settingsKey (i);
            auto dsp = device->getOutputDsp (i);
            // Only the switch is replaced: a speaker held as true but off in the car is saved as
            // on, with its other values from the device.
            if (const auto held = heldSwitches.find (key); held != heldSwitches.end())
                dsp.on = held->second;
            settings.speakers[key] = dsp;
        }
    settings.inputGainDb = device->getInputGainDb();
    settings.background = device->getBackground();
    return save (settings, error);
}

std::map<juce::String, bool> speakersOn (juce::AudioDeviceManager& manager)
{
    std::map<juce::String, bool> states;
    if (auto* device = currentCar (manager))
    {
        // Reads the device and not the held map, so during a hold this shows the temporary
        // switches.
        const auto& scenario = device->getScenario();
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
            if (scenario.speakers[(size_t) i].connected)
                states[scenario.speakers[(size_t) i].settingsKey (i)] = device->getOutputDsp (i).on;
    }
    return states;
}

juce::StringArray speakersHeard (juce::AudioDeviceManager& manager, int outputIndex)
{
    juce::StringArray keys;
    auto* device = currentCar (manager);
    if (device == nullptr)
        return keys;
    const auto& scenario = device->getScenario();
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        const auto& speaker = scenario.speakers[(size_t) i];
        const auto dsp = device->getOutputDsp (i);
        if (! speaker.connected || ! dsp.on)
            continue;
        // For outputIndex 1 this accepts speaker 1 on ownOutput, a speaker on frontPair, and one
        // whose input is 1; speaker 3 on ownOutput is left out.
        const bool fed = outputIndex < 0
                      || (dsp.input == SimulatedCarScenario::ownOutput && outputIndex == i)
                      || (dsp.input == SimulatedCarScenario::frontPair && (outputIndex == 0 || outputIndex == 1))
                      || dsp.input == outputIndex;
        if (fed)
            keys.add (speaker.settingsKey (i));
    }
    return keys;
}

bool restoreSpeakersOn (juce::AudioDeviceManager& manager, const std::map<juce::String, bool>& states)
{
    // Must precede saveCurrent below, which would otherwise write the held switches. Standing
    // before the device check, it also ends the hold when the car is no longer open.
    releaseSpeakersOn();
    auto* device = currentCar (manager);
    if (device == nullptr)
        return false;

    bool changed = false;
    const auto& scenario = device->getScenario();
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        const auto it = states.find (scenario.speakers[(size_t) i].settingsKey (i));
        auto dsp = device->getOutputDsp (i);
        if (it == states.end() || ! scenario.speakers[(size_t) i].connected || dsp.on == it->second)
            continue;
        dsp.on = it->second;
        device->setOutputDsp (i, dsp);
        changed = true;
    }

    juce::String error;
    // A failed save is only logged; the return value still reports that speakers were switched.
    if (changed && ! saveCurrent (manager, error))
        juce::Logger::writeToLog (error);
    return changed;
}

// Deletes the file only: an open car keeps its present values, and a later saveCurrent writes them
// out again.
bool reset()
{
    const auto file = settingsFile();
    return file == juce::File() || ! file.existsAsFile() || file.deleteFile();
}

SimulatedCarScenario withSavedSettings (SimulatedCarScenario scenario)
{
    if (! scenario.virtualDsp)
        return scenario;

    // The car opens before any window can speak: a problem waits for the start's message.
    juce::String problem;
    const auto saved = load (problem, true);
    // A load without problems leaves an earlier message that nobody has taken yet in place.
    if (problem.isNotEmpty())
    {
        const juce::ScopedLock sl (problemLock);
        pendingProblem = problem;
    }
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        auto& speaker = scenario.speakers[(size_t) i];
        // A match replaces the speaker's whole DSP value, switch included; a key the file lacks
        // keeps the scenario's own.
        if (const auto it = saved.speakers.find (speaker.settingsKey (i)); it != saved.speakers.end())
            speaker.dsp = it->second;
    }
    if (saved.inputGainDb.has_value())
        scenario.inputGainDb = *saved.inputGainDb;
    if (saved.background.has_value())
        scenario.background = *saved.background;
    return scenario;
}

bool isCurrentDevice (juce::AudioDeviceManager& manager)
{
    return currentCar (manager) != nullptr;
}

juce::StringArray currentCarChannels (juce::AudioDeviceManager& manager)
{
    juce::StringArray ids;
    auto* device = currentCar (manager);
    if (device == nullptr)
        return ids;
    for (const auto& speaker : device->getScenario().speakers)
        if (speaker.connected && speaker.channel.isNotEmpty())
            ids.addIfNotAlreadyThere (speaker.channel);
    return ids;
}
}
