/*
 * Reads level settings from a settings file into atomics once, at construction, and writes them
 * back when asked. After that the atomics are the live values: a change to one reaches the disk
 * only through save(), which copies them all into the property set before writing. The driver side
 * and the microphone calibration path have no atomic; they are read from and written to the
 * property set directly. Both routes end in saveNow(), which records the error text under its own
 * mutex.
 */
#include "model/ReferenceLevels.h"

#include "model/DataFolder.h"
#include "model/SafeNumbers.h"
#include "model/SettingsLoader.h"

#include <cmath>

namespace
{
    // A damaged or hand-edited file may hold "nan", which JUCE parses and no clamp can
    // bring into range: such a value takes the default.
    float loadClamped (const juce::PropertySet& file, const char* key, double fallback, double low, double high)
    {
        // Infinity needs no such test, since the clamp turns it into the nearer bound. With the
        // targetSPL limits of 50 to 110, a stored 300 loads as 110.
        const double value = SafeNumbers::leadingOr (file.getValue (key), fallback);
        return (float) juce::jlimit (low, high, std::isnan (value) ? fallback : value);
    }

    // JUCE's own reading of a bool goes through an int conversion that overflows on long digit runs.
    bool loadBool (const juce::PropertySet& file, const char* key, bool fallback)
    {
        const auto text = file.getValue (key);
        // A missing key reads as empty text, so it takes the fallback just as an empty value does.
        if (text.isEmpty())
            return fallback;
        const double number = SafeNumbers::leadingOr (text, 0.0);
        // Text that is neither a non-zero number nor "true" gives false, even when the fallback is
        // true.
        return (! std::isnan (number) && number != 0.0) || text.trim().equalsIgnoreCase ("true");
    }
}

ReferenceLevels& ReferenceLevels::instance()
{
    static ReferenceLevels levels (DataFolder::settingsFile (settingsName));
    return levels;
}

ReferenceLevels::ReferenceLevels (const juce::File& settingsFile)
{
    // The file pointer stays null here, which the other methods test for, and the atomics keep
    // their in-class defaults.
    if (settingsFile == juce::File())
        return;

    file = SettingsLoader::open (settingsFile, loadProblem);

    // The fallbacks below repeat the header's initial values and those in resetDefaults(); change
    // all three together.
    outputRefDBFS.store (loadClamped (*file, "outputRefDBFS", -20.0, -60.0, 0.0));
    targetSPL.store (loadClamped (*file, "targetSPL", 85.0, 50.0, 110.0));
    micRefSPL.store (loadClamped (*file, "micRefSPL", 94.0, 50.0, 130.0));
    micCalOffset.store (loadClamped (*file, "micCalOffset", 0.0, -60.0, 200.0));
    micCalibrated.store (loadBool (*file, "micCalibrated", false));
    inputTargetDBFS.store (loadClamped (*file, "inputTargetDBFS", -18.0, -60.0, -3.0));
    micInputChannel.store (SafeNumbers::toInt (SafeNumbers::leadingOr (file->getValue ("micInputChannel"), 0.0), 0, 1, 0));
}

ReferenceLevels::~ReferenceLevels() = default;

bool ReferenceLevels::saveNow()
{
    // Callers must have checked that file is not null. The write happens before the lock is taken,
    // so getLastSaveError() never waits for the disk.
    const bool ok = file->saveIfNeeded();
    const std::lock_guard<std::mutex> lock (saveMutex);
    lastSaveError = ok ? juce::String()
                       : juce::String::fromUTF8 ("기준 레벨 설정을 저장하지 못했습니다: ") + file->getFile().getFullPathName();
    return ok;
}

juce::String ReferenceLevels::getLastSaveError() const
{
    const std::lock_guard<std::mutex> lock (saveMutex);
    return lastSaveError;
}

bool ReferenceLevels::save()
{
    if (file == nullptr)
        return true;

    // Each atomic is loaded separately, so a store from another thread during this run may or may
    // not be included.
    file->setValue ("outputRefDBFS", (double) outputRefDBFS.load());
    file->setValue ("targetSPL", (double) targetSPL.load());
    file->setValue ("micRefSPL", (double) micRefSPL.load());
    file->setValue ("micCalOffset", (double) micCalOffset.load());
    file->setValue ("micCalibrated", micCalibrated.load());
    file->setValue ("inputTargetDBFS", (double) inputTargetDBFS.load());
    file->setValue ("micInputChannel", micInputChannel.load());
    return saveNow();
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

bool ReferenceLevels::setDriverOnRight (bool onRight)
{
    if (file == nullptr)
        return true;

    // Level values changed only in memory are not written along with this key; they wait for
    // save().
    file->setValue ("driverOnRight", onRight);
    return saveNow();
}

bool ReferenceLevels::isDriverOnRight() const
{
    return file != nullptr && loadBool (*file, "driverOnRight", false);
}

bool ReferenceLevels::setMicCalPath (const juce::String& path)
{
    if (file == nullptr)
        return true;

    if (path.isNotEmpty())
        file->setValue ("micCalPath", path);
    else
        file->removeValue ("micCalPath");
    return saveNow();
}

juce::String ReferenceLevels::getMicCalPath() const
{
    return file != nullptr ? file->getValue ("micCalPath") : juce::String();
}
