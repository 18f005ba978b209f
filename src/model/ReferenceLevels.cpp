#include "model/ReferenceLevels.h"

#include "model/DataFolder.h"

#include <cmath>

namespace
{
    // A damaged or hand-edited file may hold "nan", which JUCE parses and no clamp can
    // bring into range: such a value takes the default.
    float loadClamped (juce::PropertiesFile& file, const char* key, double fallback, double low, double high)
    {
        const double value = file.getDoubleValue (key, fallback);
        return (float) juce::jlimit (low, high, std::isnan (value) ? fallback : value);
    }
}

ReferenceLevels& ReferenceLevels::instance()
{
    static ReferenceLevels levels (DataFolder::settingsFile (settingsName));
    return levels;
}

ReferenceLevels::ReferenceLevels (const juce::File& settingsFile)
{
    if (settingsFile == juce::File())
        return;

    file = std::make_unique<juce::PropertiesFile> (settingsFile, DataFolder::settingsOptions (settingsName));

    outputRefDBFS.store (loadClamped (*file, "outputRefDBFS", -20.0, -60.0, 0.0));
    targetSPL.store (loadClamped (*file, "targetSPL", 85.0, 50.0, 110.0));
    micRefSPL.store (loadClamped (*file, "micRefSPL", 94.0, 50.0, 130.0));
    micCalOffset.store (loadClamped (*file, "micCalOffset", 0.0, -60.0, 200.0));
    micCalibrated.store (file->getBoolValue ("micCalibrated", false));
    inputTargetDBFS.store (loadClamped (*file, "inputTargetDBFS", -18.0, -60.0, -3.0));
    micInputChannel.store (juce::jlimit (0, 1, file->getIntValue ("micInputChannel", 0)));
}

ReferenceLevels::~ReferenceLevels() = default;

void ReferenceLevels::save()
{
    if (file == nullptr)
        return;

    file->setValue ("outputRefDBFS", (double) outputRefDBFS.load());
    file->setValue ("targetSPL", (double) targetSPL.load());
    file->setValue ("micRefSPL", (double) micRefSPL.load());
    file->setValue ("micCalOffset", (double) micCalOffset.load());
    file->setValue ("micCalibrated", micCalibrated.load());
    file->setValue ("inputTargetDBFS", (double) inputTargetDBFS.load());
    file->setValue ("micInputChannel", micInputChannel.load());
    file->saveIfNeeded();
}

void ReferenceLevels::resetDefaults()
{
    outputRefDBFS.store (-20.0f);
    targetSPL.store (85.0f);
    micRefSPL.store (94.0f);
    micCalOffset.store (0.0f);
    micCalibrated.store (false);
    inputTargetDBFS.store (-18.0f);
}

void ReferenceLevels::setDriverOnRight (bool onRight)
{
    if (file == nullptr)
        return;

    file->setValue ("driverOnRight", onRight);
    file->saveIfNeeded();
}

bool ReferenceLevels::isDriverOnRight() const
{
    return file != nullptr && file->getBoolValue ("driverOnRight", false);
}

void ReferenceLevels::setMicCalPath (const juce::String& path)
{
    if (file == nullptr)
        return;

    if (path.isNotEmpty())
        file->setValue ("micCalPath", path);
    else
        file->removeValue ("micCalPath");
    file->saveIfNeeded();
}

juce::String ReferenceLevels::getMicCalPath() const
{
    return file != nullptr ? file->getValue ("micCalPath") : juce::String();
}
